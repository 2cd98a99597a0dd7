// URL forms, charset detection and decoding, and the parallel page fetcher.
#include <memory>

#include <qcoro/qcorosignal.h>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include "common/await_within.h"
#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"
#include "lib_data/localization/korv_localization.h"

namespace lib_korv_data_web {

// ---- URLs ------------------------------------------------------------------

QString formatURL(const QString& text, const std::optional<QString>& baseUrl) {
    if (text.isEmpty()) return QStringLiteral("");
    if (text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://")))
        return text;
    if (text.startsWith(QLatin1String("www."))) return QStringLiteral("https://") + text;
    if (baseUrl) return QUrl(*baseUrl).resolved(QUrl(text)).toString(QUrl::FullyEncoded);
    const QString hostPart = text.section(QLatin1Char('/'), 0, 0);
    if (hostPart.split(QLatin1Char('.')).size() < 3) return QStringLiteral("https://www.") + text;
    return QStringLiteral("https://") + text;
}

bool isValidUrl(const QString& text) {
    const QUrl url(text);
    if (!url.isValid() || url.isRelative()) return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool isCompletedUrl(const QString& text) {
    return text.startsWith(QLatin1String("http://")) || text.startsWith(QLatin1String("https://"));
}

QString extractMainHomepage(const QString& url) {
    const QUrl parsed(url);
    if (!parsed.isValid()) return QStringLiteral("");
    return parsed.scheme() + QStringLiteral("://") + parsed.host();
}

// ---- Text decoding ---------------------------------------------------------

namespace {

std::optional<QString> charsetFromMarkup(const QByteArray& body) {
    // One character per byte: the declaration is ASCII whatever the charset.
    const QString head = QString::fromLatin1(body.left(1024));
    struct Pattern {
        const char* regex;
        const char* logPrefix;
    };
    static const Pattern patterns[] = {
        {R"(<meta[^>]*charset=["']?\s*([^"'>\s]+))", "Charset from meta tag: "},
        {R"(<meta[^>]+content=["']?[^"'>]*charset=([^"'>\s]+))", "Charset from http-equiv: "},
        {R"(<meta\s+content=["']text/html;\s*charset=([^"'>\s]+)["']?\s+http-equiv=["']?content-type)",
         "Charset from http-equiv (reversed): "},
    };
    static const QList<QRegularExpression> compiled = [] {
        QList<QRegularExpression> out;
        for (const Pattern& p : patterns) {
            out.append(QRegularExpression(QString::fromLatin1(p.regex),
                                          QRegularExpression::CaseInsensitiveOption));
        }
        return out;
    }();
    for (qsizetype i = 0; i < compiled.size(); ++i) {
        const auto m = compiled[i].match(head);
        if (!m.hasMatch()) continue;
        const QString name = m.captured(1).toLower().trimmed();
        if (name.isEmpty()) continue;
        qaivDebugWEB(QString::fromLatin1(patterns[i].logPrefix) + name);
        return name;
    }
    return std::nullopt;
}

QString utf8Lenient(const QByteArray& body) {
    QStringDecoder decoder(QStringConverter::Utf8);
    return decoder(body);
}

bool isKoreanLegacyCharset(const QString& name) {
    // Qt decodes the extended CP949 syllables only under "windows-949".
    static const QStringList names{
        QStringLiteral("euc-kr"),        QStringLiteral("cp949"),
        QStringLiteral("ms949"),         QStringLiteral("ks_c_5601-1987"),
        QStringLiteral("x-windows-949"), QStringLiteral("windows-949")};
    return names.contains(name);
}

}  // namespace

QString getCharset(const HttpResponse& response) {
    static const QRegularExpression headerCharset(QStringLiteral("charset=([^;,\\s]+)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (response.hasHeader("content-type")) {
        const auto m = headerCharset.match(QString::fromLatin1(response.header("content-type")));
        const QString name = m.hasMatch() ? m.captured(1).toLower().trimmed() : QString();
        if (!name.isEmpty()) {
            qaivDebugWEB(QStringLiteral("Charset from HTTP header: ") + name);
            return name;
        }
    }
    if (auto name = charsetFromMarkup(response.body)) return *name;

    const std::optional<korv_localization::LocaleValue> locale = korv_localization::cachedLocale();
    if (!locale) {
        qaivDebugWEB(QStringLiteral("Using fallback: utf-8"));
        return QStringLiteral("utf-8");
    }
    // A forced language carries no country and so never names a legacy charset.
    QString key = locale->languageCode.toLower();
    if (!locale->countryCode.isEmpty()) key += QLatin1Char('_') + locale->countryCode.toLower();
    if (key == QLatin1String("ko_kr")) {
        qaivDebugWEB(QStringLiteral("Using locale default: euc-kr"));
        return QStringLiteral("euc-kr");
    }
    if (key == QLatin1String("ja_jp")) return QStringLiteral("shift_jis");
    if (key == QLatin1String("zh_cn")) return QStringLiteral("gb2312");
    if (key == QLatin1String("zh_tw")) return QStringLiteral("big5");
    return QStringLiteral("utf-8");
}

QString decodeBodyText(const QByteArray& body, const QString& charset, bool* failed) {
    if (failed) *failed = false;
    const QString name = charset.toLower();
    if (isKoreanLegacyCharset(name)) {
        QStringDecoder decoder("windows-949");
        if (decoder.isValid()) return decoder(body);
        if (failed) *failed = true;
        return utf8Lenient(body);
    }
    if (name.startsWith(QLatin1String("iso-8859-")) || name == QLatin1String("latin1")) {
        return QString::fromLatin1(body);
    }
    // Everything else, Shift-JIS, GB2312 and Big5 included, is read as UTF-8.
    return utf8Lenient(body);
}

QCoro::Task<QString> decodeBody(QByteArray body, QString charset) {
    bool failed = false;
    QString text = decodeBodyText(body, charset, &failed);
    if (failed) {
        qaivDebugWEB(QStringLiteral("Decode error with ") + charset +
                     QStringLiteral(": no decoder, falling back to UTF-8"));
    }
    co_return text;
}

// ---- Fetching --------------------------------------------------------------

QList<RequestStrategy> RequestStrategy::getStrategies() {
    const QByteArray accept =
        "text/html,application/xhtml+xml,application/xml;q=0.9,image/avif,image/webp,image/apng,*/"
        "*;q=0.8,"
        "application/signed-exchange;v=b3;q=0.7";
    const QByteArray acceptLanguage =
        "ko-KR,ko;q=0.9,en-US;q=0.8,en;q=0.7,fr;q=0.6,de;q=0.5,es;q=0.4";
    const QByteArray chrome124 =
        "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/124.0.0.0 Safari/537.36";
    const korv::WebHeaderList olderBrowserTail{
        {"Accept-Language", acceptLanguage},
        {"Accept-Encoding", "gzip, deflate, br"},
        {"Accept", accept},
        {"Connection", "keep-alive"},
        {"DNT", "1"},
        {"Referer", "https://www.google.com/"},
    };
    RequestStrategy browser{{
        {"Accept", accept},
        {"Accept-Encoding", "gzip, deflate, br, zstd"},
        {"Accept-Language", acceptLanguage},
        {"Cache-Control", "max-age=0"},
        {"Sec-Ch-Ua", R"("Chromium";v="124", "Google Chrome";v="124", "Not-A.Brand";v="99")"},
        {"Sec-Ch-Ua-Mobile", "?0"},
        {"Sec-Ch-Ua-Platform", R"("macOS")"},
        {"Sec-Fetch-Dest", "document"},
        {"Sec-Fetch-Mode", "navigate"},
        {"Sec-Fetch-Site", "none"},
        {"Sec-Fetch-User", "?1"},
        {"Upgrade-Insecure-Requests", "1"},
        {"User-Agent", chrome124},
    }};
    RequestStrategy olderBrowser{
        korv::WebHeaderList{
            {"User-Agent",
             "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
             "Chrome/91.0.4472.124 Safari/537.36"}} +
        olderBrowserTail};
    RequestStrategy searchCrawler{
        korv::WebHeaderList{
            {"User-Agent",
             "Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"}} +
        olderBrowserTail};
    RequestStrategy linkCrawler{{
        {"User-Agent", "facebookexternalhit/1.1 (+http://www.facebook.com/externalhit_uatext.php)"},
        {"Accept", "text/html,application/xhtml+xml,*/*;q=0.8"},
        {"Accept-Language", acceptLanguage},
    }};
    RequestStrategy minimal{{{"User-Agent", "Mozilla/5.0"}}};
    return {browser, olderBrowser, searchCrawler, linkCrawler, minimal};
}

int ParallelHttpFetcher::_priority(std::optional<int> status) {
    if (!status) return 99;
    const int s = *status;
    if (s == 200) return 0;
    if (s >= 300 && s <= 399) return 1;
    if (s >= 400 && s <= 499) return 2;
    if (s >= 500) return 3;
    return 99;
}

bool StrategyRace::offer(std::optional<HttpResponse> answer) {
    if (!_settled && answer && answer->statusCode == 200) {
        _settled = true;
        _result = std::move(answer);
        return true;
    }
    if (answer) {
        const int rank = ParallelHttpFetcher::_priority(answer->statusCode);
        const int bestRank = ParallelHttpFetcher::_priority(
            _best ? std::optional<int>(_best->statusCode) : std::nullopt);
        if (rank < bestRank) _best = std::move(answer);
    }
    ++_count;
    if (_count == _awaited && !_settled) {
        _settled = true;
        _result = _best;
        return true;
    }
    return false;
}

QCoro::Task<std::optional<HttpResponse>> ParallelHttpFetcher::_tryRequest(
    QString url, korv::WebHeaderList headers) {
    korv::WebRequest request;
    request.url = QUrl(url);
    request.headers = std::move(headers);
    request.timeout = kRequestLimit;
    request.bodyCap = kPreviewBodyCap;
    try {
        co_return co_await korv::sendWebRequest(std::move(request));
    } catch (const std::exception& e) {
        qaivDebugWEB(QStringLiteral("요청 실패: ") + url + QStringLiteral(" — ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

namespace {

struct FetchState {
    explicit FetchState(int awaited) : race(awaited) {}
    StrategyRace race;
    korv::WakeSignal wake;
};

QCoro::Task<void> runStrategy(QString url, korv::WebHeaderList headers,
                              std::shared_ptr<FetchState> state) {
    std::optional<HttpResponse> answer =
        co_await ParallelHttpFetcher::_tryRequest(url, std::move(headers));
    if (state->race.offer(std::move(answer))) Q_EMIT state->wake.fired();
}

}  // namespace

QCoro::Task<std::optional<HttpResponse>> ParallelHttpFetcher::fetchWithStrategies(QString url) {
    const QList<RequestStrategy> strategies = RequestStrategy::getStrategies();
    auto state = std::make_shared<FetchState>(static_cast<int>(strategies.size()));
    // Slower strategies keep running after a 200; their answers are dropped.
    for (const RequestStrategy& strategy : strategies) runStrategy(url, strategy.headers, state);
    if (!state->race.settled()) co_await qCoro(&state->wake, &korv::WakeSignal::fired);
    std::optional<HttpResponse> result = state->race.result();
    if (result && result->statusCode == 200) qaivDebugWEB(QStringLiteral("✅ Got 200 OK"));
    co_return result;
}

}  // namespace lib_korv_data_web
