#pragma once
// Handlers for well-known sites, asked before a link's page is scraped: a
// handler may move a link to the host whose page carries the best metadata
// (mobile to desktop) and may build the preview itself from the site's oEmbed
// endpoint. A handler that builds nothing leaves the page scrape to run.
#include <memory>
#include <optional>
#include <vector>

#include <qcoro/qcorotask.h>
#include <QString>

#include "common/korv_json.h"

class QUrl;

namespace well_known_link_handlers {

class WellKnownLinkHandler {
public:
    virtual ~WellKnownLinkHandler() = default;
    virtual QString name() const = 0;  // for the logs
    virtual bool canHandle(const QUrl& uri) const = 0;
    virtual QString normalize(const QString& url) const { return url; }
    // A link-preview map, or none to leave the page scrape to run. May throw
    // on a malformed oEmbed answer, which counts as none.
    virtual QCoro::Task<std::optional<korv::Json>> scrape(QString url) const;
};

// The 21 handlers in the order that decides between them.
const std::vector<std::unique_ptr<WellKnownLinkHandler>>& _kHandlers();
// The first handler that claims the URL's host; none for unparsable URLs.
const WellKnownLinkHandler* findWellKnownHandler(const QString& url);

// The URL with its host replaced when it equals `from` (in lower case).
QString _swapHost(const QString& url, const QString& from, const QString& to);
// One GET of an oEmbed endpoint (5 s); the JSON object, or none.
QCoro::Task<std::optional<korv::Json>> _fetchOembedJson(QString endpoint);
korv::Json _buildResult(const QString& title, const QString& description, const QString& homepage,
                        const QString& thumbnail, const QString& url);
std::optional<QString> _extractVideoId(const QUrl& url);

// Where each site's oEmbed endpoint is reached: scheme, host and optional
// port. The previews keep the sites' own homepages; only the requests move
// (tests point them at a local server).
struct OembedOrigins {
    QString youtube = QStringLiteral("https://www.youtube.com");
    QString vimeo = QStringLiteral("https://vimeo.com");
    QString tiktok = QStringLiteral("https://www.tiktok.com");
    QString spotify = QStringLiteral("https://open.spotify.com");
    QString soundcloud = QStringLiteral("https://soundcloud.com");
};
const OembedOrigins& oembedOrigins();
void setOembedOrigins(const OembedOrigins& origins);

// Host count of the good-Open-Graph set (for tests).
int simpleOgHostCount();

}  // namespace well_known_link_handlers
