#include "library_widgets/chat_room/chat_room_file_intake.h"

#include <QBuffer>
#include <QClipboard>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QMimeData>
#include <QSaveFile>
#include <QSet>
#include <QTemporaryDir>
#include <QUrl>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "platform/net_errors.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "services/chat_room/chat_attachment_preview.h"

namespace chat_room_file_intake_detail {

QCoro::Task<korv::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}

bool isPng(const QByteArray& b) { return b.size() >= 4 && b.startsWith("\x89PNG"); }

QStringList localPaths(const QMimeData* mime) {
    QStringList paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    return paths;
}

// Runs on the worker: raw bytes → PNG bytes, or none.
std::optional<QByteArray> pngOfImage(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) return std::nullopt;
    return out;
}

}  // namespace chat_room_file_intake_detail

namespace crfi = chat_room_file_intake_detail;

ChatRoomFileIntake::ChatRoomFileIntake(QWidget* screen, Config config)
    : QObject(screen), _screen(screen), _config(std::move(config)) {
    if (screen) installDropTarget(screen);
}

void ChatRoomFileIntake::installDropTarget(QWidget* target) {
    if (!target) return;
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

bool ChatRoomFileIntake::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!crfi::localPaths(drag->mimeData()).isEmpty()) {
            drag->acceptProposedAction();
            return true;
        }
    } else if (event->type() == QEvent::Drop) {
        auto* drop = static_cast<QDropEvent*>(event);
        const QStringList paths = crfi::localPaths(drop->mimeData());
        if (!paths.isEmpty()) {
            drop->acceptProposedAction();
            korv::runDetached(handleDroppedPaths(paths), "CIF_V2 dropped files");
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QWidget* ChatRoomFileIntake::flowWidget() const {
    QWidget* w = _config.flowContext ? _config.flowContext() : nullptr;
    return w ? w : _screen.data();
}

void ChatRoomFileIntake::setPreviewBusy(bool busy) {
    if (_previewBusy == busy) return;
    _previewBusy = busy;
    Q_EMIT previewBusyChanged(busy);
}

QCoro::Task<void> ChatRoomFileIntake::reportUnreadable(QStringList paths, ChatAttachmentPreviewRequest request) {
    QStringList names;
    for (const QString& p : std::as_const(paths)) names << QFileInfo(p).fileName();
    qaivDebugPrint(QStringLiteral("[CIF_V2] paste/drop 읽을 수 없는 파일: ") + paths.join(QStringLiteral(", ")));
    if (!request.isCurrent()) co_return;
    const QString text = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chatroom_file_unreadable"), {{QStringLiteral("files"), names.join(QLatin1Char('\n'))}});
    auto shown = korv::startDetached(crfi::asUnit(lib_korv_ui::showKorvAdaptiveAlert(request.context(), QString(), text)));
    co_await shown->wait(this);
}

QCoro::Task<void> ChatRoomFileIntake::handleDroppedPaths(QStringList paths) {
    if (paths.isEmpty()) co_return;
    const ChatAttachmentPreviewRequest request = ChatAttachmentPreviewRequest::capture(flowWidget(), _config.chatData);
    const Baked baked = bakeFromPaths(paths);
    if (!baked.unreadable.isEmpty()) co_await reportUnreadable(baked.unreadable, request);
    if (!baked.files.isEmpty() && request.readyToSend()) co_await previewAndSendFiles(baked.files, request);
}

QCoro::Task<bool> ChatRoomFileIntake::handleComposerPasteFiles() {
    const ChatAttachmentPreviewRequest request = ChatAttachmentPreviewRequest::capture(flowWidget(), _config.chatData);
    try {
        const QStringList paths = clipboardFilePaths();
        if (!paths.isEmpty()) {
            const Baked baked = bakeFromPaths(paths.mid(0, kMaxPastedPaths));
            if (!baked.unreadable.isEmpty()) co_await reportUnreadable(baked.unreadable, request);
            if (!baked.files.isEmpty() && request.isCurrent()) co_await previewAndSendFiles(baked.files, request);
            // Taken when something was there for it, read or reported.
            co_return !baked.files.isEmpty() || !baked.unreadable.isEmpty();
        }
        auto pending = korv::startDetached(clipboardImageBytes());
        const std::optional<QByteArray> image = co_await pending->wait(this);
        if (!image) co_return false;
        auto converting = korv::startDetached(uploadablePastedImageBytes(*image));
        const std::optional<QByteArray> uploadable = co_await converting->wait(this);
        if (!uploadable) {
            if (request.isCurrent()) {
                auto shown = korv::startDetached(crfi::asUnit(lib_korv_ui::showKorvAdaptiveAlert(
                    request.context(), QString(), QString(), QStringLiteral("chatroom_paste_unsupported"))));
                co_await shown->wait(this);
            }
            co_return true;
        }
        const std::optional<PickedFile> file = bakePastedImageBytes(*uploadable);
        if (!file) {
            const QStringList unreadable{QStringLiteral("pasted.png")};
            co_await reportUnreadable(unreadable, request);
            co_return true;
        }
        const QList<PickedFile> pasted{*file};
        if (request.isCurrent()) co_await previewAndSendFiles(pasted, request);
        co_return true;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] clipboard paste check failed: ") +
                       korv::errorText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<void> ChatRoomFileIntake::previewAndSendFiles(QList<PickedFile> files, ChatAttachmentPreviewRequest request) {
    if (files.isEmpty() || !_screen || _previewBusy) co_return;
    setPreviewBusy(true);
    std::exception_ptr failure;
    try {
        auto shown = korv::startDetached(request.show(files));
        const std::optional<ChatAttachmentPreviewSelection> selection = co_await shown->wait(this);
        if (selection && _screen && request.readyToSend()) {
            auto sent = korv::startDetached(crfi::asUnit(sendAttachmentsWithOptimistic(
                request.context(), _config.chatData, selection->files, selection->bundle, _config.hooks)));
            co_await sent->wait(this);
            if (_screen && request.isCurrent() && _config.hooks.syncFromDriver) _config.hooks.syncFromDriver();
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Sent, dropped or failed: the flow's edited photos are no longer needed.
    request.releaseEdited();
    setPreviewBusy(false);
    if (failure) std::rethrow_exception(failure);
}

// ---------------------------------------------------------------- steps

ChatRoomFileIntake::Baked ChatRoomFileIntake::bakeFromPaths(const QStringList& paths) {
    Baked out;
    QSet<QString> seen;
    for (const QString& path : paths) {
        if (seen.contains(path)) continue;
        seen.insert(path);
        const QFileInfo info(path);
        QFile probe(path);
        if (!info.exists() || !info.isFile() || !probe.open(QIODevice::ReadOnly)) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] paste/drop 파일 없음(스킵): ") + path);
            out.unreadable << path;
            continue;
        }
        out.files << PickedFile{path, info.fileName(), info.size(), QStringLiteral("korvani")};
    }
    return out;
}

bool ChatRoomFileIntake::isServerReadableImage(const QByteArray& b) {
    if (b.size() >= 4 && b.startsWith("\x89PNG")) return true;
    if (b.size() >= 3 && b.startsWith("\xFF\xD8\xFF")) return true;
    if (b.size() >= 4 && b.startsWith("GIF8")) return true;
    return b.size() >= 12 && b.startsWith("RIFF") && b.mid(8, 4) == "WEBP";
}

std::optional<QByteArray> ChatRoomFileIntake::reencodePastedImageToPng(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes)) return std::nullopt;
    return crfi::pngOfImage(image);
}

QCoro::Task<std::optional<QByteArray>> ChatRoomFileIntake::uploadablePastedImageBytes(QByteArray bytes) {
    if (isServerReadableImage(bytes)) co_return bytes;
    try {
        // Named: g++ 12 destroys the captures of a temporary inside co_await twice.
        QFuture<std::optional<QByteArray>> reencoded =
            QtConcurrent::run([bytes] { return reencodePastedImageToPng(bytes); });
        co_return co_await reencoded;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] pasted image re-encode failed: ") +
                       korv::errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

std::optional<PickedFile> ChatRoomFileIntake::bakePastedImageBytes(const QByteArray& bytes) {
    const QString name = crfi::isPng(bytes) ? QStringLiteral("pasted.png") : QStringLiteral("pasted.jpg");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/korv-chat-paste-XXXXXX"));
    if (!dir.isValid()) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] pasted image bake failed: ") + dir.errorString());
        return std::nullopt;
    }
    // The file outlives the send; the folder is left in the temporary directory.
    dir.setAutoRemove(false);
    const QString path = dir.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) || file.write(bytes) != bytes.size() || !file.flush()) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] pasted image bake failed: ") + file.errorString());
        return std::nullopt;
    }
    file.close();
    return PickedFile{path, name, bytes.size(), QStringLiteral("korvani")};
}

QStringList ChatRoomFileIntake::clipboardFilePaths() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? crfi::localPaths(clipboard->mimeData()) : QStringList();
}

QCoro::Task<std::optional<QByteArray>> ChatRoomFileIntake::clipboardImageBytes() {
    const QClipboard* clipboard = QGuiApplication::clipboard();
    const QMimeData* mime = clipboard ? clipboard->mimeData() : nullptr;
    if (!mime) co_return std::nullopt;
    // The image as the source wrote it keeps its format (a GIF stays a GIF).
    for (const QString& format : mime->formats()) {
        if (!format.startsWith(QLatin1String("image/"))) continue;
        const QByteArray data = mime->data(format);
        if (!data.isEmpty()) co_return data;
    }
    if (!mime->hasImage()) co_return std::nullopt;
    const QImage image = qvariant_cast<QImage>(mime->imageData());
    QFuture<std::optional<QByteArray>> encoded = QtConcurrent::run([image] { return crfi::pngOfImage(image); });
    co_return co_await encoded;
}
