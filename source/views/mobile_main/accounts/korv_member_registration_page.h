#pragma once
// Registration of an e-mail account (or, for a signed-in user who has an
// address, the change of that address and password). Four gates in order:
// age group and identity (or guardian) verification, the e-mail code, the
// password typed twice, the registration request; a registration binds the
// verification record to the new member and leads to the e-mail login.
#include <QPointer>
#include <QWidget>

#include "views/mobile_main/accounts/email_code_rules.h"
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class KycButton;
class QCheckBox;
class QGraphicsOpacityEffect;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

class KorvMemberRegistrationState : public QObject {
    Q_OBJECT
public:
    enum class AgeGroup { none, over14, under14 };

    // context: the widget alerts are shown over.
    explicit KorvMemberRegistrationState(QWidget* context);

    const QString& email() const { return _email; }
    const QString& code() const { return _code; }
    const QString& password() const { return _password; }
    const QString& passwordConfirm() const { return _passwordConfirm; }
    // The user's edits.
    void setEmail(const QString& text);
    void setCode(const QString& text);
    void setPassword(const QString& text);
    void setPasswordConfirm(const QString& text);

    bool isNewRegistration() const { return _isNewRegistration; }
    // A signed-in user with an address changes it.
    bool isAccountChange() const { return !_isNewRegistration; }
    bool isEmailVerified() const { return _isEmailVerified; }
    bool isVerified() const { return _isVerified; }
    bool isProcessing() const { return _isProcessing; }
    bool isGuardianAgreed() const { return _isGuardianAgreed; }
    bool needsGuardianProof() const { return _needsGuardianProof; }
    AgeGroup ageGroup() const { return _ageGroup; }
    int verifiedAge() const { return _verifiedAge; }
    int kycRecordId() const { return _kycRecordId; }
    // The label key of the verification status line; empty for none.
    const QString& verificationStatusKey() const { return _verificationStatusKey; }
    // A code request was answered (the code field shows once verified).
    bool hasCodeAnswer() const;

    bool isPassCheck() const { return _password == _passwordConfirm; }
    bool isCodeCheck() const;
    bool isValidation() const { return isPassCheck() && isCodeCheck(); }

    void chooseAgeGroup(AgeGroup group);
    void setGuardianAgreed(bool agreed);
    // The verification results handed over by the verification buttons.
    void onResultFunction(const korv::Json& map);
    void onGVResultFunction(const korv::Json& map);

    // "send_code" and "complete"; bound to this object.
    void sendCode();
    void complete();

    // Binds the verification record to the member code (the signed-in
    // user's when empty or "0").
    QCoro::Task<bool> set_ServiceUserCode_to_PUTable(QString userCode);

Q_SIGNALS:
    void changed();
    // The state changed a text the user sees (normalised, corrected, cleared).
    void textsReplaced();
    void focusCodeRequested();
    void focusEmailRequested();
    void guardianProofRequested();
    // Registered: the e-mail login is to follow with this address.
    void registered(const QString& email);

private:
    QCoro::Task<void> runSendCode();
    QCoro::Task<void> runComplete();
    void dropCodeAnswer();
    void showAlert(const QString& key, const QString& text = QString());

    QWidget* _context;
    QString _email, _code, _password, _passwordConfirm;
    bool _isNewRegistration = true;
    bool _isEmailVerified = false;
    bool _isVerified = false;
    bool _isProcessing = false;
    bool _isRegistering = false;
    bool _isGuardianAgreed = false;
    bool _needsGuardianProof = false;
    AgeGroup _ageGroup = AgeGroup::none;
    int _verifiedAge = -1;
    int _kycRecordId = -1;
    QString _verificationStatusKey;
};

class KorvMemberRegistrationPage : public AccountFormPage {
    Q_OBJECT
public:
    explicit KorvMemberRegistrationPage(QWidget* parent = nullptr);

    KorvMemberRegistrationState& state() { return *_state; }
    QLineEdit* emailField() const { return _emailField; }
    QLineEdit* codeField() const { return _codeField; }
    QLineEdit* passwordField() const { return _pass1; }
    QLineEdit* passwordConfirmField() const { return _pass2; }
    QPushButton* sendCodeButton() const { return _sendCode; }
    QPushButton* completeButton() const { return _complete; }
    KycButton* identityButton() const { return _kyc; }
    KycButton* guardianButton() const { return _kycGuardian; }

Q_SIGNALS:
    void registered(const QString& email);
    // "policy_terms_of_service" or "policy_privacy".
    void policyRequested(const QString& key);

private:
    void refresh() override;
    void syncTexts();
    void showGuardianProof();

    KorvMemberRegistrationState* _state;
    QWidget* _form = nullptr;
    QGraphicsOpacityEffect* _formOpacity = nullptr;
    QLineEdit* _emailField = nullptr;
    QPushButton* _sendCode = nullptr;
    QLabel* _hint = nullptr;
    QLineEdit* _codeField = nullptr;
    QWidget* _passwords = nullptr;
    QLineEdit* _pass1 = nullptr;
    QLineEdit* _pass2 = nullptr;
    QLabel* _mismatch = nullptr;
    QPushButton* _complete = nullptr;
    QWidget* _ageSection = nullptr;
    QRadioButton* _over14 = nullptr;
    QRadioButton* _under14 = nullptr;
    KycButton* _kyc = nullptr;
    QCheckBox* _guardianAgreement = nullptr;
    KycButton* _kycGuardian = nullptr;
    QLabel* _status = nullptr;
    QWidget* _busy = nullptr;
};
