#pragma once
// Web helpers: completing link texts into URLs, fetching outside pages with
// several request strategies at once, decoding their text, and the link
// previews of chat messages (the link-preview map stored in a message's
// "linkdatas").
#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"
#include "common/web_request.h"

namespace lib_korv_data_web {

using HttpResponse = korv::WebResponse;

// ---- URLs ------------------------------------------------------------------

// Completes what a user or a page wrote into a URL. A null or empty text gives "".
QString formatURL(const QString& text, const std::optional<QString>& baseUrl = std::nullopt);
// Absolute http or https URI.
bool isValidUrl(const QString& text);
// Begins with "http://" or "https://" (case-sensitive; nothing parsed).
bool isCompletedUrl(const QString& text);
// Scheme, "://" and host; "" when the text does not parse.
QString extractMainHomepage(const QString& url);

// ---- Text decoding ---------------------------------------------------------

// Lower-case charset name: from the content-type header, else a meta tag in the
// first 1024 bytes, else the UI locale's legacy default.
QString getCharset(const HttpResponse& response);
QCoro::Task<QString> decodeBody(QByteArray body, QString charset);
// The decoding itself, without logging; *failed is set when the charset's
// decoder was unavailable and UTF-8 was used instead.
QString decodeBodyText(const QByteArray& body, const QString& charset, bool* failed = nullptr);

// ---- Fetching --------------------------------------------------------------

struct RequestStrategy {
    korv::WebHeaderList headers;

    // Desktop browser with client hints, older desktop browser, search
    // crawler, social link crawler, minimal.
    static QList<RequestStrategy> getStrategies();
};

// Settles the answers of parallel requests: the first 200 wins at once;
// otherwise, after the last answer, the best other one (redirect, then client
// error, then server error; the earlier one on a tie), or none.
class StrategyRace {
public:
    explicit StrategyRace(int awaited) : _awaited(awaited) {}
    // Takes one answer (none: failed); true when it settled the race.
    bool offer(std::optional<HttpResponse> answer);
    bool settled() const { return _settled; }
    const std::optional<HttpResponse>& result() const { return _result; }

private:
    int _awaited;
    int _count = 0;
    bool _settled = false;
    std::optional<HttpResponse> _best;
    std::optional<HttpResponse> _result;
};

class ParallelHttpFetcher {
public:
    static constexpr std::chrono::seconds kRequestLimit{5};
    // A preview reads the page's head, so a page stops here and keeps what came.
    static constexpr qint64 kPreviewBodyCap = 4LL * 1024 * 1024;

    // The page fetched with every strategy at once. An https URL is never
    // retried over plain http.
    static QCoro::Task<std::optional<HttpResponse>> fetchWithStrategies(QString url);
    // One GET with exactly these headers, within kRequestLimit and up to
    // kPreviewBodyCap body bytes; none on any failure.
    static QCoro::Task<std::optional<HttpResponse>> _tryRequest(QString url,
                                                                korv::WebHeaderList headers);
    // 0 for 200, 1 redirect, 2 client error, 3 server error, 99 anything else.
    static int _priority(std::optional<int> status);
};

// ---- Link previews ---------------------------------------------------------

struct ScrapedData {
    QString title;
    QString description;
    QString thumbimage;
    QString url;
    QString homepage;
    QStringList mimetype;
    std::optional<korv::Json> image;
    bool isFileLink = false;

    // The link-preview map: title, description, mimetype, url, homepage,
    // thumbimage, image, in this order.
    korv::Json toJson() const;
    static QString _emptyDescriptionPlaceholder();
};

class HtmlDataExtractor {
public:
    // Decodes the body and reads its Open Graph, Twitter-card and HTML
    // metadata; the parse runs off the event loop.
    static QCoro::Task<ScrapedData> extractFromResponse(HttpResponse response, QString url);
    // The metadata of decoded HTML (synchronous core of the above).
    static ScrapedData extractFromHtml(const QString& html, const QString& url);
};

class MimeTypeHandler {
public:
    static QStringList extractMimeType(const HttpResponse& response, const QString& url);
    static QString extractFilenameHint(const HttpResponse& response, const QString& url);
    static void applyMimeTypeLogic(ScrapedData& data, const QString& filenameHint);

private:
    static void _handleApplicationType(ScrapedData& data, const QString& subtype,
                                       const QString& filenameHint);
};

inline constexpr std::chrono::seconds kPreviewImageLimit{3};

// The link-preview map of one URL, or none. Never throws.
QCoro::Task<std::optional<korv::Json>> scrapeOGTags(QString url);
// The maps of the URLs that could be previewed, in input order. Never throws.
QCoro::Task<QList<korv::Json>> setlinkData(QStringList urls);
// The links of a message text to preview (at most 2; none for long texts or
// on a LOW line).
QStringList extractPreviewURLs(const QString& text);
// The page's readable text as the server extracts it, or none.
QCoro::Task<std::optional<QString>> extractReadableSummary(QString url);

}  // namespace lib_korv_data_web
