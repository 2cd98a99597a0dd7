#include "services/chat_room/chat_attachment_handler.h"

#include <exception>

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include "common/codes.h"
#include "common/debug_log.h"
#include "platform/net_errors.h"
#include "common/image_layout.h"
#include "common/korv_clock.h"
#include "common/korv_time_text.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/session_fence.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/chat_room/chat_attachment_preview.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "services/chat_send/chat_upload_progress_registry.h"
#include "services/chat_send/file_send_start.h"

using korv::Json;

namespace chat_attachment_handler {
namespace {

QString labelOf(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString extensionOf(const QString& name) {
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? name : name.mid(dot + 1)).toLower();
}

QString roomCodeOf(const KorvChatDataPtr& chat) {
    const auto room = chat ? chat->getRoomInfo() : nullptr;
    return room ? room->roomcode : QString();
}

Json infomation(const PickedFile& file, const QString& contentType) {
    Json info = Json::object();
    info["content_type"] = contentType.toStdString();
    info["tag"] = "chat";
    info["filename"] = file.name.toStdString();
    const qsizetype dot = file.name.lastIndexOf(QLatin1Char('.'));
    info["extension"] = (dot < 0 ? QString() : file.name.mid(dot + 1)).toStdString();
    info["identifier"] = file.identifier.value_or(QString()).toStdString();
    info["filesize"] = file.size;
    return info;
}

Json attachMap(const PickedFile& file, const QString& contentType, const QString& usercode, int fileIndex, int index) {
    Json m = Json::object();
    m["content_type"] = contentType.toStdString();
    m["msgcode"] = "undefined";
    m["usercode"] = usercode.toStdString();
    m["index"] = index;
    m["fileindex"] = fileIndex;
    m["file"] = file.path.toStdString();
    m["infomation"] = infomation(file, contentType);
    m["time"] = korv::formatPlainDateTime(korv::nowMicros(), false).toStdString();
    return m;
}

QCoro::Task<Json> imageAttachMap(PickedFile file, QString usercode, int fileIndex) {
    Json m = attachMap(file, QStringLiteral("IMAGE"), usercode, fileIndex, 0);
    if (extensionOf(file.name) != QLatin1String("svg")) {
        std::optional<QSizeF> size;
        try {
            size = co_await getImageFileSize(file.path);
        } catch (...) {
            size.reset();
        }
        if (size) m["infomation"]["imagesize"] = Json::array({size->width(), size->height()});
    }
    co_return m;
}

ChatMessagePtr makeOptimisticTemp(const KorvChatDataPtr& chat, const QString& label,
                                  QList<Json> ChatMessage::*list, QList<Json> maps) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    const QString code = newTemporaryCode();
    const korv::TimePoint now = korv::nowMicros();
    auto message = std::make_shared<ChatMessage>(std::nullopt, label, code, me.userImagethumb, me.userName,
                                                 roomCodeOf(chat), korv::formatUtcText(now), me.userCode, now, now);
    message->parent = QString();
    message->isUserSide = true;
    message->msgType = QStringLiteral("instant");
    (*message).*list = std::move(maps);
    return message;
}

}  // namespace

ClassifiedFiles classifyForOptimistic(const QList<PickedFile>& files) {
    static const QSet<QString> images{"jpg", "jpeg", "png", "tga",  "gif", "tiff", "sgi", "psd", "ai",  "svg", "heic",
                                      "heif", "webp", "dng", "arw", "cr2", "cr3", "nef", "raf", "rw2", "orf", "srw"};
    static const QSet<QString> documents{"txt",  "rtf",  "md",      "pdf",   "hwp",  "hwpx", "doc", "word", "xlsx",
                                         "xls",  "ppt",  "pptx",    "numbers", "pages", "html", "dart", "js", "cpp",
                                         "py",   "kt",   "swift",   "m",     "h",    "hh",   "csv", "json"};
    static const QSet<QString> archives{"zip", "arj"};
    static const QSet<QString> videos{"avi", "mp4", "mov", "3gp"};
    static const QSet<QString> sounds{"wav", "mp3", "mpa", "m4a", "acc"};
    static const QSet<QString> executeables{"exe", "app"};
    ClassifiedFiles out;
    for (const PickedFile& f : files) {
        const QString ext = extensionOf(f.name);
        if (images.contains(ext)) out.images << f;
        else if (documents.contains(ext)) out.documents << f;
        else if (archives.contains(ext)) out.archives << f;
        else if (videos.contains(ext)) out.videos << f;
        else if (sounds.contains(ext)) out.sounds << f;
        else if (executeables.contains(ext)) out.executeables << f;
        else out.undefineds << f;
    }
    return out;
}

QString newTemporaryCode() {
    const qint64 ms = korv::nowMicros().time_since_epoch().count() / 1000;
    return QStringLiteral("temporary_code_%1_%2").arg(ms).arg(generateRandomCode());
}

QCoro::Task<QList<OptimisticTempRef>> buildOptimisticTemps(KorvChatDataPtr chatData, ClassifiedFiles classified,
                                                           bool bundleImages) {
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    QList<OptimisticTempRef> temps;
    const auto add = [&](const char* labelKey, QList<Json> ChatMessage::*list, QList<Json> maps) {
        ChatMessagePtr m = makeOptimisticTemp(chatData, labelOf(labelKey), list, std::move(maps));
        temps << OptimisticTempRef{m->msgcode, m};
    };
    // Image maps are built one after another, each awaiting its size read.
    QList<Json> imageMaps;
    for (int i = 0; i < classified.images.size(); ++i) {
        Json map = co_await imageAttachMap(classified.images[i], me, i);
        imageMaps << std::move(map);
    }
    if (bundleImages && imageMaps.size() > 1) {
        add("photo", &ChatMessage::msgAttachmentImages, imageMaps);
    } else {
        for (const Json& map : std::as_const(imageMaps)) add("photo", &ChatMessage::msgAttachmentImages, {map});
    }
    struct Kind {
        const QList<PickedFile>* files;
        const char* type;
        const char* label;
        QList<Json> ChatMessage::*list;
    };
    const Kind kinds[] = {
        {&classified.videos, "VIDEO", "video_2", &ChatMessage::msgAttachmentVideos},
        {&classified.sounds, "SOUND", "chatroom_attachment_audio", &ChatMessage::msgAttachmentSounds},
        {&classified.documents, "DOCUMENT", "chatroom_attachment_file", &ChatMessage::msgAttachmentDocuments},
        {&classified.archives, "ARCHIVE", "chatroom_attachment_file", &ChatMessage::msgAttachmentArchives},
        {&classified.executeables, "EXECUTEABLE", "chatroom_attachment_file", &ChatMessage::msgAttachmentExecuteables},
        {&classified.undefineds, "UNDEFINED", "chatroom_attachment_file", &ChatMessage::msgAttachmentUndefineds},
    };
    for (const Kind& k : kinds) {
        for (int i = 0; i < k.files->size(); ++i) {
            add(k.label, k.list, {attachMap((*k.files)[i], QString::fromLatin1(k.type), me, i, 9999999)});
        }
    }
    co_return temps;
}

QStringList tempFilePaths(const ChatMessage& message) {
    QStringList paths;
    for (const QList<Json>* list :
         {&message.msgAttachmentImages, &message.msgAttachmentVideos, &message.msgAttachmentSounds,
          &message.msgAttachmentDocuments, &message.msgAttachmentArchives, &message.msgAttachmentExecuteables,
          &message.msgAttachmentUndefineds}) {
        for (const Json& m : *list) {
            const auto it = m.find("file");
            if (it != m.end() && it->is_string() && !it->get<std::string>().empty()) {
                paths << QString::fromStdString(it->get<std::string>());
            }
        }
    }
    return paths;
}

QSet<QString> collectSettledOptimisticCodes(const KorvChatDataPtr& chatData) {
    QSet<QString> codes;
    if (!chatData) return codes;
    const auto take = [&](const ChatMessagePtr& m) {
        if (m && m->optimisticTempCode && !m->optimisticTempCode->isEmpty()) codes.insert(*m->optimisticTempCode);
    };
    for (const ChatMessagePtr& m : std::as_const(chatData->messages)) take(m);
    const QString room = roomCodeOf(chatData);
    for (const ChatMessagePtr& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list()) {
        if (m && m->roomcode == room) take(m);
    }
    return codes;
}

QList<PickedFile> bakeFromPaths(const QStringList& paths) {
    QList<PickedFile> out;
    for (const QString& path : paths) {
        const QFileInfo info(path);
        if (!info.exists() || !info.isFile()) {
            qaivDebugCIF(QStringLiteral("[attach] 파일 없음(스킵): ") + path);
            continue;
        }
        out << PickedFile{path, info.fileName(), info.size(), QStringLiteral("korvani")};
    }
    return out;
}

namespace {

// A message of the room (else of the pool) that the pipeline stamped with the code.
ChatMessagePtr stampedMessage(const KorvChatDataPtr& chat, const QString& tempCode) {
    for (const ChatMessagePtr& m : std::as_const(chat->messages)) {
        if (m && m->optimisticTempCode == tempCode) return m;
    }
    const QString room = roomCodeOf(chat);
    for (const ChatMessagePtr& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list()) {
        if (m && m->roomcode == room && m->optimisticTempCode == tempCode) return m;
    }
    return nullptr;
}

// The event of a settled message that already has its server code, fetched
// late in case its event came before the message.
QCoro::Task<void> lateEventFetch(QPointer<QWidget> context, KorvChatDataPtr chat, QString tempCode,
                                 OptimisticAttachmentHooks hooks) {
    const ChatMessagePtr m = stampedMessage(chat, tempCode);
    if (!m || m->msgcode.isEmpty() || isTemporaryCode(m->msgcode)) co_return;
    const QString room = m->roomcode.isEmpty() ? roomCodeOf(chat) : m->roomcode;
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    if (room.isEmpty() || me.isEmpty()) co_return;
    const SessionFence fence;
    co_await korv::sleepFor(korv::processContext(), korv::Micros(std::chrono::seconds(kLateFetchDelaySeconds)));
    if (!context || fence.stale()) co_return;
    try {
        const bool fetched = co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().fallbackFetchByMsgCode(
            chat->messages, m->msgcode, room, me);
        if (fetched && context && !fence.stale() && hooks.syncFromDriver) hooks.syncFromDriver();
    } catch (...) {
        qaivDebugCIF(QStringLiteral("[attach][MED-4 fallbackFetchByMsgCode] 오류: ") +
                     korv::errorText(std::current_exception()));
    }
}

QCoro::Task<void> reconcileOptimistic(QPointer<QWidget> context, KorvChatDataPtr chat, QList<OptimisticTempRef> temps,
                                      OptimisticAttachmentHooks hooks, SessionFence fence) {
    QSet<QString> pending;
    for (const auto& t : std::as_const(temps)) pending.insert(t.tempCode);
    const korv::SteadyPoint deadline = korv::steadyNow() + std::chrono::seconds(kReconcileDeadlineSeconds);
    auto& aborted = ChatUploadProgressRegistry::instance().abortedOptimisticTempCodes();
    // A closed screen or another session ends the wait; the caller's clean-up
    // removes what is left.
    const auto stillOurs = [&] { return context && !fence.stale(); };
    while (!pending.isEmpty()) {
        if (!stillOurs()) co_return;
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(kReconcilePollMs));
        if (!stillOurs()) co_return;
        for (const QString& code : QSet<QString>(pending)) {
            if (!aborted.contains(code)) continue;
            if (hooks.removeOptimistic) hooks.removeOptimistic(code);
            pending.remove(code);
            aborted.remove(code);
        }
        const QSet<QString> settled = collectSettledOptimisticCodes(chat);
        for (const QString& code : QSet<QString>(pending)) {
            if (!settled.contains(code)) continue;
            korv::runDetached(lateEventFetch(context, chat, code, hooks), "attach late event fetch");
            if (hooks.removeOptimistic) hooks.removeOptimistic(code);
            pending.remove(code);
        }
        if (korv::steadyNow() > deadline) co_return;
    }
}

QCoro::Task<void> startPipeline(const OptimisticAttachmentHooks& hooks, QWidget* context, KorvChatDataPtr chat,
                                QList<PickedFile> files, bool bundleImages) {
    if (hooks.startSend) {
        co_await hooks.startSend(context, std::move(chat), std::move(files), bundleImages);
        co_return;
    }
    FileSendOptions options;
    options.bundleImages = bundleImages;
    co_await apipickFiles_or_shareStart(context, std::move(chat), std::move(files), options);
}

void dismissKeyboardFocus() {
    if (QWidget* focused = QApplication::focusWidget()) focused->clearFocus();
}

}  // namespace

QCoro::Task<void> previewAndSend(QWidget* context, KorvChatDataPtr chatData, QList<PickedFile> files,
                                 OptimisticAttachmentHooks hooks, const ChatAttachmentPreviewRequest& request) {
    const ChatAttachmentPreviewRequest captured = request;
    const std::optional<ChatAttachmentPreviewSelection> selection = co_await captured.show(files);
    if (!selection || !captured.readyToSend()) {
        captured.releaseEdited();
        co_return;
    }
    std::exception_ptr failure;
    try {
        co_await sendAttachmentsWithOptimistic(context, chatData, selection->files, selection->bundle, hooks);
    } catch (...) {
        failure = std::current_exception();
    }
    // The send has read the edited photos (or given up on them).
    captured.releaseEdited();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace chat_attachment_handler

namespace cah = chat_attachment_handler;

OptimisticAttachmentHooks OptimisticAttachmentHooks::forListController(ChatMessageListController* controller,
                                                                       std::function<void()> scrollToBottom) {
    QPointer<ChatMessageListController> list(controller);
    OptimisticAttachmentHooks hooks;
    hooks.onOptimisticSend = [list, scrollToBottom = std::move(scrollToBottom)](const ChatMessagePtr& message) {
        if (!list) return;
        list->addOptimistic(message);
        if (!scrollToBottom) return;
        korv::postMicrotask([list, scrollToBottom] {
            if (list && !list->isDisposed()) scrollToBottom();
        });
    };
    hooks.removeOptimistic = [list](const QString& code) {
        if (list) list->removeOptimistic(code);
    };
    hooks.syncFromDriver = [list] {
        if (list) list->syncFromDriver();
    };
    return hooks;
}

QCoro::Task<void> sendAttachmentsWithOptimistic(QWidget* contextWidget, KorvChatDataPtr chatData,
                                                QList<PickedFile> files, bool bundleImages,
                                                OptimisticAttachmentHooks hooks) {
    const QPointer<QWidget> context(contextWidget);
    qint64 total = 0;
    for (const PickedFile& f : std::as_const(files)) total += f.size;
    if (files.isEmpty() || files.size() > kMaxFilesPerSend || total > kMaxBytesPerSend) {
        // Over a limit the pipeline shows its alert; no placeholder for a send that will not start.
        co_await cah::startPipeline(hooks, context, chatData, files, bundleImages);
        co_return;
    }
    const SessionFence fence;
    const QList<cah::OptimisticTempRef> temps =
        co_await cah::buildOptimisticTemps(chatData, cah::classifyForOptimistic(files), bundleImages);
    if (!context || fence.stale()) co_return;

    auto& registry = ChatUploadProgressRegistry::instance();
    QList<korv::TimerId> timers;
    for (const auto& t : temps) {
        auto handle = std::make_shared<ChatUploadProgressHandle>();
        handle->tempCode = t.tempCode;
        registry.add(handle, cah::tempFilePaths(*t.message));
        const std::weak_ptr<ChatUploadProgressHandle> weak = handle;
        timers << korv::Clock::instance().schedule(std::chrono::seconds(cah::kDelayedNoticeSeconds),
                                                   korv::processContext(), [weak] {
                                                       const auto h = weak.lock();
                                                       if (h && !h->statusText.value()) {
                                                           h->statusText.setValue(korv_localization::getLocalizedLabel(
                                                               QStringLiteral("upload_is_delayed_please_check")));
                                                       }
                                                   });
    }
    for (const auto& t : temps) {
        if (hooks.onOptimisticSend) hooks.onOptimisticSend(t.message);
    }
    const auto cleanUp = [&] {
        for (const auto& t : temps) {
            if (hooks.removeOptimistic) hooks.removeOptimistic(t.tempCode);
        }
        for (korv::TimerId id : timers) korv::Clock::instance().cancel(id);
        for (const auto& t : temps) {
            // The registry drops only the path entries that still hold this temp's handle.
            registry.remove(t.tempCode);
            registry.abortedOptimisticTempCodes().remove(t.tempCode);
        }
    };
    std::exception_ptr failure;
    try {
        co_await cah::startPipeline(hooks, context, chatData, files, bundleImages);
        co_await cah::reconcileOptimistic(context, chatData, temps, hooks, fence);
    } catch (...) {
        failure = std::current_exception();
    }
    cleanUp();
    if (failure) std::rethrow_exception(failure);
}

namespace chat_attachment_handler {
namespace {

QCoro::Task<void> pickAndSend(QWidget* contextWidget, KorvChatDataPtr chatData, OptimisticAttachmentHooks hooks,
                              bool imagesOnly) {
    const QPointer<QWidget> context(contextWidget);
    const ChatAttachmentPreviewRequest request = ChatAttachmentPreviewRequest::capture(contextWidget, chatData);
    dismissKeyboardFocus();
    if (!request.readyToSend()) co_return;
    const ChatAttachmentScreensSink::Pick pick =
        co_await ChatAttachmentScreensSink::instance().pickFiles(context, imagesOnly);
    if (!pick.error.isEmpty()) {
        qaivDebugCIF((imagesOnly ? QStringLiteral("[attach] _pickImageXFiles error: ")
                                 : QStringLiteral("[attach] pickAndSendFiles error: ")) +
                     pick.error);
        co_return;
    }
    if (pick.paths.isEmpty() || !request.isCurrent()) co_return;
    const QList<PickedFile> files = bakeFromPaths(pick.paths);
    if (files.isEmpty() || !context) co_return;
    co_await previewAndSend(context, chatData, files, hooks, request);
}

}  // namespace
}  // namespace chat_attachment_handler

QCoro::Task<void> pickAndSendImages(QWidget* context, KorvChatDataPtr chatData, OptimisticAttachmentHooks hooks) {
    co_await cah::pickAndSend(context, std::move(chatData), std::move(hooks), true);
}

QCoro::Task<void> pickAndSendFiles(QWidget* context, KorvChatDataPtr chatData, OptimisticAttachmentHooks hooks) {
    co_await cah::pickAndSend(context, std::move(chatData), std::move(hooks), false);
}

QCoro::Task<bool> retryAttachmentPaths(QWidget* contextWidget, KorvChatDataPtr chatData, QStringList paths,
                                       bool bundleImages, OptimisticAttachmentHooks hooks) {
    const QPointer<QWidget> context(contextWidget);
    const QList<PickedFile> files = cah::bakeFromPaths(paths);
    if (files.isEmpty() || !context) co_return false;
    co_await sendAttachmentsWithOptimistic(context, std::move(chatData), files, bundleImages, std::move(hooks));
    co_return true;
}
