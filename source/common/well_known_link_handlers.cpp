#include "common/well_known_link_handlers.h"

#include <stdexcept>
#include <utility>

#include <QSet>
#include <QUrl>
#include <QUrlQuery>

#include "common/web_request.h"

namespace well_known_link_handlers {

QCoro::Task<std::optional<korv::Json>> WellKnownLinkHandler::scrape(QString) const {
    co_return std::nullopt;
}

namespace {

OembedOrigins& originsSlot() {
    static OembedOrigins origins;
    return origins;
}

std::string utf8(const QString& s) {
    return s.toStdString();
}

// Query-component encoding: spaces as "+", everything but unreserved escaped.
QString encodeQueryComponent(const QString& text) {
    return QString::fromLatin1(QUrl::toPercentEncoding(text))
        .replace(QLatin1String("%20"), QLatin1String("+"));
}

// Missing (absent or null) gives none; a member of another type is an error.
std::optional<QString> textMember(const std::optional<korv::Json>& object, const char* key) {
    if (!object) return std::nullopt;
    const auto it = object->find(key);
    if (it == object->end() || it->is_null()) return std::nullopt;
    if (!it->is_string())
        throw std::runtime_error(std::string("oEmbed member \"") + key + "\" is not text");
    return QString::fromStdString(it->get<std::string>());
}

// Decoded path segments: none for an empty or root path.
QStringList pathSegments(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == QLatin1String("/")) return {};
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    QStringList segments = path.split(QLatin1Char('/'));
    for (QString& s : segments) s = QUrl::fromPercentEncoding(s.toUtf8());
    return segments;
}

QUrl endpointUrl(const QString& origin, const QString& pathAndQuery) {
    return QUrl(origin + pathAndQuery, QUrl::StrictMode);
}

// Claims fixed hosts (and optionally every host under a domain) and moves
// mobile hosts to desktop ones; the page scrape does the rest.
class HostHandler : public WellKnownLinkHandler {
public:
    HostHandler(QString name, QSet<QString> hosts, QList<std::pair<QString, QString>> swaps = {},
                QString suffix = QString())
        : _name(std::move(name)),
          _hosts(std::move(hosts)),
          _swaps(std::move(swaps)),
          _suffix(std::move(suffix)) {}

    QString name() const override { return _name; }
    bool canHandle(const QUrl& uri) const override {
        const QString host = uri.host().toLower();
        return _hosts.contains(host) || (!_suffix.isEmpty() && host.endsWith(_suffix));
    }
    QString normalize(const QString& url) const override {
        QString out = url;
        for (const auto& [from, to] : _swaps) out = _swapHost(out, from, to);
        return out;
    }

private:
    QString _name;
    QSet<QString> _hosts;
    QList<std::pair<QString, QString>> _swaps;
    QString _suffix;
};

// Builds the preview from the site's oEmbed answer; none when there is none.
class OembedHandler : public HostHandler {
public:
    struct Site {
        QString OembedOrigins::*origin;
        QString endpointPath;  // before "?url="
        QString querySuffix;   // after the encoded URL
        QString homepage;
        QString fallbackDescription;
        bool descriptionFromAuthor;
    };

    OembedHandler(QString name, QSet<QString> hosts, Site site)
        : HostHandler(std::move(name), std::move(hosts)), _site(std::move(site)) {}

    QCoro::Task<std::optional<korv::Json>> scrape(QString url) const override {
        const QUrl endpoint = endpointUrl(oembedOrigins().*(_site.origin),
                                          _site.endpointPath + QStringLiteral("?url=") +
                                              encodeQueryComponent(url) + _site.querySuffix);
        const QString endpointText = endpoint.toString(QUrl::FullyEncoded);
        const std::optional<korv::Json> oembed = co_await _fetchOembedJson(endpointText);
        if (!oembed) co_return std::nullopt;
        const QString title = textMember(oembed, "title").value_or(QString());
        const QString description =
            _site.descriptionFromAuthor
                ? textMember(oembed, "author_name").value_or(_site.fallbackDescription)
                : _site.fallbackDescription;
        const QString thumbnail = textMember(oembed, "thumbnail_url").value_or(QString());
        co_return _buildResult(title, description, _site.homepage, thumbnail, url);
    }

private:
    Site _site;
};

}  // namespace

namespace detail {

const QString kYouTubeShortHost = QStringLiteral("youtu.be");

class YouTubeHandler final : public HostHandler {
public:
    YouTubeHandler()
        : HostHandler(QStringLiteral("_YouTubeHandler"),
                      {QStringLiteral("youtube.com"), QStringLiteral("www.youtube.com"),
                       QStringLiteral("m.youtube.com"), QStringLiteral("music.youtube.com"),
                       kYouTubeShortHost}) {}

    QCoro::Task<std::optional<korv::Json>> scrape(QString url) const override {
        const std::optional<QString> id = _extractVideoId(QUrl(url));
        if (!id || id->isEmpty()) co_return std::nullopt;
        const QString watchUrl = QStringLiteral("https://www.youtube.com/watch?v=") + *id;
        try {
            const QUrl endpoint =
                endpointUrl(oembedOrigins().youtube, QStringLiteral("/oembed?url=") +
                                                         encodeQueryComponent(watchUrl) +
                                                         QStringLiteral("&format=json"));
            // Without an oEmbed answer the video id alone still makes a preview.
            const QString endpointText = endpoint.toString(QUrl::FullyEncoded);
            const std::optional<korv::Json> oembed = co_await _fetchOembedJson(endpointText);
            QString title = textMember(oembed, "title").value_or(QString()).trimmed();
            if (title.isEmpty()) title = QStringLiteral("YouTube");
            const QString description =
                textMember(oembed, "author_name").value_or(QStringLiteral("YouTube")).trimmed();
            QString thumbnail = textMember(oembed, "thumbnail_url").value_or(QString()).trimmed();
            if (thumbnail.isEmpty())
                thumbnail = QStringLiteral("https://i.ytimg.com/vi/") + *id +
                            QStringLiteral("/hqdefault.jpg");
            co_return _buildResult(title, description, QStringLiteral("https://www.youtube.com"),
                                   thumbnail, watchUrl);
        } catch (const std::exception&) {
            co_return std::nullopt;
        }
    }
};

class VimeoHandler final : public OembedHandler {
public:
    VimeoHandler()
        : OembedHandler(QStringLiteral("_VimeoHandler"),
                        {QStringLiteral("vimeo.com"), QStringLiteral("www.vimeo.com"),
                         QStringLiteral("player.vimeo.com")},
                        {&OembedOrigins::vimeo, QStringLiteral("/api/oembed.json"), QString(),
                         QStringLiteral("https://vimeo.com"), QStringLiteral("Vimeo"), true}) {}
};

class TikTokHandler final : public OembedHandler {
public:
    TikTokHandler()
        : OembedHandler(
              QStringLiteral("_TikTokHandler"),
              {QStringLiteral("tiktok.com"), QStringLiteral("www.tiktok.com"),
               QStringLiteral("m.tiktok.com"), QStringLiteral("vm.tiktok.com")},
              {&OembedOrigins::tiktok, QStringLiteral("/oembed"), QString(),
               QStringLiteral("https://www.tiktok.com"), QStringLiteral("TikTok"), true}) {}
};

class SpotifyHandler final : public OembedHandler {
public:
    SpotifyHandler()
        : OembedHandler(
              QStringLiteral("_SpotifyHandler"),
              {QStringLiteral("open.spotify.com"), QStringLiteral("spotify.com")},
              {&OembedOrigins::spotify, QStringLiteral("/oembed"), QString(),
               QStringLiteral("https://open.spotify.com"), QStringLiteral("Spotify"), false}) {}
};

class SoundCloudHandler final : public OembedHandler {
public:
    SoundCloudHandler()
        : OembedHandler(QStringLiteral("_SoundCloudHandler"),
                        {QStringLiteral("soundcloud.com"), QStringLiteral("www.soundcloud.com"),
                         QStringLiteral("m.soundcloud.com")},
                        {&OembedOrigins::soundcloud, QStringLiteral("/oembed"),
                         QStringLiteral("&format=json"), QStringLiteral("https://soundcloud.com"),
                         QStringLiteral("SoundCloud"), true}) {}
};

QSet<QString> hostSet(std::initializer_list<const char*> hosts) {
    QSet<QString> out;
    for (const char* h : hosts) out.insert(QString::fromLatin1(h));
    return out;
}

std::pair<QString, QString> swap(const char* from, const char* to) {
    return {QString::fromLatin1(from), QString::fromLatin1(to)};
}

// Sites whose pages carry good Open Graph tags: claimed, then scraped as they are.
const QSet<QString>& simpleOgHosts() {
    static const QSet<QString> hosts = hostSet({
        // online courses
        "inflearn.com",
        "www.inflearn.com",
        "class101.net",
        "www.class101.net",
        "fastcampus.co.kr",
        "www.fastcampus.co.kr",
        // developer blogs, notes
        "velog.io",
        "techblog.woowahan.com",
        "tech.kakao.com",
        "notion.so",
        "www.notion.so",
        // music streaming
        "genie.co.kr",
        "www.genie.co.kr",
        "m.genie.co.kr",
        "music.bugs.co.kr",
        "m.bugs.co.kr",
        "vibe.naver.com",
        "www.music-flo.com",
        // live streaming
        "twitch.tv",
        "www.twitch.tv",
        "chzzk.naver.com",
        "afreecatv.com",
        "www.afreecatv.com",
        // interior design
        "ohou.se",
        "m.ohou.se",
        // marketplaces and malls
        "11st.co.kr",
        "www.11st.co.kr",
        "m.11st.co.kr",
        "gmarket.co.kr",
        "www.gmarket.co.kr",
        "m.gmarket.co.kr",
        "auction.co.kr",
        "www.auction.co.kr",
        "ssg.com",
        "www.ssg.com",
        "29cm.co.kr",
        "www.29cm.co.kr",
        "kurly.com",
        "www.kurly.com",
        "lotteon.com",
        "www.lotteon.com",
        "wemakeprice.com",
        "zigzag.kr",
        "a-bly.com",
        // tickets
        "ticket.interpark.com",
        "tickets.interpark.com",
        "ticketlink.co.kr",
        "www.ticketlink.co.kr",
        "ticket.melon.com",
        // real estate and rooms
        "zigbang.com",
        "www.zigbang.com",
        "dabangapp.com",
        "www.dabangapp.com",
        "hogangnono.com",
        // lodging
        "yanolja.com",
        "www.yanolja.com",
        "goodchoice.kr",
        "www.goodchoice.kr",
        "airbnb.co.kr",
        "www.airbnb.co.kr",
        // food delivery
        "baemin.com",
        "www.baemin.com",
        "yogiyo.co.kr",
        "www.yogiyo.co.kr",
        // book stores
        "yes24.com",
        "www.yes24.com",
        "m.yes24.com",
        "kyobobook.co.kr",
        "www.kyobobook.co.kr",
        "product.kyobobook.co.kr",
        "aladin.co.kr",
        "www.aladin.co.kr",
        // finance
        "finance.naver.com",
        "m.stock.naver.com",
        // crowdfunding
        "wadiz.kr",
        "www.wadiz.kr",
        "tumblbug.com",
        // code hosting
        "github.com",
        "gist.github.com",
    });
    return hosts;
}

std::vector<std::unique_ptr<WellKnownLinkHandler>> buildHandlers() {
    std::vector<std::unique_ptr<WellKnownLinkHandler>> h;
    h.push_back(std::make_unique<YouTubeHandler>());
    h.push_back(std::make_unique<VimeoHandler>());
    h.push_back(std::make_unique<TikTokHandler>());
    h.push_back(std::make_unique<SpotifyHandler>());
    h.push_back(std::make_unique<SoundCloudHandler>());
    const auto add = [&h](const char* name, QSet<QString> hosts,
                          QList<std::pair<QString, QString>> swaps = {}, const char* suffix = "") {
        h.push_back(std::make_unique<HostHandler>(QString::fromLatin1(name), std::move(hosts),
                                                  std::move(swaps), QString::fromLatin1(suffix)));
    };
    add("_NaverBlogHandler", hostSet({"blog.naver.com", "m.blog.naver.com"}),
        {swap("m.blog.naver.com", "blog.naver.com")});
    add("_NaverCafeHandler", hostSet({"cafe.naver.com", "m.cafe.naver.com"}),
        {swap("m.cafe.naver.com", "cafe.naver.com")});
    add("_NaverNewsHandler", hostSet({"news.naver.com", "n.news.naver.com", "m.news.naver.com"}),
        {swap("n.news.naver.com", "news.naver.com"), swap("m.news.naver.com", "news.naver.com")});
    add("_NaverTvHandler", hostSet({"tv.naver.com", "m.tv.naver.com"}),
        {swap("m.tv.naver.com", "tv.naver.com")});
    add("_NaverShoppingHandler",
        hostSet({"smartstore.naver.com", "m.smartstore.naver.com", "shopping.naver.com",
                 "m.shopping.naver.com"}),
        {swap("m.smartstore.naver.com", "smartstore.naver.com"),
         swap("m.shopping.naver.com", "shopping.naver.com")});
    add("_DaumNewsHandler", hostSet({"news.daum.net", "v.daum.net", "m.news.daum.net"}),
        {swap("m.news.daum.net", "news.daum.net")});
    add("_KakaoTvHandler", hostSet({"tv.kakao.com", "m.tv.kakao.com"}),
        {swap("m.tv.kakao.com", "tv.kakao.com")});
    add("_KakaoOpenHandler", hostSet({"open.kakao.com"}));
    add("_TistoryHandler", {}, {}, ".tistory.com");
    add("_BrunchHandler", hostSet({"brunch.co.kr", "www.brunch.co.kr"}));
    add("_CoupangHandler", {}, {swap("m.coupang.com", "www.coupang.com")}, ".coupang.com");
    add("_MusinsaHandler", {}, {swap("m.musinsa.com", "www.musinsa.com")}, ".musinsa.com");
    add("_MelonHandler", {}, {}, ".melon.com");
    add("_SimpleOgHandler", simpleOgHosts());
    add("_InstagramHandler", hostSet({"instagram.com", "www.instagram.com", "m.instagram.com"}),
        {swap("m.instagram.com", "www.instagram.com")});
    add("_FacebookHandler",
        hostSet({"facebook.com", "www.facebook.com", "m.facebook.com", "web.facebook.com", "fb.com",
                 "fb.watch"}),
        {swap("m.facebook.com", "www.facebook.com"), swap("web.facebook.com", "www.facebook.com")});
    return h;
}

}  // namespace detail

const OembedOrigins& oembedOrigins() {
    return originsSlot();
}
void setOembedOrigins(const OembedOrigins& origins) {
    originsSlot() = origins;
}
int simpleOgHostCount() {
    return static_cast<int>(detail::simpleOgHosts().size());
}

const std::vector<std::unique_ptr<WellKnownLinkHandler>>& _kHandlers() {
    static const auto handlers = detail::buildHandlers();
    return handlers;
}

const WellKnownLinkHandler* findWellKnownHandler(const QString& url) {
    const QUrl uri(url);
    if (!uri.isValid()) return nullptr;
    for (const auto& handler : _kHandlers()) {
        if (handler->canHandle(uri)) return handler.get();
    }
    return nullptr;
}

QString _swapHost(const QString& url, const QString& from, const QString& to) {
    QUrl uri(url);
    if (!uri.isValid() || uri.host().toLower() != from) return url;
    uri.setHost(to);
    return uri.toString(QUrl::FullyEncoded);
}

QCoro::Task<std::optional<korv::Json>> _fetchOembedJson(QString endpoint) {
    korv::WebRequest request;
    request.url = QUrl(endpoint);
    request.headers = {
        {"User-Agent",
         "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
         "Chrome/124.0.0.0 Safari/537.36"},
        {"Accept", "application/json"}};
    request.timeout = std::chrono::seconds(5);
    try {
        const korv::WebResponse response = co_await korv::sendWebRequest(std::move(request));
        if (response.statusCode != 200) co_return std::nullopt;
        korv::Json json =
            korv::Json::parse(response.body.constData(),
                              response.body.constData() + response.body.size(), nullptr, false);
        if (!json.is_object()) co_return std::nullopt;
        co_return json;
    } catch (const std::exception&) {
        co_return std::nullopt;
    }
}

korv::Json _buildResult(const QString& title, const QString& description, const QString& homepage,
                        const QString& thumbnail, const QString& url) {
    korv::Json result = korv::Json::object();
    result["title"] = utf8(title.isEmpty() ? QStringLiteral("Link") : title);
    result["description"] = utf8(description);
    result["mimetype"] = korv::Json::array();
    result["url"] = utf8(url);
    result["homepage"] = utf8(homepage);
    result["thumbimage"] = utf8(thumbnail);
    result["image"] = nullptr;
    return result;
}

std::optional<QString> _extractVideoId(const QUrl& url) {
    const QStringList segments = pathSegments(url);
    if (url.host().toLower() == detail::kYouTubeShortHost) {
        if (segments.isEmpty()) return std::nullopt;
        return segments.first();
    }
    const QString v = QUrlQuery(url).queryItemValue(QStringLiteral("v"), QUrl::FullyDecoded);
    if (!v.isEmpty()) return v;
    static const QStringList prefixes{QStringLiteral("shorts"), QStringLiteral("embed"),
                                      QStringLiteral("live"), QStringLiteral("v")};
    if (segments.size() >= 2 && prefixes.contains(segments.first())) return segments.at(1);
    return std::nullopt;
}

}  // namespace well_known_link_handlers
