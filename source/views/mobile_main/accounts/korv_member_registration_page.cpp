#include "views/mobile_main/accounts/korv_member_registration_page.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/server_results.h"
#include "platform/async.h"
#include "views/mobile_main/accounts/email_code_rules.h"
#include "views/mobile_main/accounts/kyc_button.h"
#include "views/mobile_main/launch/welcome_user_screen.h"

namespace registration_detail {

QString signedInEmail() {
    const auto& session = KORV_INTERFACE_PROVIDER::instance();
    return session.isLoginState() ? session.loginUserInfo().email : QString();
}

}  // namespace registration_detail

// ---------------------------------------------------------------- state

KorvMemberRegistrationState::KorvMemberRegistrationState(QWidget* context) : QObject(context), _context(context) {
    regList().clear();
    resultList().clear();
    _isNewRegistration = registration_detail::signedInEmail().isEmpty();
}

bool KorvMemberRegistrationState::hasCodeAnswer() const { return !regList().isEmpty(); }

bool KorvMemberRegistrationState::isCodeCheck() const { return email_code::isCodeCheck(_code, _email); }

void KorvMemberRegistrationState::showAlert(const QString& key, const QString& text) {
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), text, key), "registrationAlert");
}

void KorvMemberRegistrationState::dropCodeAnswer() {
    regList().clear();
    _code.clear();
    _password.clear();
    _passwordConfirm.clear();
    _isEmailVerified = false;
    Q_EMIT textsReplaced();
}

void KorvMemberRegistrationState::setEmail(const QString& text) {
    if (text == _email) return;
    _email = text;
    // An address other than the one the code went to drops the code.
    if (!regList().isEmpty() || _isEmailVerified) {
        const QString sentTo = regList().isEmpty() ? QString() : regList().first().mail;
        if (text != sentTo) dropCodeAnswer();
    }
    Q_EMIT changed();
}

void KorvMemberRegistrationState::setCode(const QString& text) {
    _code = text;
    _isEmailVerified = isCodeCheck();
    Q_EMIT changed();
}

void KorvMemberRegistrationState::setPassword(const QString& text) {
    _password = text;
    Q_EMIT changed();
}

void KorvMemberRegistrationState::setPasswordConfirm(const QString& text) {
    _passwordConfirm = text;
    Q_EMIT changed();
}

void KorvMemberRegistrationState::chooseAgeGroup(AgeGroup group) {
    if (_isVerified) return;
    _ageGroup = group;
    if (group == AgeGroup::over14) _isGuardianAgreed = false;
    _isVerified = false;
    _verificationStatusKey.clear();
    Q_EMIT changed();
}

void KorvMemberRegistrationState::setGuardianAgreed(bool agreed) {
    _isGuardianAgreed = agreed;
    Q_EMIT changed();
}

void KorvMemberRegistrationState::onResultFunction(const korv::Json& map) {
    if (const auto pk = email_code::intOf(map, "pk")) _kycRecordId = *pk;
    if (const auto age = email_code::intOf(map, "age")) _verifiedAge = *age;
    const auto ok = email_code::boolOf(map, "ok");
    if (!ok) return;
    const bool minor = _ageGroup == AgeGroup::under14;
    if (_verifiedAge <= 14) {
        _isVerified = false;
        _verificationStatusKey = QStringLiteral("kyc_guardian_required");
    } else {
        _isVerified = *ok;
        _verificationStatusKey = *ok ? (minor ? QStringLiteral("kyc_guardian_verified") : QStringLiteral("kyc_identity_verified"))
                                     : (minor ? QStringLiteral("kyc_guardian_failed") : QStringLiteral("kyc_identity_failed"));
    }
    qaivDebugPrint(QStringLiteral("[KYC] 본인인증 결과 age=") + QString::number(_verifiedAge) +
                   QStringLiteral(" verified=") + (_isVerified ? QStringLiteral("true") : QStringLiteral("false")));
    Q_EMIT changed();
}

void KorvMemberRegistrationState::onGVResultFunction(const korv::Json& map) {
    _needsGuardianProof = false;
    if (const auto age = email_code::intOf(map, "guardian_age")) _verifiedAge = *age;
    const auto ok = email_code::boolOf(map, "ok");
    if (!ok) {
        Q_EMIT changed();
        return;
    }
    if (_verifiedAge < 19) {
        _isVerified = false;
        _verificationStatusKey = QStringLiteral("kyc_guardian_required");
    } else {
        _isVerified = *ok;
        _needsGuardianProof = _verifiedAge <= 30;
        _verificationStatusKey = *ok ? QStringLiteral("kyc_guardian_verified") : QStringLiteral("kyc_guardian_failed");
    }
    Q_EMIT changed();
    if (_needsGuardianProof) Q_EMIT guardianProofRequested();
}

void KorvMemberRegistrationState::sendCode() { korv::runDetached(runSendCode(), "registration:sendCode"); }

QCoro::Task<void> KorvMemberRegistrationState::runSendCode() {
    const QString current = registration_detail::signedInEmail();
    if (!current.isEmpty() && current == _email) {
        showAlert(QStringLiteral("email_same_as_current"));
        co_return;
    }
    if (_isProcessing || _email.isEmpty()) co_return;
    const QPointer<KorvMemberRegistrationState> self(this);
    _isProcessing = true;
    _email = email_code::normalize(_email);
    Q_EMIT textsReplaced();
    Q_EMIT changed();
    if (!email_code::isValidAddress(_email)) {
        _isProcessing = false;
        Q_EMIT changed();
        showAlert(QStringLiteral("invalid_email_format"));
        co_return;
    }
    const QString target = co_await email_code::confirmDomainTypo(_context, _email);
    if (!self) co_return;
    if (target != _email) {
        _email = target;
        Q_EMIT textsReplaced();
    }
    regList().clear();
    const QList<Registration> answer = co_await HttpHelper::create()->sendMail(_email);
    if (!self) co_return;
    regList() = answer;
    _isProcessing = false;
    _isEmailVerified = isCodeCheck();
    Q_EMIT changed();
    if (regList().isEmpty()) {
        showAlert(QStringLiteral("send_code_failed"));
        co_return;
    }
    const Registration& record = regList().first();
    if (record.result) {
        showAlert(QString(), korv_localization::getLocalizedLabelWithParams(QStringLiteral("reg_verification_code_sent"),
                                                                             {{QStringLiteral("email"), record.mail}}));
        Q_EMIT focusCodeRequested();
    } else if (record.hasError()) {
        showAlert(QString(), *record.errorMessage);
    } else {
        showAlert(QStringLiteral("send_code_failed"));
    }
}

void KorvMemberRegistrationState::complete() {
    if (_isRegistering || !_isVerified) return;
    korv::runDetached(runComplete(), "registration:complete");
}

QCoro::Task<void> KorvMemberRegistrationState::runComplete() {
    const bool matches = _isEmailVerified && !regList().isEmpty() && regList().first().mail == _email &&
                         regList().first().authkey == _code;
    if (!matches) {
        showAlert(QStringLiteral("reg_email_not_verified_retry"));
        co_return;
    }
    const QPointer<KorvMemberRegistrationState> self(this);
    _isRegistering = true;
    Q_EMIT changed();
    resultList().clear();
    // The server checks the typed code again (expiry, attempts).
    const QString memberCode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const QList<Result> answer = co_await HttpHelper::create()->regUser(_email, _password, _code, memberCode);
    if (!self) co_return;
    resultList() = answer;
    _isRegistering = false;
    Q_EMIT changed();
    if (answer.isEmpty()) {
        // No answer to read (transport failure, refusal without a record).
        showAlert(QStringLiteral("network_check_error"));
        co_return;
    }
    const Result& record = answer.first();
    if (record.resultcode == QLatin1String("1")) {
        showAlert(QStringLiteral("email_already_registered"));
        co_return;
    }
    if (record.resultcode == QLatin1String("2")) {
        dropCodeAnswer();
        Q_EMIT changed();
        showAlert(QStringLiteral("reg_email_not_verified_retry"));
        co_return;
    }
    if (!co_await set_ServiceUserCode_to_PUTable(record.usercode.value_or(QString()))) {
        qaivDebugPrint(QStringLiteral("[KYC] 인증 기록 연결 실패 — 가입은 유지"));
    }
    if (!self) co_return;
    const QString done = _isNewRegistration ? QStringLiteral("registration_complete") : QStringLiteral("account_change_complete");
    co_await lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), QString(), done);
    if (!self) co_return;
    Q_EMIT registered(_email);
}

QCoro::Task<bool> KorvMemberRegistrationState::set_ServiceUserCode_to_PUTable(QString userCode) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) {
        userCode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    }
    co_return co_await bindVerificationRecord(_kycRecordId, userCode);
}

// ---------------------------------------------------------------- page

KorvMemberRegistrationPage::KorvMemberRegistrationPage(QWidget* parent)
    : AccountFormPage(parent), _state(new KorvMemberRegistrationState(this)) {
    using lib_korv_ui::korvFont;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    setObjectName(QStringLiteral("KorvMemberRegistrationPage"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    lib_korv_ui::KorvNavigationBarOptions bar;
    bar.onCloseEvent = [this] { Q_EMIT closeRequested(); };
    const bool change = !registration_detail::signedInEmail().isEmpty();
    outer->addWidget(new lib_korv_ui::KorvNavigationBar(
        lib_korv_ui::KorvAppBarType::setting,
        email_code::label(change ? "account_register_view_title_edit" : "account_register_view_title"), bar, this));

    QWidget* page = nullptr;
    auto* scroll = email_code::makeScrollArea(this, &page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(12);
    auto* banner = new KorvLaunchPicture(false, page);
    banner->setFixedHeight(128);
    col->addWidget(banner);

    // The main form, faint until the verification passed.
    _form = new QWidget(page);
    auto* form = new QVBoxLayout(_form);
    form->setContentsMargins(32, 0, 32, 0);
    form->setSpacing(8);
    auto* emailRow = new QHBoxLayout();
    _emailField = email_code::makeField(_form, "regEmail", change ? "new_email_input" : "email_input");
    _emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    emailRow->addWidget(_emailField, 1);
    _sendCode = email_code::makeTextButton(_form, "regSendCode", email_code::label("send_code"));
    emailRow->addWidget(_sendCode);
    form->addLayout(emailRow);
    _hint = email_code::makeLine(_form, "regHint", 12);
    form->addWidget(_hint);
    _codeField = email_code::makeField(_form, "regCode", "enter_authentication_code");
    _codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    QFont codeFont = korvFont(17, QFont::DemiBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    _codeField->setFont(codeFont);
    form->addWidget(_codeField);

    _passwords = new QWidget(_form);
    auto* pw = new QVBoxLayout(_passwords);
    pw->setContentsMargins(0, 8, 0, 0);
    pw->setSpacing(8);
    _pass1 = email_code::makeField(_passwords, "regPassword", "enter_new_pw", true);
    pw->addLayout(email_code::makePasswordRow(_passwords, _pass1));
    auto* rule = new QLabel(_passwords);
    rule->setObjectName(QStringLiteral("regRule"));
    rule->setAlignment(Qt::AlignRight);
    rule->setWordWrap(true);
    rule->setFont(korvFont(12));
    rule->setText(QStringLiteral("<b>%1</b> : <span style='color:%3'>%2</span>")
                      .arg(email_code::label("reg_pw_rule_label").toHtmlEscaped(), email_code::label("reg_pw_rule_desc").toHtmlEscaped(),
                           theme.error.name()));
    pw->addWidget(rule);
    _pass2 = email_code::makeField(_passwords, "regPasswordConfirm", "password_confirm_label", true);
    pw->addLayout(email_code::makePasswordRow(_passwords, _pass2));
    form->addWidget(_passwords);
    _mismatch = email_code::makeLine(_form, "regMismatch", 12);
    _mismatch->setAlignment(Qt::AlignRight);
    form->addWidget(_mismatch);
    _formOpacity = new QGraphicsOpacityEffect(_form);
    _form->setGraphicsEffect(_formOpacity);
    col->addWidget(_form);

    _complete = email_code::makeWideButton(page, "regComplete", email_code::label("complete"));
    auto* completeRow = new QHBoxLayout();
    completeRow->setContentsMargins(28, 8, 28, 0);
    completeRow->addWidget(_complete);
    col->addLayout(completeRow);

    // The age group and the verification.
    _ageSection = new QWidget(page);
    auto* age = new QVBoxLayout(_ageSection);
    age->setContentsMargins(32, 8, 32, 0);
    age->setSpacing(8);
    auto* divider = new QFrame(_ageSection);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color:%1;").arg(theme.divider.name()));
    age->addWidget(divider);
    auto* title = email_code::makeLine(_ageSection, "regAgeTitle", 15);
    title->setFont(korvFont(15, QFont::DemiBold));
    title->setText(email_code::label("reg_age_verify_title"));
    age->addWidget(title);
    auto* desc = email_code::makeLine(_ageSection, "regAgeDesc", 12);
    desc->setText(email_code::label("reg_age_verify_desc"));
    age->addWidget(desc);
    _over14 = new QRadioButton(email_code::label("reg_age_over14"), _ageSection);
    _over14->setObjectName(QStringLiteral("regOver14"));
    _under14 = new QRadioButton(email_code::label("reg_age_under14"), _ageSection);
    _under14->setObjectName(QStringLiteral("regUnder14"));
    auto* group = new QButtonGroup(_ageSection);
    group->addButton(_over14);
    group->addButton(_under14);
    age->addWidget(_over14);
    age->addWidget(_under14);
    _kyc = new KycButton(false, email_code::label("kyc_start"), _ageSection);
    age->addWidget(_kyc);
    _guardianAgreement = new QCheckBox(email_code::label("reg_guardian_agreement_notice"), _ageSection);
    _guardianAgreement->setObjectName(QStringLiteral("regGuardianAgreement"));
    age->addWidget(_guardianAgreement);
    _kycGuardian = new KycButton(true, email_code::label("kyc_guardian_auth_start"), _ageSection);
    age->addWidget(_kycGuardian);
    col->addWidget(_ageSection);
    _status = email_code::makeLine(page, "regStatus", 13);
    _status->setContentsMargins(32, 0, 32, 0);
    col->addWidget(_status);

    auto* links = new QHBoxLayout();
    links->addStretch(1);
    auto* terms = email_code::makeTextButton(page, "regTerms", email_code::label("policy_terms_of_service"));
    auto* dot = new QLabel(QStringLiteral("·"), page);
    auto* privacy = email_code::makeTextButton(page, "regPrivacy", email_code::label("policy_privacy"));
    for (QPushButton* b : {terms, privacy}) b->setStyleSheet(b->styleSheet().replace(theme.primary.name(), theme.hint.name()));
    links->addWidget(terms);
    links->addWidget(dot);
    links->addWidget(privacy);
    links->addStretch(1);
    col->addLayout(links);
    col->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    _busy = lib_korv_ui::whileProcessing(false, this);
    _busy->hide();

    // The user's actions.
    connect(_emailField, &QLineEdit::textEdited, _state, &KorvMemberRegistrationState::setEmail);
    connect(_emailField, &QLineEdit::returnPressed, _state, &KorvMemberRegistrationState::sendCode);
    connect(_codeField, &QLineEdit::textEdited, _state, &KorvMemberRegistrationState::setCode);
    connect(_pass1, &QLineEdit::textEdited, _state, &KorvMemberRegistrationState::setPassword);
    connect(_pass2, &QLineEdit::textEdited, _state, &KorvMemberRegistrationState::setPasswordConfirm);
    connect(_sendCode, &QPushButton::clicked, _state, &KorvMemberRegistrationState::sendCode);
    connect(_complete, &QPushButton::clicked, _state, &KorvMemberRegistrationState::complete);
    connect(_over14, &QRadioButton::toggled, this, [this](bool on) {
        if (on) _state->chooseAgeGroup(KorvMemberRegistrationState::AgeGroup::over14);
    });
    connect(_under14, &QRadioButton::toggled, this, [this](bool on) {
        if (on) _state->chooseAgeGroup(KorvMemberRegistrationState::AgeGroup::under14);
    });
    connect(_guardianAgreement, &QCheckBox::toggled, _state, &KorvMemberRegistrationState::setGuardianAgreed);
    connect(_kyc, &KycButton::result, _state, &KorvMemberRegistrationState::onResultFunction);
    connect(_kycGuardian, &KycButton::result, _state, &KorvMemberRegistrationState::onGVResultFunction);
    connect(terms, &QPushButton::clicked, this, [this] { Q_EMIT policyRequested(QStringLiteral("policy_terms_of_service")); });
    connect(privacy, &QPushButton::clicked, this, [this] { Q_EMIT policyRequested(QStringLiteral("policy_privacy")); });

    // What the state asks for.
    connect(_state, &KorvMemberRegistrationState::changed, this, [this] { refresh(); });
    connect(_state, &KorvMemberRegistrationState::textsReplaced, this, [this] { syncTexts(); });
    connect(_state, &KorvMemberRegistrationState::focusCodeRequested, this, [this] { _codeField->setFocus(); });
    connect(_state, &KorvMemberRegistrationState::guardianProofRequested, this, [this] { showGuardianProof(); });
    connect(_state, &KorvMemberRegistrationState::registered, this, &KorvMemberRegistrationPage::registered);
    refresh();
}

void KorvMemberRegistrationPage::syncTexts() {
    const std::pair<QLineEdit*, QString> texts[] = {{_emailField, _state->email()},
                                                    {_codeField, _state->code()},
                                                    {_pass1, _state->password()},
                                                    {_pass2, _state->passwordConfirm()}};
    for (const auto& [field, text] : texts) {
        if (field->text() != text) field->setText(text);
    }
    refresh();
}

void KorvMemberRegistrationPage::refresh() {
    const auto& s = *_state;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    const bool verified = s.isVerified();
    // The effect only while the form is faint: a widget drawn through an
    // effect is offset when the page is rendered to an image.
    _formOpacity->setOpacity(verified ? 1.0 : 0.5);
    _formOpacity->setEnabled(!verified);
    _emailField->setEnabled(verified);
    _sendCode->setEnabled(verified && !s.isProcessing());

    if (s.isEmailVerified()) {
        email_code::setLine(_hint, QString(), theme.primary);
    } else if (verified) {
        email_code::setLine(_hint, email_code::label("verify_email_before_signup"), theme.primary);
    } else {
        const char* key = s.ageGroup() == KorvMemberRegistrationState::AgeGroup::none       ? "age_verification_required"
                          : s.ageGroup() == KorvMemberRegistrationState::AgeGroup::under14 ? "guardian_consent_required"
                                                                                              : "identity_verification_required";
        email_code::setLine(_hint, QStringLiteral("⚠ ") + email_code::label(key), theme.error);
    }
    _codeField->setVisible(s.hasCodeAnswer() && verified);
    _codeField->setEnabled(verified);
    _passwords->setVisible(s.isEmailVerified());
    const QColor check = s.isPassCheck() ? QColor(0x2E, 0x9E, 0x4F) : theme.error;
    email_code::setFieldBorder(_pass2, s.isEmailVerified() ? check : QColor());
    email_code::setLine(_mismatch, email_code::label("wrong_pw_plz_check"), s.isPassCheck() ? QColor(Qt::transparent) : theme.error);
    _mismatch->setVisible(true);

    _complete->setVisible(s.isValidation() && s.isEmailVerified());
    _complete->setEnabled(verified);

    _ageSection->setVisible(!verified);
    const auto group = s.ageGroup();
    _kyc->setVisible(group == KorvMemberRegistrationState::AgeGroup::over14);
    _guardianAgreement->setVisible(group == KorvMemberRegistrationState::AgeGroup::under14);
    {
        const QSignalBlocker block(_guardianAgreement);
        _guardianAgreement->setChecked(s.isGuardianAgreed());
    }
    _kycGuardian->setVisible(group == KorvMemberRegistrationState::AgeGroup::under14 && s.isGuardianAgreed());
    const QString status = s.verificationStatusKey().isEmpty() ? QString() : email_code::label(s.verificationStatusKey().toLatin1().constData());
    email_code::setLine(_status, status.isEmpty() ? QString() : (verified ? QStringLiteral("✔ ") : QStringLiteral("ⓘ ")) + status,
                        verified ? theme.primary : theme.hint);

    placeBusy(_busy, s.isProcessing());
}

void KorvMemberRegistrationPage::showGuardianProof() {
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(this, QStringLiteral("guardian_proof_title"), QString(),
                                                         QStringLiteral("guardian_proof_content"), QStringLiteral("ok_2"),
                                                         false),
                      "guardianProof");
}
