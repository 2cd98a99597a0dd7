#include "services/chat_send/external_share.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include "common/date_labels.h"
#include "common/debug_log.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_downloads.h"
#include "models/chat_message.h"
#include "platform/file_launcher.h"
#include "platform/net_errors.h"
#include "services/chat_send/json_field.h"

using korv::Json;

namespace external_share_detail {

QCoro::Task<void> saveAndReveal(QWidget* context, QString url, QString name) {
    const auto saved = co_await transfer_helper::downloadAndSaveFile_with_Caching(context, url, name);
    if (saved && !saved->requestPath.isEmpty()) co_await korv::FileLauncher::instance().reveal(saved->requestPath);
}
}  // namespace external_share_detail

using namespace external_share_detail;

QString externalPhotoFileName(const QString& senderName, const QString& stamp) {
    const QString name = senderName.isEmpty()
                             ? QStringLiteral("KORVANI_[") + stamp + QStringLiteral("].jpg")
                             : QStringLiteral("KORVANI_") + senderName + QStringLiteral("_[") + stamp + QStringLiteral("].jpg");
    return transfer_helper::normalizeNFD2NFC(name);
}

QCoro::Task<void> _shareTextExternally(QWidget*, QString text) {
    try {
        if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setText(text);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[_shareTextExternally] 실패: ") + korv::errorText(std::current_exception()));
    }
    co_return;
}

QCoro::Task<void> triggerExternalShareFromChatMessage(QWidget* context, ChatMessagePtr m) {
    try {
        if (!m->msgAttachmentImages.isEmpty()) {
            if (m->msgAttachmentImages.size() == 1) {
                const QString url = jsonField(m->msgAttachmentImages.first(), "file");
                if (url.isEmpty()) co_return;
                co_await saveAndReveal(context, url, externalPhotoFileName(m->username, getFileNameTimeStamp()));
                co_return;
            }
            QList<QUrl> files;
            for (const Json& image : m->msgAttachmentImages) {
                const QString url = jsonField(image, "file");
                if (url.isEmpty()) continue;
                const std::optional<QString> cached = co_await transfer_helper::getCachedFileFromUrl(url);
                if (!cached || !QFileInfo::exists(*cached)) continue;
                files << QUrl::fromLocalFile(*cached);
            }
            if (!files.isEmpty()) {
                auto* data = new QMimeData;
                data->setUrls(files);
                if (QClipboard* clipboard = QGuiApplication::clipboard()) clipboard->setMimeData(data);
                co_await korv::FileLauncher::instance().reveal(files.first().toLocalFile());
            }
            co_return;
        }
        QList<const QList<Json>*> lists;
        lists << &m->msgAttachmentArchives << &m->msgAttachmentDocuments << &m->msgAttachmentSounds
              << &m->msgAttachmentVideos << &m->msgAttachmentUndefineds;
        for (const QList<Json>* list : lists) {
            if (list->isEmpty()) continue;
            for (const Json& a : *list) {
                const QString name = a.is_object() && a.contains("infomation") ? jsonField(a["infomation"], "filename") : QString();
                co_await saveAndReveal(context, jsonField(a, "file"), name);
            }
            co_return;
        }
        if (!m->msglinkDatas.isEmpty()) {
            QStringList urls;
            for (const Json& l : m->msglinkDatas) {
                const QString u = jsonField(l, "url");
                if (!u.isEmpty()) urls << u;
            }
            const QString joined = urls.join(QLatin1Char('\n'));
            if (!joined.isEmpty()) {
                co_await _shareTextExternally(context, joined);
                co_return;
            }
        }
        const QString text = m->message();
        if (!text.trimmed().isEmpty()) co_await _shareTextExternally(context, text);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[triggerExternalShareFromChatMessage] 실패: ") +
                       korv::errorText(std::current_exception()));
    }
}
