#pragma once
// What a window shows when nobody is signed in (normal mode: greeting and the
// "login" button) and the progress view of a sign-in (processing mode: the
// app's picture, the session's processing message, pulsing dots and a
// caption). The screen switches to processing by itself while the session's
// login process runs.
#include <QWidget>

class QLabel;
class QStackedLayout;

// The app's picture of the launch and sign-in screens, painted: a wordmark
// on the dark theme, a soft illustration on the light one.
class KorvLaunchPicture : public QWidget {
    Q_OBJECT
public:
    explicit KorvLaunchPicture(bool onBlack = false, QWidget* parent = nullptr);
    static void paint(QPainter& painter, const QRectF& rect, bool dark);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _onBlack;
};

class WelcomeUserScreen : public QWidget {
    Q_OBJECT
public:
    explicit WelcomeUserScreen(bool showProcessing = false, QWidget* parent = nullptr);

    bool isProcessingShown() const;
    // A sign-in started (true) or ended (false) elsewhere on this screen.
    void onProcessing(bool on);

Q_SIGNALS:
    // The "login" button: the e-mail login screen is to be opened.
    void loginRequested();
    // ---- accounts: the phone's "sign_up" button, the desktop's easy-login
    // entry, and a provider sign-in of the social-login block that completed.
    void signUpRequested();
    void easyLoginRequested();
    void signedIn();

private:
    void refresh();

    bool _processing;
    QStackedLayout* _modes = nullptr;
    QWidget* _normal = nullptr;
    QWidget* _progress = nullptr;
    QLabel* _message = nullptr;
};

// Drawn over the whole launch screen while the launch runs or the local
// storage is rebuilt: black, the picture, pulsing dots and, during a storage
// upgrade, a line of text.
class StorageUpgradeOverlay : public QWidget {
    Q_OBJECT
public:
    explicit StorageUpgradeOverlay(QWidget* parent);
    // The text under the dots; empty during a normal launch.
    QString upgradeText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    QLabel* _text = nullptr;
};
