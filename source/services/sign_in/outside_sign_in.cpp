#include "services/sign_in/outside_sign_in.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QPointer>
#include <QRandomGenerator>
#include <QUrlQuery>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/deep_link_inbox.h"

namespace sign_in {

namespace outside_detail {

PageOpener& opener() {
    static PageOpener o;
    return o;
}

QString base64Url(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString randomText(int bytes) {
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return base64Url(raw);
}

constexpr auto kExchangeWait = std::chrono::seconds(20);

}  // namespace outside_detail

void setPageOpener(PageOpener opener) { outside_detail::opener() = std::move(opener); }

QUrl pagesBase() {
    const QString configured = korv::AppSettings::instance().text(korv::AppSettings::kSignInPagesBase);
    if (!configured.isEmpty()) return QUrl(configured.endsWith(QLatin1Char('/')) ? configured : configured + QLatin1Char('/'));
    QUrl url = korv::rest::routeUrl(QString());
    url.setPath(QStringLiteral("/"));
    return url;
}

QCoro::Task<OutsideAnswer> runOutsidePage(QObject* context, QString pagePath, QString answerName, QString exchangePath,
                                          QList<QPair<QString, QString>> extraQuery, korv::Micros limit) {
    using namespace outside_detail;
    const QPointer<QObject> guard(context);
    const QString state = randomText(16);
    const QString verifier = randomText(32);
    const QString challenge = base64Url(QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256));
    const QString answerLink = DeepLinkInbox::scheme() + QStringLiteral("://signin/") + answerName;

    QUrl page = pagesBase().resolved(QUrl(pagePath));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("response_type"), QStringLiteral("code"));
    query.addQueryItem(QStringLiteral("state"), state);
    query.addQueryItem(QStringLiteral("code_challenge"), challenge);
    query.addQueryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
    query.addQueryItem(QStringLiteral("redirect_uri"), answerLink);
    for (const auto& [k, v] : extraQuery) query.addQueryItem(k, v);
    page.setQuery(query);

    auto arrived = korv::Completer<QUrl>::create();
    auto* listener = new QObject(context);
    QObject::connect(&DeepLinkInbox::instance(), &DeepLinkInbox::linkArrived, listener, [=](const QUrl& link) {
        if (link.host() != QLatin1String("signin") || link.path() != QLatin1Char('/') + answerName) return;
        if (QUrlQuery(link).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded) != state) {
            qaivDebugSOCIAL_LOGIN(QStringLiteral("다른 시도의 응답 링크 무시: ") + DeepLinkInbox::describe(link));
            return;
        }
        arrived->complete(link);
    });
    // On the process clock, so that a test can pass the limit.
    korv::Clock::instance().schedule(limit, listener, [arrived] { arrived->complete(QUrl()); });

    const PageOpener open = opener() ? opener() : [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    qaivDebugSOCIAL_LOGIN(QStringLiteral("외부 페이지 열기: ") + page.path());
    if (!open(page)) {
        delete listener;
        co_return OutsideAnswer{OutsideOutcome::failed, korv::Json(), QStringLiteral("browser not opened")};
    }
    const QUrl link = co_await arrived->wait(context);
    delete listener;
    qaivDebugSOCIAL_LOGIN(QStringLiteral("외부 페이지 응답: ") + (link.isEmpty() ? QStringLiteral("none") : DeepLinkInbox::describe(link)));
    if (link.isEmpty()) co_return OutsideAnswer{OutsideOutcome::timedOut, korv::Json(), QStringLiteral("no answer")};

    const QUrlQuery answer(link);
    const QString error = answer.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    if (!error.isEmpty()) {
        const bool cancelled = error == QLatin1String("cancelled") || error == QLatin1String("access_denied");
        co_return OutsideAnswer{cancelled ? OutsideOutcome::cancelled : OutsideOutcome::refused, korv::Json(),
                                error.left(64)};
    }
    const QString code = answer.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (code.isEmpty()) co_return OutsideAnswer{OutsideOutcome::refused, korv::Json(), QStringLiteral("no code")};

    const korv::Json body{{"code", code.toStdString()},
                          {"code_verifier", verifier.toStdString()},
                          {"state", state.toStdString()}};
    auto exchanged = co_await HttpHelper::create()->postBareJson(pagesBase().resolved(QUrl(exchangePath)), body,
                                                                  kExchangeWait);
    if (!guard) co_return OutsideAnswer{};
    qaivDebugSOCIAL_LOGIN(QStringLiteral("외부 페이지 코드 교환: ") + exchanged.status.text());
    if (!exchanged.ok() || !exchanged.value.is_object()) {
        co_return OutsideAnswer{exchanged.status.outcome() == korv::rest::Outcome::refused ? OutsideOutcome::refused
                                                                                            : OutsideOutcome::failed,
                                korv::Json(), exchanged.status.text()};
    }
    co_return OutsideAnswer{OutsideOutcome::answered, exchanged.value, QString()};
}

// The arguments are made apart: g++ 12 miscompiles some temporaries inside an await expression.
QCoro::Task<OutsideAnswer> providerSignIn(QObject* context, QString provider) {
    const QString page = QStringLiteral("oauth/") + provider + QStringLiteral("/authorize");
    const QString exchange = QStringLiteral("oauth/") + provider + QStringLiteral("/token");
    QList<QPair<QString, QString>> noQuery;
    co_return co_await runOutsidePage(context, page, provider, exchange, noQuery, kProviderWait);
}

QCoro::Task<OutsideAnswer> verifyIdentity(QObject* context, bool guardian) {
    const QString page = QStringLiteral("kyc/start");
    const QString name = QStringLiteral("kyc");
    const QString exchange = QStringLiteral("kyc/result");
    QList<QPair<QString, QString>> query;
    query.append(qMakePair(QStringLiteral("mode"), guardian ? QStringLiteral("guardian") : QStringLiteral("identity")));
    co_return co_await runOutsidePage(context, page, name, exchange, query, kProviderWait);
}

}  // namespace sign_in
