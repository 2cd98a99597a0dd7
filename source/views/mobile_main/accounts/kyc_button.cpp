#include "views/mobile_main/accounts/kyc_button.h"

#include <QLabel>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "platform/async.h"
#include "services/sign_in/outside_sign_in.h"
#include "views/mobile_main/accounts/email_code_rules.h"

namespace kyc_detail {

QCoro::Task<void> runVerification(QPointer<KycButton> button, QObject* attempt, bool guardian) {
    const sign_in::OutsideAnswer answer = co_await sign_in::verifyIdentity(attempt, guardian);
    if (!button) co_return;
    if (answer.outcome == sign_in::OutsideOutcome::answered) {
        Q_EMIT button->result(answer.answer);
        co_return;
    }
    qaivDebugPrint(QStringLiteral("[KYC] 본인인증 실패: ") + answer.error);
    const char* key = answer.outcome == sign_in::OutsideOutcome::cancelled ? "kyc_cancelled" : "kyc_request_failed";
    co_await lib_korv_ui::showKorvAdaptiveAlert(button, QString(), QString(), QString::fromLatin1(key));
}

constexpr auto kBindWait = std::chrono::seconds(10);

}  // namespace kyc_detail

KycButton::KycButton(bool guardian, const QString& text, QWidget* parent)
    : QPushButton(text, parent), _guardian(guardian), _text(text) {
    setObjectName(guardian ? QStringLiteral("kycGuardianButton") : QStringLiteral("kycButton"));
    setMinimumHeight(44);
    setCursor(Qt::PointingHandCursor);
    setFont(lib_korv_ui::korvFont(15, QFont::DemiBold));
    const auto& theme = lib_korv_ui::KorvTheme::current();
    setStyleSheet(QStringLiteral("QPushButton{border:1px solid %1;border-radius:10px;color:%1;background:transparent;padding:0 12px;}"
                                 "QPushButton:focus{border:2px solid %2;}")
                      .arg(theme.primary.name(), theme.focus.name()));
    connect(this, &QPushButton::clicked, this, [this] {
        if (_attempt) {
            // The user gave up waiting for the page: its answer is no longer taken.
            delete _attempt;
            finish();
            return;
        }
        start();
    });
}

void KycButton::start() {
    _attempt = new QObject(this);
    setText(email_code::label("cancel"));
    auto* attempt = _attempt.data();
    korv::runDetached(
        [](QPointer<KycButton> self, QObject* a, bool guardian) -> QCoro::Task<void> {
            co_await kyc_detail::runVerification(self, a, guardian);
            if (self && self->_attempt == a) {
                delete a;
                self->finish();
            }
        }(QPointer<KycButton>(this), attempt, _guardian),
        "KycButton");
}

void KycButton::finish() {
    _attempt = nullptr;
    setText(_text);
}

// ---------------------------------------------------------------- certification page

KorvIdentityCertification::KorvIdentityCertification(User user, QWidget* parent) : QDialog(parent), _user(std::move(user)) {
    setObjectName(QStringLiteral("KorvIdentityCertification"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(360, 420);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 24);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.onCloseEvent = [this] { reject(); };
    column->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::setting,
                                                         email_code::label("kyc_certification_title"), options, this));
    auto* body = new QVBoxLayout();
    body->setContentsMargins(28, 16, 28, 0);
    body->setSpacing(14);
    auto* text = email_code::makeLine(this, "kycCertificationText", 14);
    text->setText(email_code::label("kyc_certification_desc"));
    body->addWidget(text);
    _button = new KycButton(false, email_code::label("kyc_start"), this);
    body->addWidget(_button);
    _status = email_code::makeLine(this, "kycCertificationStatus", 12);
    _status->hide();
    body->addWidget(_status);
    body->addStretch(1);
    column->addLayout(body, 1);
    connect(_button, &KycButton::result, this, &KorvIdentityCertification::onVerified);
}

void KorvIdentityCertification::onVerified(const korv::Json& map) {
    if (email_code::boolOf(map, "ok") != true) {
        email_code::setLine(_status, email_code::label("kyc_identity_failed"), lib_korv_ui::KorvTheme::current().error);
        return;
    }
    const int record = email_code::intOf(map, "pk").value_or(-1);
    korv::runDetached(
        [](QPointer<KorvIdentityCertification> self, int pk, QString code, korv::Json answer) -> QCoro::Task<void> {
            const bool bound = co_await bindVerificationRecord(pk, code);
            qaivDebugPrint(QStringLiteral("[KYC] 인증 기록 연결 ") + (bound ? QStringLiteral("완료") : QStringLiteral("실패")));
            if (!self) co_return;
            if (!bound) {
                email_code::setLine(self->_status, email_code::label("kyc_bind_failed"),
                                    lib_korv_ui::KorvTheme::current().error);
                co_return;
            }
            answer["userCode"] = code.toStdString();
            self->_result = answer;
            self->accept();
        }(QPointer<KorvIdentityCertification>(this), record, _user.userCode, map),
        "KorvIdentityCertification");
}

QCoro::Task<bool> bindVerificationRecord(int recordId, QString userCode) {
    if (recordId <= 0 || userCode.isEmpty() || userCode == QLatin1String("0")) co_return false;
    const korv::Json body{{"userid", recordId}, {"usercode", userCode.toStdString()}};
    auto answer = co_await HttpHelper::create()->postBareJson(korv::rest::routeUrl(QStringLiteral("kyc/setusercode")),
                                                              body, kyc_detail::kBindWait);
    if (!answer.ok()) {
        qaivDebugPrint(QStringLiteral("[KYC] setusercode 실패: ") + answer.status.text());
        co_return false;
    }
    co_return email_code::boolOf(answer.value, "ok") == true;
}
