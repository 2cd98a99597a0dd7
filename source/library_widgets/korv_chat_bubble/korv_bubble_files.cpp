#include "library_widgets/korv_chat_bubble/korv_bubble_files.h"

#include <QUrlQuery>

#include <QUrl>

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QWidget>

#include "common/codes.h"
#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "models/chat_message.h"
#include "platform/file_launcher.h"
#include "services/multi_window/desktop_download_tracker.h"

namespace korv_chat_bubble {

namespace file_card_detail {

QString textAt(const korv::Json& map, const char* key) {
    if (!map.is_object()) return QString();
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString oneDecimal(double value) { return QString::number(value, 'f', 1); }

// The card's record key: the message and the file's URL (the room's
// scope is the first).
QString cardKey(const ChatMessage& message, const AttachmentCard& card) {
    return bubbles::media::externalAttachmentCacheKey(message.msgcode, card.url.isEmpty() ? card.serverCode : card.url);
}

bool isTemporary(const ChatMessage& m) { return m.msgcode.contains(QLatin1String("temporary_code")); }

}  // namespace file_card_detail

using namespace file_card_detail;

QString attachmentSizeText(const korv::Json& filesize) {
    double s = 0;
    if (filesize.is_number()) s = filesize.get<double>();
    double q = s / 1048576.0;
    if (q >= 1) return oneDecimal(q) + QStringLiteral("Mb");
    q = s / 1024.0;
    if (q < 1 && s > 0) return QString::number(s, 'f', 0) + QStringLiteral("b");
    return oneDecimal(q) + QStringLiteral("Kb");
}

std::optional<AttachmentCard> attachmentCardOf(const korv::Json& record) {
    const QString kind = textAt(record, "content_type");
    if (kind.isEmpty()) return std::nullopt;
    AttachmentCard card;
    card.kind = kind;
    card.url = textAt(record, "file");
    card.serverCode = textAt(record, "filename");
    const auto info = record.find("infomation");
    const bool hasInfo = info != record.end() && info->is_object();
    if (!hasInfo) {
        // The record names the file only; nothing of the sender's text goes to the log.
        qaivDebugPrint(QStringLiteral("[chat-attach] 첨부 정보 해석 실패: no infomation / ") + card.serverCode);
        card.sizeText = attachmentSizeText(korv::Json());
        return card;
    }
    card.fileName = textAt(*info, "filename");
    const QFileInfo name(card.fileName);
    card.displayName = card.fileName.contains(QLatin1Char('.')) ? card.fileName.left(card.fileName.lastIndexOf('.'))
                                                                  : card.fileName;
    card.extension = textAt(*info, "extension").toUpper();
    if (card.extension.isEmpty() || card.extension == QLatin1String("NULL")) card.extension = name.suffix().toUpper();
    const auto size = info->find("filesize");
    card.sizeText = attachmentSizeText(size == info->end() ? korv::Json() : *size);
    return card;
}

std::optional<QString> attachmentPreviewUrl(const AttachmentCard& card, const QString& serverHost) {
    // The code comes from the sender's message: encoded, it can only ever be the code.
    const auto preview = [&serverHost](const QString& type, const QString& code) {
        QUrl url;
        url.setScheme(QStringLiteral("https"));
        url.setHost(serverHost);
        url.setPort(22319);
        url.setPath(QStringLiteral("/getimage"));
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("type"), type);
        query.addQueryItem(QStringLiteral("code"), QString::fromUtf8(QUrl::toPercentEncoding(code)));
        url.setQuery(query);
        return url.toString(QUrl::FullyEncoded);
    };
    if (card.kind == QLatin1String("VIDEO")) return preview(QStringLiteral("video_thumb"), card.serverCode);
    if (card.kind == QLatin1String("DOCUMENT") && card.extension == QLatin1String("PDF")) {
        return preview(QStringLiteral("pdf_thumb"), card.serverCode.section(QLatin1Char('.'), 0, 0));
    }
    return std::nullopt;
}

std::optional<QString> savedCopyOf(const ChatMessage& message, const AttachmentCard& card) {
    if (isTemporary(message)) return std::nullopt;
    return DesktopDownloadTracker::resolve(message.roomcode, cardKey(message, card));
}

bool recordSavedCopy(const ChatMessage& message, const AttachmentCard& card, const QString& path) {
    if (path.isEmpty() || !QFileInfo(path).isFile()) return false;
    DesktopDownloadTracker::record(message.roomcode, cardKey(message, card), path);
    qaivDebugCHATMSG(QStringLiteral("RUNTIME_RECORD.recordCachedAttachmentfile() #msgcode: ") + message.msgcode +
                     QStringLiteral(" #roomcode: ") + message.roomcode);
    return true;
}

std::optional<QString> downloadTargetFor(const std::optional<QString>& folder, const QString& fileName) {
    if (!folder || folder->isEmpty()) return std::nullopt;
    const QDir dir(*folder);
    if (!dir.exists() && !QDir().mkpath(*folder)) return std::nullopt;
    QString unique;
    try {
        unique = resolveUniqueFileName(*folder, transfer_helper::sanitizeFileName(fileName));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[chat-attach] no free name: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
    const QString target = dir.absoluteFilePath(unique);
    // The file's folder, resolved, is the downloads folder itself.
    if (QFileInfo(QFileInfo(target).absolutePath()).canonicalFilePath() != QFileInfo(*folder).canonicalFilePath()) {
        return std::nullopt;
    }
    return target;
}

AttachmentCardActions::AttachmentCardActions(QWidget* context, QObject* parent)
    : QObject(parent),
      _context(context),
      _downloads(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)) {}

QCoro::Task<std::optional<QString>> AttachmentCardActions::save(ChatMessagePtr message, AttachmentCard card,
                                                                bool saveAs) {
    if (!message || isTemporary(*message) || card.url.isEmpty()) co_return std::nullopt;
    if (_busy && !saveAs) co_return std::nullopt;
    if (!saveAs) {
        _busy = true;
        Q_EMIT changed();
    }
    QPointer<AttachmentCardActions> self(this);
    const LocalDataFence fence;
    std::optional<QString> target;
    if (!saveAs) target = downloadTargetFor(_downloads, card.fileName);
    std::optional<QString> savedPath;
    QWidget* ui = _context.data();
    if (ui) {
        try {
            // Never opened after saving: opening is the user's own act.
            const std::optional<transfer_helper::TransferResponse> saved =
                co_await transfer_helper::downloadAndSaveFile_desktop_with_Caching(ui, target, card.url, card.fileName,
                                                                                   false);
            if (saved && !saved->requestPath.isEmpty()) savedPath = saved->requestPath;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[chat-attach] save failed: ") + QString::fromUtf8(e.what()));
        }
    }
    if (savedPath && !fence.stale() && !recordSavedCopy(*message, card, *savedPath)) savedPath.reset();
    if (!self) co_return savedPath;
    if (!saveAs) _busy = false;
    Q_EMIT changed();
    co_return savedPath;
}

QCoro::Task<bool> AttachmentCardActions::open(ChatMessagePtr message, QString path) {
    if (!message || message->isBusy || path.isEmpty() || !QFileInfo(path).isFile()) co_return false;
    message->isBusy = true;
    bool opened = true;
    try {
        if (transfer_helper::isProgramLikeFile(QFileInfo(path).fileName())) {
            // A program, script or desktop entry is never started from a chat.
            co_await korv::FileLauncher::instance().reveal(path);
        } else {
            co_await korv::FileLauncher::instance().open(path);
        }
    } catch (const std::exception& e) {
        opened = false;
        qaivDebugPrint(QStringLiteral("[chat-attach] open failed: ") + QString::fromUtf8(e.what()));
    }
    message->isBusy = false;
    co_return opened;
}

QCoro::Task<bool> AttachmentCardActions::reveal(QString path) {
    if (path.isEmpty()) co_return false;
    try {
        co_await transfer_helper::revealInFileManager(path);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[chat-attach] reveal failed: ") + QString::fromUtf8(e.what()));
        co_return false;
    }
    co_return true;
}

}  // namespace korv_chat_bubble
