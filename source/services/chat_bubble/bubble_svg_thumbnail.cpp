#include "services/chat_bubble/bubble_svg_thumbnail.h"

#include <QHash>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSvgRenderer>
#include <QUrl>

#include "common/debug_log.h"
#include "lib_data/sync/link_url_detector.h"

namespace svg_thumbnail_detail {

QNetworkAccessManager& network() {
    static auto* manager = new QNetworkAccessManager();
    return *manager;
}

void loadOverNetwork(const std::shared_ptr<BubbleSvgThumbnail>& entry) {
    const QUrl url(entry->url(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    // Only public web addresses: a thumbnail named by someone else's message
    // must not make this device call into its own network.
    if (!url.isValid() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")) ||
        url.host().isEmpty() || ChatUrlAttachment::isLocalAddress(entry->url())) {
        entry->finishEmpty();
        return;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(30000);
    QNetworkReply* reply = network().get(request);
    std::weak_ptr<BubbleSvgThumbnail> weak = entry;
    QObject::connect(reply, &QNetworkReply::finished, entry.get(), [reply, weak] {
        reply->deleteLater();
        auto target = weak.lock();
        if (!target) return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (reply->error() != QNetworkReply::NoError || status != 200) {
            qaivDebugWEB(QStringLiteral("[SVG_THUMB] download failed (%1): %2").arg(status).arg(reply->errorString()));
            target->finishBroken();
            return;
        }
        QSvgRenderer renderer(reply->readAll());
        if (!renderer.isValid()) {
            target->finishBroken();
            return;
        }
        QImage picture(BubbleSvgThumbnail::kSide, BubbleSvgThumbnail::kSide, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        renderer.render(&painter);
        painter.end();
        target->finish(std::move(picture));
    });
}

BubbleSvgThumbnail::Loader& loader() {
    static BubbleSvgThumbnail::Loader installed;
    return installed;
}

}  // namespace svg_thumbnail_detail

QSize BubbleSvgThumbnail::size() const {
    if (_empty) return {0, 0};
    return {kSide, kSide};
}

void BubbleSvgThumbnail::finish(QImage picture) {
    if (!_pending) return;
    _pending = false;
    _picture = std::move(picture);
    emit changed();
}

void BubbleSvgThumbnail::finishBroken() {
    if (!_pending) return;
    _pending = false;
    _broken = true;
    emit changed();
}

void BubbleSvgThumbnail::finishEmpty() {
    if (!_pending) return;
    _pending = false;
    _empty = true;
    emit changed();
}

void BubbleSvgThumbnail::setLoader(Loader loader) { svg_thumbnail_detail::loader() = std::move(loader); }

std::shared_ptr<BubbleSvgThumbnail> BubbleSvgThumbnail::forUrl(const QString& url) {
    // Entries are never removed: every bubble of the process showing the same
    // address shares one download.
    static QHash<QString, std::shared_ptr<BubbleSvgThumbnail>> cache;
    if (auto it = cache.constFind(url); it != cache.cend()) return it.value();
    auto entry = std::make_shared<BubbleSvgThumbnail>(url);
    cache.insert(url, entry);
    try {
        if (const auto& custom = svg_thumbnail_detail::loader())
            custom(entry);
        else
            svg_thumbnail_detail::loadOverNetwork(entry);
    } catch (const std::exception& e) {
        qaivDebugWEB(QStringLiteral("[SVG_THUMB] start failed: ") + QString::fromUtf8(e.what()));
        entry->finishEmpty();
    }
    return entry;
}
