#include "views/mobile_main/accounts/password_reset_page.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "models/server_results.h"
#include "platform/async.h"
#include "views/mobile_main/accounts/email_code_rules.h"
#include "views/mobile_main/launch/welcome_user_screen.h"

// ---------------------------------------------------------------- state

PasswordResetState::PasswordResetState(QWidget* context, const QString& initialEmail)
    : QObject(context), _context(context), _email(initialEmail) {
    regList().clear();
}

void PasswordResetState::showAlert(const QString& key, const QString& text) {
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), text, key), "passwordResetAlert");
}

bool PasswordResetState::hasCodeAnswer() const { return !regList().isEmpty(); }

bool PasswordResetState::isCodeCheck() const { return email_code::isCodeCheck(_code, _email); }

bool PasswordResetState::isValidation() const {
    return !_email.isEmpty() && !_code.isEmpty() && !_password.isEmpty() && !_passwordConfirm.isEmpty() &&
           isPassCheck() && isCodeCheck();
}

void PasswordResetState::setEmail(const QString& text) {
    if (text == _email) return;
    _email = text;
    regList().clear();
    Q_EMIT changed();
}

void PasswordResetState::clearEmail() {
    _email.clear();
    _code.clear();
    regList().clear();
    Q_EMIT textsReplaced();
    Q_EMIT changed();
}

void PasswordResetState::setCode(const QString& text) {
    _code = text;
    Q_EMIT changed();
}

void PasswordResetState::setPassword(const QString& text) {
    _password = text;
    Q_EMIT changed();
}

void PasswordResetState::setPasswordConfirm(const QString& text) {
    _passwordConfirm = text;
    Q_EMIT changed();
}

QString PasswordResetState::statusText(bool* isError) const {
    *isError = false;
    if (isCodeCheck()) return email_code::label("checked_reset_code");
    const QString normalized = email_code::normalize(_email);
    if (_email.isEmpty() || !email_code::isValidAddress(normalized) || regList().isEmpty()) return QString();
    const Registration& record = regList().first();
    if (record.hasError()) {
        *isError = true;
        return record.errorMessage->isEmpty() ? email_code::label("failed_to_send_verification_email") : *record.errorMessage;
    }
    if (record.authkey != QLatin1String("0")) return email_code::label("sent_reset_code");
    *isError = true;
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("pwreset_unregistered_email_notice"),
                                                          {{QStringLiteral("email"), _email}});
}

void PasswordResetState::sendCode() { korv::runDetached(runSendCode(), "passwordReset:sendCode"); }

QCoro::Task<void> PasswordResetState::runSendCode() {
    if (_isProcessing) co_return;
    const QPointer<PasswordResetState> self(this);
    _email = email_code::normalize(_email);
    Q_EMIT textsReplaced();
    if (!email_code::isValidAddress(_email)) {
        showAlert(QStringLiteral("invalid_email_message"));
        co_return;
    }
    const QString target = co_await email_code::confirmDomainTypo(_context, _email);
    if (!self) co_return;
    if (target != _email) {
        _email = target;
        Q_EMIT textsReplaced();
    }
    _isProcessing = true;
    regList().clear();
    Q_EMIT changed();
    const QList<Registration> answer = co_await HttpHelper::create()->sendMailCheck(_email);
    if (!self) co_return;
    regList() = answer;
    if (!regList().isEmpty()) {
        const Registration& record = regList().first();
        if (record.hasError()) {
            showAlert(QStringLiteral("failed_to_send_verification_email"), record.errorMessage.value_or(QString()));
            Q_EMIT focusEmailRequested();
        } else if (record.authkey == QLatin1String("0")) {
            Q_EMIT focusEmailRequested();
        } else {
            Q_EMIT focusCodeRequested();
        }
    } else {
        // Nothing to read: the code request failed.
        showAlert(QStringLiteral("failed_to_send_verification_email"));
    }
    _isProcessing = false;
    Q_EMIT changed();
}

void PasswordResetState::confirm() {
    if (_isConfirming || !isValidation()) return;
    korv::runDetached(runConfirm(), "passwordReset:confirm");
}

QCoro::Task<void> PasswordResetState::runConfirm() {
    const QPointer<PasswordResetState> self(this);
    _isConfirming = true;
    resultList().clear();
    // The server checks the typed code again (expiry, attempts).
    const QList<Result> answer = co_await HttpHelper::create()->passReset(_email, _password, _code);
    if (!self) co_return;
    _isConfirming = false;
    resultList() = answer;
    if (answer.isEmpty()) {
        showAlert(QStringLiteral("network_check_error"));
        co_return;
    }
    if (answer.first().resultcode != QLatin1String("0")) {
        showAlert(QStringLiteral("reset_pw_failed"));
        co_return;
    }
    co_await lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), QString(), QStringLiteral("complete_reset_pw"));
    if (self) Q_EMIT done();
}

// ---------------------------------------------------------------- page

PasswordResetPage::PasswordResetPage(const QString& initialEmail, QWidget* parent)
    : AccountFormPage(parent), _state(new PasswordResetState(this, initialEmail)) {
    using lib_korv_ui::korvFont;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    setObjectName(QStringLiteral("PasswordResetPage"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    lib_korv_ui::KorvNavigationBarOptions bar;
    bar.onCloseEvent = [this] { Q_EMIT closeRequested(); };
    outer->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting, email_code::label("password_change"), bar, this));

    QWidget* page = nullptr;
    auto* scroll = email_code::makeScrollArea(this, &page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 24);
    col->setSpacing(8);
    auto* banner = new KorvLaunchPicture(false, page);
    banner->setFixedHeight(79);
    col->addWidget(banner);

    auto* fields = new QVBoxLayout();
    fields->setContentsMargins(32, 8, 32, 0);
    fields->setSpacing(8);
    auto* emailRow = new QHBoxLayout();
    _emailField = email_code::makeField(page, "resetEmail", "enter_registered_email");
    _emailField->setText(initialEmail);
    _emailField->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    emailRow->addWidget(_emailField, 1);
    _clearEmail = new QToolButton(page);
    _clearEmail->setObjectName(QStringLiteral("resetClearEmail"));
    _clearEmail->setText(QStringLiteral("✕"));
    _clearEmail->setAutoRaise(true);
    _clearEmail->setAccessibleName(email_code::label("clear"));
    emailRow->addWidget(_clearEmail);
    _sendCode = email_code::makeTextButton(page, "resetSendCode", email_code::label("send_code"));
    emailRow->addWidget(_sendCode);
    fields->addLayout(emailRow);
    _status = email_code::makeLine(page, "resetStatus", 12);
    _status->setAlignment(Qt::AlignRight);
    fields->addWidget(_status);
    _codeField = email_code::makeField(page, "resetCode", "enter_reset_code_hint");
    _codeField->setAccessibleName(email_code::label("enter_reset_code"));
    _codeField->setInputMethodHints(Qt::ImhDigitsOnly);
    fields->addWidget(_codeField);
    fields->addSpacing(11);

    _passwords = new QWidget(page);
    auto* pw = new QVBoxLayout(_passwords);
    pw->setContentsMargins(0, 0, 0, 0);
    pw->setSpacing(8);
    _pass1 = email_code::makeField(_passwords, "resetPassword", "enter_new_pw", true);
    pw->addLayout(email_code::makePasswordRow(_passwords, _pass1));
    auto* rule = new QLabel(_passwords);
    rule->setObjectName(QStringLiteral("resetRule"));
    rule->setWordWrap(true);
    rule->setFont(korvFont(12));
    rule->setText(QStringLiteral("<b>%1</b> : <span style='color:%3'>%2</span>")
                      .arg(email_code::label("rules").toHtmlEscaped(), email_code::label("rules_desc").toHtmlEscaped(), theme.error.name()));
    pw->addWidget(rule);
    _pass2Label = email_code::makeLine(_passwords, "resetPasswordConfirmLabel", 12);
    _pass2Label->setText(email_code::label("enter_new_pw_check"));
    pw->addWidget(_pass2Label);
    _pass2 = email_code::makeField(_passwords, "resetPasswordConfirm", "enter_new_pw_check", true);
    pw->addLayout(email_code::makePasswordRow(_passwords, _pass2));
    _mismatch = email_code::makeLine(_passwords, "resetMismatch", 12);
    _mismatch->setAlignment(Qt::AlignRight);
    pw->addWidget(_mismatch);
    fields->addWidget(_passwords);
    col->addLayout(fields);

    // The tip card.
    auto* tip = new QFrame(page);
    tip->setObjectName(QStringLiteral("resetTips"));
    tip->setMinimumHeight(110);
    tip->setStyleSheet(QStringLiteral("#resetTips{background:%1;border-radius:12px;}")
                           .arg(lib_korv_ui::korvWithOpacity(theme.primary, 0.07).name(QColor::HexArgb)));
    auto* tipCol = new QVBoxLayout(tip);
    tipCol->setContentsMargins(16, 12, 16, 12);
    auto* tipTitle = email_code::makeLine(tip, "resetTipTitle", 13);
    tipTitle->setFont(korvFont(13, QFont::Bold));
    tipTitle->setText(email_code::label("help_privacy_tips"));
    auto* tipText = email_code::makeLine(tip, "resetTipText", 12);
    tipText->setText(email_code::label("help_privacy_tips_desc"));
    tipCol->addWidget(tipTitle);
    tipCol->addWidget(tipText, 1);
    auto* tipRow = new QHBoxLayout();
    tipRow->setContentsMargins(32, 16, 32, 16);
    tipRow->addWidget(tip);
    col->addLayout(tipRow);

    _confirm = email_code::makeWideButton(page, "resetConfirm", email_code::label("ok"));
    auto* confirmRow = new QHBoxLayout();
    confirmRow->setContentsMargins(28, 0, 28, 0);
    confirmRow->addWidget(_confirm);
    col->addLayout(confirmRow);
    col->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    _busy = lib_korv_ui::whileProcessing(false, this);
    _busy->hide();

    connect(_emailField, &QLineEdit::textEdited, _state, &PasswordResetState::setEmail);
    connect(_emailField, &QLineEdit::returnPressed, _state, &PasswordResetState::sendCode);
    connect(_clearEmail, &QToolButton::clicked, _state, &PasswordResetState::clearEmail);
    connect(_sendCode, &QPushButton::clicked, _state, &PasswordResetState::sendCode);
    connect(_codeField, &QLineEdit::textEdited, _state, &PasswordResetState::setCode);
    connect(_pass1, &QLineEdit::textEdited, _state, &PasswordResetState::setPassword);
    connect(_pass2, &QLineEdit::textEdited, _state, &PasswordResetState::setPasswordConfirm);
    connect(_pass2, &QLineEdit::returnPressed, _state, &PasswordResetState::confirm);
    connect(_confirm, &QPushButton::clicked, _state, &PasswordResetState::confirm);
    connect(_state, &PasswordResetState::changed, this, [this] { refresh(); });
    connect(_state, &PasswordResetState::textsReplaced, this, [this] { syncTexts(); });
    connect(_state, &PasswordResetState::focusEmailRequested, this, [this] { _emailField->setFocus(); });
    connect(_state, &PasswordResetState::focusCodeRequested, this, [this] { _codeField->setFocus(); });
    connect(_state, &PasswordResetState::done, this, &PasswordResetPage::closeRequested);
    refresh();
}

void PasswordResetPage::syncTexts() {
    if (_emailField->text() != _state->email()) _emailField->setText(_state->email());
    if (_codeField->text() != _state->code()) _codeField->setText(_state->code());
    refresh();
}

void PasswordResetPage::refresh() {
    const auto& s = *_state;
    const auto& theme = lib_korv_ui::KorvTheme::current();
    _emailField->setReadOnly(s.hasCodeAnswer());
    _clearEmail->setVisible(!s.email().isEmpty());
    _sendCode->setEnabled(!s.isProcessing());
    bool error = false;
    const QString status = s.statusText(&error);
    email_code::setLine(_status, status, error ? theme.error : theme.hint);
    _codeField->setVisible(s.hasCodeAnswer());
    QFont codeFont = lib_korv_ui::korvFont(17, QFont::DemiBold);
    codeFont.setLetterSpacing(QFont::AbsoluteSpacing, s.code().isEmpty() ? 0 : 6);
    _codeField->setFont(codeFont);
    QPalette codePalette = _codeField->palette();
    codePalette.setColor(QPalette::Text, s.isCodeCheck() ? theme.primary : theme.onSurface);
    _codeField->setPalette(codePalette);
    _passwords->setVisible(s.isCodeCheck());
    const QColor check = s.isPassCheck() ? QColor(0x2E, 0x9E, 0x4F) : theme.error;
    email_code::setFieldBorder(_pass2, check);
    _pass2Label->setStyleSheet(QStringLiteral("color:%1;").arg(check.name()));
    email_code::setLine(_mismatch, email_code::label("wrong_pw_plz_check"), s.isPassCheck() ? QColor(Qt::transparent) : theme.error);
    _mismatch->setVisible(true);
    _confirm->setVisible(s.isValidation());
    placeBusy(_busy, s.isProcessing());
}
