#include "library_widgets/bubbles/media/media_watch.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <qcoro/qcoronetworkreply.h>

#include "common/debug_log.h"
#include "platform/async.h"
#include "library_widgets/bubbles/media/media_common.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"

namespace bubbles::media {

AttachmentProbe& AttachmentProbe::instance() {
    static auto* probe = new AttachmentProbe();
    return *probe;
}

void AttachmentProbe::probe(const QString& url) {
    auto& self = instance();
    if (!isFetchableAttachmentUrl(url) || AttachmentExpiryService::isExpired(url) || self._probed.contains(url)) return;
    self._probed.insert(url);
    korv::runDetached(self.send(url), "AttachmentProbe.send");
}

bool AttachmentProbe::wasProbed(const QString& url) { return instance()._probed.contains(url); }

void AttachmentProbe::clearSeenChecks() { instance()._probed.clear(); }

void AttachmentProbe::clearForTesting() { instance()._probed.clear(); }

QCoro::Task<void> AttachmentProbe::send(QString url) {
    if (!_network) _network = new QNetworkAccessManager(this);
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(5000);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = _network->head(request);
    co_await reply;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const bool failed = reply->error() != QNetworkReply::NoError && status == 0;
    reply->deleteLater();
    if (status == 404 || status == 410) {
        AttachmentExpiryService::markExpired(url);
    } else if (failed) {
        qaivDebugPrint(QStringLiteral("AttachmentProbe: probe failed, may retry: ") + reply->errorString());
        _probed.remove(url);
    }
    emit probed(url, status);
}

MediaRowWatch& MediaRowWatch::instance() {
    static auto* watch = new MediaRowWatch();
    return *watch;
}

MediaRowWatch::MediaRowWatch() {
    connect(&AttachmentExpiryService::instance(), &AttachmentExpiryService::changed, this,
            &MediaRowWatch::relayoutAll);
    connect(&DesktopDownloadTracker::instance(), &DesktopDownloadTracker::changed, this, &MediaRowWatch::relayoutAll);
}

void MediaRowWatch::watch(const BubbleContext& ctx, const QString& msgcode) {
    if (!ctx.relayout) return;
    const QString key = QString::number(reinterpret_cast<quintptr>(ctx.host), 16) + QLatin1Char('|') + msgcode;
    instance()._rows.insert(key, {QPointer<QWidget>(ctx.host), ctx.host != nullptr, ctx.relayout});
}

void MediaRowWatch::clearForTesting() { instance()._rows.clear(); }

void MediaRowWatch::relayoutAll() {
    const auto rows = _rows;
    for (auto it = rows.begin(); it != rows.end(); ++it) {
        if (it->hadHost && !it->host) {
            _rows.remove(it.key());
            continue;
        }
        it->relayout();
    }
}

}  // namespace bubbles::media
