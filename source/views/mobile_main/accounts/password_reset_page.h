#pragma once
// A new password for an existing e-mail account: the server mails a
// 7-character reset code to the address; once the typed code matches, the
// new password is typed twice and sent with the code, which the server checks.
#include <QWidget>

#include "views/mobile_main/accounts/email_code_rules.h"
#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

class PasswordResetState : public QObject {
    Q_OBJECT
public:
    PasswordResetState(QWidget* context, const QString& initialEmail);

    const QString& email() const { return _email; }
    const QString& code() const { return _code; }
    const QString& password() const { return _password; }
    const QString& passwordConfirm() const { return _passwordConfirm; }
    void setEmail(const QString& text);
    void setCode(const QString& text);
    void setPassword(const QString& text);
    void setPasswordConfirm(const QString& text);
    // The e-mail field's clear button: back to the first step.
    void clearEmail();

    bool isProcessing() const { return _isProcessing; }
    bool hasCodeAnswer() const;
    bool isCodeCheck() const;
    bool isPassCheck() const { return _password == _passwordConfirm; }
    bool isValidation() const;
    // The status line under the e-mail field: its text and whether it is an error.
    QString statusText(bool* isError) const;

    void sendCode();
    void confirm();

Q_SIGNALS:
    void changed();
    void textsReplaced();
    void focusEmailRequested();
    void focusCodeRequested();
    // Reset: the page closes.
    void done();

private:
    QCoro::Task<void> runSendCode();
    QCoro::Task<void> runConfirm();
    void showAlert(const QString& key, const QString& text = QString());

    QWidget* _context;
    QString _email, _code, _password, _passwordConfirm;
    bool _isProcessing = false;
    bool _isConfirming = false;
};

class PasswordResetPage : public AccountFormPage {
    Q_OBJECT
public:
    explicit PasswordResetPage(const QString& initialEmail = QString(), QWidget* parent = nullptr);

    PasswordResetState& state() { return *_state; }
    QLineEdit* emailField() const { return _emailField; }
    QLineEdit* codeField() const { return _codeField; }
    QLineEdit* passwordField() const { return _pass1; }
    QLineEdit* passwordConfirmField() const { return _pass2; }
    QPushButton* sendCodeButton() const { return _sendCode; }
    QPushButton* confirmButton() const { return _confirm; }
    QLabel* statusLine() const { return _status; }

Q_SIGNALS:

private:
    void refresh() override;
    void syncTexts();

    PasswordResetState* _state;
    QLineEdit* _emailField = nullptr;
    QToolButton* _clearEmail = nullptr;
    QPushButton* _sendCode = nullptr;
    QLabel* _status = nullptr;
    QLineEdit* _codeField = nullptr;
    QWidget* _passwords = nullptr;
    QLineEdit* _pass1 = nullptr;
    QLineEdit* _pass2 = nullptr;
    QLabel* _pass2Label = nullptr;
    QLabel* _mismatch = nullptr;
    QPushButton* _confirm = nullptr;
    QWidget* _busy = nullptr;
};
