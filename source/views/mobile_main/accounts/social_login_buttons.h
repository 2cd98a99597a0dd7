#pragma once
// The sign-in alternatives to e-mail login. On the desktop: the mobile easy
// login (a phone that is signed in approves this copy). On a phone: Kakao,
// Naver and Google, each opened as the provider's page in the system browser
// (its answer comes back through the deep-link inbox); the provider token goes
// to our server's check, whose member record leads to the common post-login
// sequence, to identity certification first, or to nothing.
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class QVBoxLayout;

// One entry: a rounded box with the leading mark, the label and a forward arrow.
struct SocialLoginButtonConfig {
    QString label;
    QString mark;          // one or two characters drawn in the leading circle; "" for a neutral glyph
    QColor markColor;      // the leading circle; invalid: none
    QColor background = QColor(0xF2, 0xF3, 0xF5);
    QColor foreground = QColor(0x1E, 0x1F, 0x22);
};

class SocialLoginButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit SocialLoginButton(SocialLoginButtonConfig config, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    SocialLoginButtonConfig _config;
};

struct SocialLoginButtonsConfig {
    // true: the block itself asks for the group list after a provider
    // sign-in set the login state (the account settings page); the welcome
    // screen leaves that to its host.
    bool moveToGroupListOnLogin = false;
};

class SocialLoginButtons : public QWidget {
    Q_OBJECT
public:
    explicit SocialLoginButtons(SocialLoginButtonsConfig config = {}, QWidget* parent = nullptr);

    bool isSocialLoginInProgress() const { return _isSocialLoginInProgress; }
    // The entries shown, in order ("mobile_easy_login", "login_with_kakao", ...).
    QStringList entryIds() const;
    QAbstractButton* entry(const QString& id) const;

Q_SIGNALS:
    // The host's processing view on (true) or off (false).
    void processing(bool on);
    void easyLoginRequested();
    // A provider sign-in completed (the login state is set).
    void signedIn();
    // moveToGroupListOnLogin: the group list is to become the only route.
    void moveToGroupListRequested();

private:
    void addEntry(const QString& id, SocialLoginButtonConfig config);
    void guarded(const QString& provider);
    QCoro::Task<void> runGuarded(QString provider);
    QCoro::Task<void> loginWithKakaoForMobile();
    QCoro::Task<void> loginWithNaverForMobile();
    QCoro::Task<void> loginWithGoogleForMobile();
    QCoro::Task<void> memberBranch(korv::Json answer);
    // The server's provider check; none (after an alert) when it did not answer.
    QCoro::Task<std::optional<korv::Json>> providerCheck(QString route, korv::Json body);
    void endOfFlow();
    void failed(const char* key);

    SocialLoginButtonsConfig _config;
    QVBoxLayout* _column = nullptr;
    QList<QPair<QString, QAbstractButton*>> _entries;
    bool _isSocialLoginInProgress = false;
};

// The page of the mobile easy login: the QR sign-in panel a phone approves,
// and the welcome screen's progress view over it while that sign-in loads.
class MobileEasyLoginPage : public QWidget {
    Q_OBJECT
public:
    explicit MobileEasyLoginPage(QWidget* parent = nullptr);
    bool isProcessingShown() const;

Q_SIGNALS:
    void closeRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QWidget* _processing = nullptr;
};
