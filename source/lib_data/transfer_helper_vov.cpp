#include "lib_data/transfer_helper_vov.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/http_client.h"
#include "platform/net_errors.h"

using namespace korv;

namespace transfer_helper {

namespace {

constexpr Micros kRetryPause = std::chrono::seconds(30);
constexpr Micros kMainPageLimit = std::chrono::seconds(15);

struct Sessions {
    QHash<QString, QString> cookies;
    QHash<QString, TimePoint> retryAfter;
    QHash<QString, std::shared_ptr<Completer<Unit>>> inFlight;
};

Sessions& sessions() {
    static Sessions s;
    return s;
}

QStringList suffixes() {
    QStringList out;
    for (const QString& s : AppSettings::instance().list(AppSettings::kSchoolHomepageDomains)) {
        const QString t = s.trimmed().toLower();
        if (!t.isEmpty()) out.append(t.startsWith(QLatin1Char('.')) ? t.mid(1) : t);
    }
    return out;
}

QString hostOf(const QString& url) { return QUrl(url, QUrl::TolerantMode).host(); }

bool hostInFamily(const QString& host) {
    const QString h = host.toLower();
    if (h.isEmpty()) return false;
    for (const QString& suffix : suffixes()) {
        if (h.endsWith(QLatin1Char('.') + suffix)) return true;
    }
    return false;
}

// "name=value" of each cookie the answer set, joined by "; ".
QString cookieHeaderOf(const http::Headers& headers) {
    QStringList pairs;
    for (const auto& [name, value] : headers.list()) {
        if (name.toLower() != "set-cookie") continue;
        for (const QByteArray& line : value.split('\n')) {
            const QByteArray pair = line.split(';').first().trimmed();
            if (pair.contains('=')) pairs.append(QString::fromLatin1(pair));
        }
    }
    return pairs.join(QStringLiteral("; "));
}

QCoro::Task<http::Headers> mainPageHeaders(std::shared_ptr<http::HttpClient> client, QUrl url) {
    auto request = http::makeRequest("GET", url);
    request->headers.set("user-agent", kVovUserAgent.toUtf8());
    auto response = co_await client->send(request);
    co_await readAllBytes(response->stream);
    http::Headers headers = response->headers;
    co_return headers;
}

}  // namespace

bool _isVovHost(const QString& url) { return hostInFamily(hostOf(url)); }

bool _isVovBoardCntsFileDown(const QString& url) {
    QStringList escaped;
    for (const QString& s : suffixes()) escaped.append(QRegularExpression::escape(s));
    if (escaped.isEmpty()) return false;
    // No port, except the sites' own HTTPS port when it is configured to another than 443.
    const int port = AppSettings::instance().integer(AppSettings::kSchoolHomepagePort);
    const QString portPart = port > 0 && port != 443 ? QStringLiteral("(:") + QString::number(port) + QStringLiteral(")?") : QString();
    const QRegularExpression pattern(QStringLiteral("^https?://[a-z0-9-]+\\.(") + escaped.join(QLatin1Char('|')) +
                                         QStringLiteral(")") + portPart + QStringLiteral("/boardCnts/fileDown\\.do"),
                                     QRegularExpression::CaseInsensitiveOption);
    return pattern.match(url).hasMatch();
}

QCoro::Task<void> ensureVovSession(QString url) {
    const QString host = hostOf(url).toLower();
    if (host.isEmpty() || !hostInFamily(host)) co_return;
    auto& s = sessions();
    if (s.cookies.contains(host)) co_return;
    if (auto it = s.retryAfter.find(host); it != s.retryAfter.end() && nowMicros() < *it) co_return;
    if (auto running = s.inFlight.value(host)) {
        co_await running->wait();
        co_return;
    }
    auto mine = Completer<Unit>::create();
    s.inFlight.insert(host, mine);
    std::exception_ptr failure;
    try {
        co_await _fetchVovSession(host);
    } catch (...) {
        failure = std::current_exception();
    }
    if (sessions().inFlight.value(host) == mine) sessions().inFlight.remove(host);
    if (failure) {
        mine->fail(failure);
        std::rethrow_exception(failure);
    }
    mine->complete(Unit{});
}

QCoro::Task<void> _fetchVovSession(QString host) {
    http::HttpClientSettings settings;
    settings.connectionTimeout = kMainPageLimit;
    auto client = http::HttpClient::create(settings);
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host);
    const int port = AppSettings::instance().integer(AppSettings::kSchoolHomepagePort);
    if (port > 0 && port != 443) url.setPort(port);
    url.setPath(QStringLiteral("/main.do"));

    auto answer = startDetached(mainPageHeaders(client, url));
    auto bounded = Completer<http::Headers>::create();
    answer->onComplete([bounded](const Completer<http::Headers>::Result& r) {
        if (r.index() == 1) {
            bounded->complete(std::get<1>(r));
        } else {
            bounded->fail(std::get<2>(r));
        }
    });
    const TimerId timer = Clock::instance().schedule(kMainPageLimit, nullptr, [bounded] {
        bounded->fail(std::make_exception_ptr(TimeoutException(QStringLiteral("main.do"), kMainPageLimit)));
    });
    auto& s = sessions();
    try {
        const http::Headers headers = co_await bounded->wait();
        Clock::instance().cancel(timer);
        const QString cookie = cookieHeaderOf(headers);
        if (!cookie.isEmpty()) {
            s.cookies.insert(host, cookie);
            s.retryAfter.remove(host);
        } else {
            s.retryAfter.insert(host, nowMicros() + kRetryPause);
            qaivDebugTRANSFER(QStringLiteral("[VovClassic] main.do Set-Cookie 없음 — 30s 재시도 억제"));
        }
    } catch (...) {
        Clock::instance().cancel(timer);
        s.retryAfter.insert(host, nowMicros() + kRetryPause);
        qaivDebugTRANSFER(QStringLiteral("[VovClassic] main.do 세션 확보 실패: ") + errorText(std::current_exception()));
    }
    client->close();
}

void invalidateVovSession(const QString& url) {
    const QString host = hostOf(url).toLower();
    if (host.isEmpty()) return;
    sessions().cookies.remove(host);
    sessions().retryAfter.remove(host);
}

std::optional<QMap<QString, QString>> vovRequestHeaders(const QString& url) {
    const QString host = hostOf(url).toLower();
    if (!hostInFamily(host)) return std::nullopt;
    QMap<QString, QString> headers{{QStringLiteral("User-Agent"), kVovUserAgent}};
    if (auto it = sessions().cookies.find(host); it != sessions().cookies.end()) {
        headers.insert(QStringLiteral("Cookie"), *it);
    }
    return headers;
}

QCoro::Task<QMap<QString, QString>> _resolveVovFileDownHeaders(QString url) {
    co_await ensureVovSession(url);
    if (auto headers = vovRequestHeaders(url)) co_return *headers;
    co_return QMap<QString, QString>{{QStringLiteral("User-Agent"), kVovUserAgent}};
}

bool _isVovAlertResponse(const http::Headers& headers, const QByteArray& body) {
    if (!headers.valueOr("content-type").toLower().contains("text/html")) return false;
    if (body.isEmpty() || body.size() >= 2000) return false;
    // Malformed sequences become U+FFFD; the markers are plain ASCII or Hangul.
    const QString text = QString::fromUtf8(body);
    return text.contains(QStringLiteral("잘못된 접근")) || text.contains(QLatin1String("alert("));
}

void resetVovSessionsForTesting() { sessions() = Sessions(); }

}  // namespace transfer_helper
