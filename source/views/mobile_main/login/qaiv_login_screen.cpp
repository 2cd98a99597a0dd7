#include "views/mobile_main/login/qaiv_login_screen.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "common/korv_wait.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "models/user.h"
#include "models/user_groups.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "views/mobile_main/accounts/email_code_rules.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/korv_login_processing.h"

namespace login_detail {

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

}  // namespace login_detail


// ---------------------------------------------------------------- state

QaivLoginState::QaivLoginState(QWidget* context) : QObject(context), _context(context) {}

bool QaivLoginState::isLoginButton(const QString& email, const QString& password) {
    return !email.isEmpty() && !password.isEmpty();
}

QString QaivLoginState::normalizeEmail(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    QString out = text;
    out.remove(blanks);
    return out.toLower();
}

bool QaivLoginState::isValidEmail(const QString& email) {
    if (email.size() > 254) return false;
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at <= 0 || at > 64) return false;
    static const QRegularExpression grammar(QStringLiteral(
        "^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+@[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?"
        "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)+$"));
    const QString local = email.left(at);
    if (local.startsWith(QLatin1Char('.')) || local.endsWith(QLatin1Char('.')) || local.contains(QStringLiteral("..")))
        return false;
    return grammar.match(email).hasMatch();
}

QString QaivLoginState::messageForTag(const QString& tag) {
    if (tag == QLatin1String("START")) return login_detail::label("login") + QStringLiteral("···");
    if (tag == QLatin1String("LOGIN")) return login_detail::label("waiting_message");
    if (tag == QLatin1String("LOGIN_OK")) return login_detail::label("loading_user_verified");
    if (tag == QLatin1String("FETCHING_SART")) return login_detail::label("loading_fetching_chat");
    if (tag == QLatin1String("FETCHING_END")) return login_detail::label("loading_finishing");
    if (tag == QLatin1String("DONE")) return login_detail::label("complete");
    if (tag == QLatin1String("END")) return login_detail::label("login");
    return login_detail::label("loading_working");
}

void QaivLoginState::setTag(const QString& tag) {
    KORV_INTERFACE_PROVIDER::instance().setProcessingLabel(messageForTag(tag), true, tag);
}

void QaivLoginState::showAlert(const QString& key) {
    // Shown without waiting: the attempt ends at once, the alert stays.
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), QString(), key), "login alert");
}

void QaivLoginState::setLoggingIn(bool on) {
    _isLoggingIn = on;
    Q_EMIT changed();
}

void QaivLoginState::login(const QString& email, const QString& password) {
    if (!isLoginButton(email, password) || _isLoggingIn) return;
    korv::runDetached(run(email, password), "accountLogin");
}

QCoro::Task<void> QaivLoginState::run(QString email, QString password) {
    QPointer<QaivLoginState> self(this);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (session.isFlushingLocalData()) {
        qaivDebugPrint(QStringLiteral("⏳ 로그인 대기: 이전 데이터 정리 진행 중..."));
        try {
            co_await session.flushAllLocalData();
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[LOGIN] 이전 데이터 정리 실패: ") + korv::errorText(std::current_exception()));
        }
        if (!self) co_return;
    }
    if (_isLoggingIn) co_return;
    setLoggingIn(true);
    setTag(QStringLiteral("START"));

    const QString normalized = normalizeEmail(email);
    if (normalized != email) Q_EMIT emailNormalized(normalized);
    if (!isValidEmail(normalized)) {
        showAlert(QStringLiteral("invalid_email_message"));
        setLoggingIn(false);
        setTag(QStringLiteral("END"));
        Q_EMIT attemptEnded();
        co_return;
    }

    setTag(QStringLiteral("LOGIN"));
    model_user::userList().clear();
    korv::rest::Result<QList<User>> reply;
    std::exception_ptr failure;
    try {
        reply = co_await HttpHelper::create()->loginUserDetailed(normalized, password);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    // A server that answered with an error status refused the sign-in (an
    // empty answer); one that could not be reached, did not answer in time or
    // answered what cannot be read ends the attempt with its own alert, never
    // with the processing view left on.
    const korv::rest::Status status = failure ? korv::rest::statusOf(failure) : reply.status;
    if (failure || (!status.isOk() && status.outcome() != korv::rest::Outcome::refused)) {
        qaivDebugPrint(QStringLiteral("[LOGIN] loginuser 요청 실패: ") +
                       (failure ? korv::errorText(failure) : status.text()));
        const bool unreadable = status.outcome() == korv::rest::Outcome::badBody;
        showAlert(unreadable ? QStringLiteral("server_comm_error") : QStringLiteral("network_check_error"));
        setTag(QStringLiteral("END"));
        setLoggingIn(false);
        Q_EMIT attemptEnded();
        co_return;
    }
    const QList<User> answer = reply.value;
    model_user::userList() << answer;
    const QString result = answer.isEmpty() ? QString() : answer.first().resultCode;
    if (result != QLatin1String("0")) {
        if (answer.isEmpty() || result == QLatin1String("1")) showAlert(QStringLiteral("not_registered_account"));
        else if (result == QLatin1String("2")) showAlert(QStringLiteral("login_password_mismatch"));
        model_user::userList().clear();
        setTag(QStringLiteral("END"));
        setLoggingIn(false);
        Q_EMIT attemptEnded();
        co_return;
    }

    const User user = answer.first();
    setTag(QStringLiteral("LOGIN_OK"));
    // The record's JSON carries no tokens.
    qaivDebugPrint(QStringLiteral("로그인 성공 ") + QString::fromStdString(user.toJson().dump()));
    Q_EMIT clearCredentials();
    qaivDebugPrint(QStringLiteral("강화된 Autofill context 정리 완료"));

    // Named: g++ 12 destroys a lambda written inside an await expression twice.
    const QPointer<QaivLoginState> tagger(this);
    login_processing::TagSink tags = [tagger](const QString& tag) {
        if (tagger) tagger->setTag(tag);
    };
    const auto outcome = co_await login_processing::signIn(user, std::nullopt, std::move(tags));
    if (!self) co_return;
    if (outcome == login_processing::Outcome::storeFailed) showAlert(QStringLiteral("login_failed_msg"));
    setLoggingIn(false);
    setTag(QStringLiteral("END"));
    if (outcome == login_processing::Outcome::signedIn) {
        Q_EMIT signedIn();
    } else {
        Q_EMIT attemptEnded();
    }
}

// ---------------------------------------------------------------- screen

QaivLoginScreen::QaivLoginScreen(const QString& initialEmail, bool fromRegistration, QWidget* parent)
    : QWidget(parent), _state(new QaivLoginState(this)), _fromRegistration(fromRegistration) {
    using lib_korv_ui::korvFont;
    setObjectName(QStringLiteral("QaivLoginScreen"));
    setAutoFillBackground(true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The bar: back (not after a registration) and the title.
    auto* bar = new QWidget(this);
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto* back = new QToolButton(bar);
    back->setObjectName(QStringLiteral("loginBack"));
    back->setText(QStringLiteral("‹"));
    back->setFont(korvFont(24));
    back->setAutoRaise(true);
    back->setAccessibleName(login_detail::label("back"));
    back->setVisible(!fromRegistration);
    connect(back, &QToolButton::clicked, this, &QaivLoginScreen::closeRequested);
    barRow->addWidget(back);
    auto* title = new QLabel(login_detail::label("login"), bar);
    title->setFont(korvFont(17, QFont::DemiBold));
    title->setAlignment(Qt::AlignCenter);
    barRow->addWidget(title, 1);
    barRow->addSpacing(back->sizeHint().width());
    outer->addWidget(bar);

    QWidget* page = nullptr;
    auto* scroll = email_code::makeScrollArea(this, &page);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(32, 8, 32, 24);
    col->setSpacing(10);
    auto* picture = new KorvLaunchPicture(false, page);
    picture->setMinimumHeight(160);
    col->addWidget(picture);
    col->addSpacing(8);

    const QString fieldStyle = QStringLiteral("QLineEdit{border:1px solid %1;border-radius:8px;padding:10px 12px;}"
                                              "QLineEdit:focus{border:2px solid %2;}")
                                   .arg(lib_korv_ui::KorvTheme::current().divider.name(),
                                        lib_korv_ui::KorvTheme::current().primary.name());
    if (fromRegistration) {
        // ---- accounts: the registration that led here succeeded.
        auto* banner = new QFrame(page);
        banner->setObjectName(QStringLiteral("loginRegistrationBanner"));
        banner->setStyleSheet(QStringLiteral("#loginRegistrationBanner{background:#E8F6EC;border:1px solid #2E9E4F;border-radius:10px;}"
                                             "QLabel{color:#1F6E37;background:transparent;border:none;}"));
        auto* bannerCol = new QVBoxLayout(banner);
        bannerCol->setContentsMargins(14, 10, 14, 10);
        auto* bannerTitle = new QLabel(QStringLiteral("✔ ") + login_detail::label("account_registration_complete_2"), banner);
        bannerTitle->setFont(korvFont(14, QFont::DemiBold));
        auto* bannerText = new QLabel(login_detail::label("enter_your_registered_password_to"), banner);
        bannerText->setWordWrap(true);
        bannerText->setFont(korvFont(12));
        bannerCol->addWidget(bannerTitle);
        bannerCol->addWidget(bannerText);
        col->addWidget(banner);
    }
    _email = new QLineEdit(initialEmail, page);
    _email->setObjectName(QStringLiteral("loginEmail"));
    _email->setPlaceholderText(login_detail::label("email_input"));
    _email->setAccessibleName(login_detail::label("email_input"));
    _email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    _email->setReadOnly(fromRegistration);
    _email->setClearButtonEnabled(!fromRegistration);
    _email->setFont(korvFont(15));
    _email->setStyleSheet(fieldStyle);
    col->addWidget(_email);

    _password = new QLineEdit(page);
    _password->setObjectName(QStringLiteral("loginPassword"));
    _password->setPlaceholderText(login_detail::label("password_input"));
    _password->setAccessibleName(login_detail::label("password_input"));
    _password->setEchoMode(QLineEdit::Password);
    _password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    _password->setClearButtonEnabled(true);
    _password->setFont(korvFont(15));
    _password->setStyleSheet(fieldStyle);
    // The eye beside the field shows or hides the password.
    auto* eye = email_code::makeEyeButton(page, _password);
    eye->setObjectName(QStringLiteral("loginShowPassword"));
    _password->installEventFilter(this);
    auto* passwordRow = new QHBoxLayout();
    passwordRow->setSpacing(10);
    passwordRow->addWidget(_password, 1);
    passwordRow->addWidget(eye);
    col->addLayout(passwordRow);
    col->addSpacing(8);

    _login = new QPushButton(login_detail::label("login"), page);
    _login->setObjectName(QStringLiteral("loginButton"));
    _login->setMinimumHeight(50);
    _login->setCursor(Qt::PointingHandCursor);
    const auto& theme = lib_korv_ui::KorvTheme::current();
    _login->setStyleSheet(QStringLiteral("QPushButton{background:%1;color:%2;border:none;border-radius:10px;}"
                                         "QPushButton:focus{border:2px solid %3;}")
                              .arg(theme.primary.name(), theme.onPrimary.name(), theme.focus.name()));
    connect(_login, &QPushButton::clicked, this, &QaivLoginScreen::startLogin);
    col->addWidget(_login);
    // ---- accounts: the password reset and, off the desktop, the registration.
    auto* links = new QHBoxLayout();
    links->setSpacing(4);
    links->addStretch(1);
    const auto linkButton = [page, &theme](const char* name, const char* key) {
        auto* b = new QPushButton(login_detail::label(key), page);
        b->setObjectName(QString::fromLatin1(name));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setFont(lib_korv_ui::korvFont(13));
        b->setStyleSheet(QStringLiteral("QPushButton{border:none;color:%1;padding:6px 8px;background:transparent;}"
                                        "QPushButton:focus{border:1px solid %2;border-radius:6px;}")
                             .arg(theme.onSurfaceVariant.name(), theme.focus.name()));
        return b;
    };
    auto* reset = linkButton("loginPasswordReset", "password_change");
    connect(reset, &QPushButton::clicked, this, [this] { Q_EMIT passwordResetRequested(_email->text().trimmed()); });
    links->addWidget(reset);
    if (!korv::AppSettings::isDesktopPlatform()) {
        auto* signUp = linkButton("loginSignUp", "sign_up");
        connect(signUp, &QPushButton::clicked, this, &QaivLoginScreen::signUpRequested);
        links->addWidget(signUp);
    }
    links->addStretch(1);
    col->addLayout(links);
    col->addStretch(1);
    scroll->setWidget(page);
    outer->addWidget(scroll, 1);

    connect(_email, &QLineEdit::returnPressed, _email, [this] { _email->clearFocus(); });
    connect(_email, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(_password, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(_state, &QaivLoginState::emailNormalized, _email, &QLineEdit::setText);
    connect(_state, &QaivLoginState::clearCredentials, this, [this] {
        if (QWidget* f = QApplication::focusWidget(); f && isAncestorOf(f)) f->clearFocus();
        _email->clear();
        _password->clear();
    });
    connect(_state, &QaivLoginState::changed, this, [this] { refresh(); });
    connect(_state, &QaivLoginState::signedIn, this, &QaivLoginScreen::signedIn);
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this, [this] { refresh(); });

    // The progress of a running sign-in covers the whole screen.
    _processing = new WelcomeUserScreen(true, this);
    _processing->hide();
    refresh();
}

bool QaivLoginScreen::isProcessingShown() const { return _processing->isVisible(); }

void QaivLoginScreen::startLogin() { _state->login(_email->text(), _password->text()); }

void QaivLoginScreen::refresh() {
    const bool busy = _state->isLoggingIn() || KORV_INTERFACE_PROVIDER::instance().isLoginProcess();
    _login->setVisible(QaivLoginState::isLoginButton(_email->text(), _password->text()));
    _login->setFont(lib_korv_ui::korvFont(busy ? 14 : 16, QFont::DemiBold));
    _processing->setGeometry(rect());
    _processing->setVisible(busy);
    if (busy) _processing->raise();
}

bool QaivLoginScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _password && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // Enter signs in; Shift+Enter does nothing.
            if (!(key->modifiers() & Qt::ShiftModifier)) startLogin();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void QaivLoginScreen::keyPressEvent(QKeyEvent* event) {
    // Escape goes back, as the bar's back button does (not after a registration).
    if (event->key() == Qt::Key_Escape && !_fromRegistration && !_state->isLoggingIn()) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QaivLoginScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    _processing->setGeometry(rect());
}

void QaivLoginScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_fromRegistration) {
        QTimer::singleShot(0, _password, [field = QPointer<QLineEdit>(_password)] {
            if (field) field->setFocus();
        });
    }
}
