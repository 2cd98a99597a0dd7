#pragma once
// Sign-in with an e-mail address and a password. The state object runs the
// login (one attempt at a time): the address is normalised and checked, the
// server asked, the accepted user stored and the previous account's local
// data removed, the user's data loaded (the cold start) and the sign-in
// announced to the server. Every failure ends the attempt with the screen
// idle again; a refused or failed request shows an alert.
#include <QWidget>
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class WelcomeUserScreen;

class QaivLoginState : public QObject {
    Q_OBJECT
public:
    // context: the widget alerts are shown over.
    explicit QaivLoginState(QWidget* context);

    bool isLoggingIn() const { return _isLoggingIn; }
    // Both fields hold at least one character.
    static bool isLoginButton(const QString& email, const QString& password);
    // Every run of white space removed, lower case.
    static QString normalizeEmail(const QString& text);
    // At most 254 characters, at most 64 before the at sign, and the usual
    // address grammar.
    static bool isValidEmail(const QString& email);
    // The message the session shows for a processing tag of the login.
    static QString messageForTag(const QString& tag);

    // The login routine; bound to this object (nothing resumes once it is gone).
    void login(const QString& email, const QString& password);

Q_SIGNALS:
    void changed();
    // The address as it is sent, for the e-mail field.
    void emailNormalized(const QString& email);
    // The credentials leave the fields once the server accepted them.
    void clearCredentials();
    // Signed in: the signed-in home becomes the only route.
    void signedIn();
    // The attempt ended without signing in (refused, invalid, failed).
    void attemptEnded();

private:
    QCoro::Task<void> run(QString email, QString password);
    void setTag(const QString& tag);
    void showAlert(const QString& key);
    void setLoggingIn(bool on);

    QWidget* _context;
    bool _isLoggingIn = false;
};

class QaivLoginScreen : public QWidget {
    Q_OBJECT
public:
    explicit QaivLoginScreen(const QString& initialEmail = QString(), bool fromRegistration = false,
                             QWidget* parent = nullptr);

    QaivLoginState& state() { return *_state; }
    QLineEdit* emailField() const { return _email; }
    QLineEdit* passwordField() const { return _password; }
    QPushButton* loginButton() const { return _login; }
    bool isProcessingShown() const;

Q_SIGNALS:
    // The bar's close action.
    void closeRequested();
    void signedIn();
    // ---- accounts: "password_change" (with the address typed so far) and,
    // off the desktop, "sign_up".
    void passwordResetRequested(const QString& initialEmail);
    void signUpRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void startLogin();

    QaivLoginState* _state;
    bool _fromRegistration;
    QLineEdit* _email = nullptr;
    QLineEdit* _password = nullptr;
    QPushButton* _login = nullptr;
    WelcomeUserScreen* _processing = nullptr;
};
