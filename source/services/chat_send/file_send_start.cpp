#include "services/chat_send/file_send_start.h"

#include <QDateTime>
#include <QFileInfo>

#include "common/debug_log.h"
#include "common/image_layout.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "services/chat_send/room_creation.h"

using korv::Json;

QString contentTypeForFileName(const QString& name) {
    static const QStringList image{"jpg", "jpeg", "png", "tga", "gif", "tiff", "sgi", "psd", "ai", "svg", "heic",
                                   "heif", "webp", "dng", "arw", "cr2", "cr3", "nef", "raf", "rw2", "orf", "srw"};
    static const QStringList document{"txt", "rtf", "md", "pdf", "hwp", "hwpx", "doc", "word", "xlsx",
                                      "xls", "ppt", "pptx", "numbers", "pages", "html", "dart", "js", "cpp",
                                      "py", "kt", "swift", "m", "h", "hh", "csv", "json"};
    static const QStringList archive{"zip", "arj"};
    static const QStringList video{"avi", "mp4", "mov", "3gp"};
    static const QStringList sound{"wav", "mp3", "mpa", "m4a", "acc"};
    static const QStringList executable{"exe", "app"};
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = (dot < 0 ? name : name.mid(dot + 1)).toLower();
    if (image.contains(ext)) return QStringLiteral("IMAGE");
    if (document.contains(ext)) return QStringLiteral("DOCUMENT");
    if (archive.contains(ext)) return QStringLiteral("ARCHIVE");
    if (video.contains(ext)) return QStringLiteral("VIDEO");
    if (sound.contains(ext)) return QStringLiteral("SOUND");
    if (executable.contains(ext)) return QStringLiteral("EXECUTEABLE");
    return QStringLiteral("UNDEFINED");
}

namespace file_send_detail {

// Local time with milliseconds, and microseconds only when they are not zero.
QString localTimeText() {
    const korv::TimePoint now = korv::nowMicros();
    const qint64 us = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(us / 1000);
    QString text = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const int micros = static_cast<int>(us % 1000);
    if (micros != 0) text += QStringLiteral("%1").arg(micros, 3, 10, QLatin1Char('0'));
    return text;
}

Json attachmentMap(const QString& contentType, const QString& path, const Json& info, int fileIndex, qint64 index) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    Json m = Json::object();
    m["content_type"] = contentType.toStdString();
    m["msgcode"] = "undefined";
    m["usercode"] = me.userCode.toStdString();
    m["userinfomation"] = getUserNameFromInfomation(&me).toStdString();
    m["index"] = index;
    m["fileindex"] = fileIndex;
    m["file"] = path.toStdString();
    m["infomation"] = info;
    m["time"] = localTimeText().toStdString();
    return m;
}

// Awaited and collected, or in the background marking the bubbles aborted on failure.
QCoro::Task<void> sendOne(QWidget* context, KorvChatDataPtr room, SendMessageOptions send, QList<Json> maps,
                          QString kind, std::shared_ptr<QList<SendResult>> collect) {
    const User me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    if (collect) {
        collect->append(co_await apiQaivSendMessage(context, me, room, send));
        co_return;
    }
    const QStringList codes = collectOptimisticTempCodesByAttachMaps(maps);
    auto running = korv::startDetached(apiQaivSendMessage(context, me, room, send));
    running->onComplete([codes, kind](const korv::Completer<SendResult>::Result& r) {
        if (r.index() == 1) {
            if (!std::get<1>(r).isSuccess()) markOptimisticAborted(codes);
            return;
        }
        qaivDebugPrint(QStringLiteral("[#73 F2] ") + kind + QStringLiteral(" send error: ") +
                       korv::errorText(std::get<2>(r)));
        markOptimisticAborted(codes);
    });
}

}  // namespace file_send_detail

using namespace file_send_detail;

QCoro::Task<ContentInfo> gen_ContentInfomation(QList<PickedFile> records, QString contentType) {
    ContentInfo out;
    for (const PickedFile& r : records) {
        out.files << r.path;
        Json info = Json::object();
        info["content_type"] = contentType.toStdString();
        info["tag"] = "chat";
        info["filename"] = r.name.toStdString();
        const int dot = r.name.lastIndexOf(QLatin1Char('.'));
        info["extension"] = (dot < 0 ? r.name : r.name.mid(dot + 1)).toStdString();
        info["identifier"] = r.identifier ? Json(r.identifier->toStdString()) : Json();
        info["filesize"] = r.size;
        if (contentType == QLatin1String("IMAGE")) {
            std::optional<QSizeF> size;
            try {
                size = co_await getImageFileSize(r.path);
            } catch (...) {
                size.reset();
            }
            if (size) info["imagesize"] = Json::array({size->width(), size->height()});
        }
        qaivDebugPrint(QStringLiteral("gen_ContentInfomation ") + QString::fromStdString(info.dump()));
        out.info << info;
    }
    co_return out;
}

QCoro::Task<void> apipickFiles_or_shareStart(QWidget* context, KorvChatDataPtr room, QList<PickedFile> files,
                                             FileSendOptions options) {
    RoomMainPtr info = room->getRoomInfo();
    const auto code = [&] { return info ? info->roomcode : QString(); };
    qaivDebugPrint(QStringLiteral("pickFiles_or_shareStart() isNew=") + (options.isNew ? "true" : "false") +
                   QStringLiteral(" roomCode=") + code());

    if (options.isNew || !isServerRoomCode(code())) {
        bool ready = co_await rehydratePrivateRoomFromServer(room);
        if (!ready) {
            try {
                ready = co_await apiCreateNewRoom(room);
                info = room->getRoomInfo();
                qaivDebugPrint(QStringLiteral("[apipickFiles_or_shareStart] apiCreateNewRoom 완료 — created=") +
                               (ready ? "true" : "false") + QStringLiteral(" roomCode=") + code());
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[apipickFiles_or_shareStart] apiCreateNewRoom 실패: ") +
                               korv::errorText(std::current_exception()));
                ready = false;
            }
        }
        info = room->getRoomInfo();
        if (!ready) {
            qaivDebugPrint(QStringLiteral("[apipickFiles_or_shareStart] 방 생성 실패 — 파일/공유 전송 중단"));
            if (options.collectResults) {
                options.collectResults->append(SendResult::failure(QStringLiteral("room_create_failed"), code(), true));
            }
            co_return;
        }
    }

    qint64 total = 0;
    for (const PickedFile& f : files) total += f.size;
    qaivDebugPrint(QStringLiteral("fullsize : ") + QString::number(total));
    if (files.size() > kMaxFilesPerSend || total > kMaxBytesPerSend) {
        const QString text = korv_localization::getLocalizedLabel(total > kMaxBytesPerSend
                                                                      ? QStringLiteral("chatroom_file_max_size_error")
                                                                      : QStringLiteral("chatroom_file_max_count_error"));
        ChatSendUiSink::instance().setClipboardText(text);
        ChatSendUiSink::instance().alert(QString(), text);
        co_return;
    }

    QHash<QString, QList<PickedFile>> groups;
    for (const PickedFile& f : files) groups[contentTypeForFileName(f.name)] << f;
    const auto collect = options.collectResults;

    const QList<PickedFile> images = groups.value(QStringLiteral("IMAGE"));
    if (!images.isEmpty()) {
        const ContentInfo ci = co_await gen_ContentInfomation(images, QStringLiteral("IMAGE"));
        if (options.bundleImages && images.size() > 1) {
            QList<Json> maps;
            for (int i = 0; i < ci.files.size(); ++i) {
                maps << attachmentMap(QStringLiteral("IMAGE"), ci.files[i], ci.info.value(i), i, 0);
            }
            SendMessageOptions send;
            send.attachmentImageFiles = maps;
            send.content_type = QStringLiteral("IMAGE");
            send.silentBlock = false;
            co_await sendOne(context, room, send, maps, QStringLiteral("bundled IMAGE"), collect);
        } else {
            for (int i = 0; i < ci.files.size(); ++i) {
                const QList<Json> maps{attachmentMap(QStringLiteral("IMAGE"), ci.files[i], ci.info.value(i), i, 9999999)};
                SendMessageOptions send;
                send.attachedContentFiles = maps;
                send.content_type = QStringLiteral("IMAGE");
                co_await sendOne(context, room, send, maps, QStringLiteral("IMAGE"), collect);
            }
        }
    }
    static const QStringList kOtherKinds{"VIDEO", "SOUND", "DOCUMENT", "ARCHIVE", "EXECUTEABLE", "UNDEFINED"};
    for (const QString& type : kOtherKinds) {
        const QList<PickedFile> group = groups.value(type);
        if (group.isEmpty()) continue;
        const ContentInfo ci = co_await gen_ContentInfomation(group, type);
        for (int i = 0; i < ci.files.size(); ++i) {
            const QList<Json> maps{attachmentMap(type, ci.files[i], ci.info.value(i), i, 9999999)};
            SendMessageOptions send;
            send.attachedContentFiles = maps;
            send.content_type = type;
            co_await sendOne(context, room, send, maps, type, collect);
        }
    }
}
