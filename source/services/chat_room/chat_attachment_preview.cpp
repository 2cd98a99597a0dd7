#include "services/chat_room/chat_attachment_preview.h"

#include <QApplication>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#include "library_statusManager/korv_interface_provider.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/media_viewer/media_staging.h"

namespace chat_attachment_preview_detail {

QString roomCodeOf(const KorvChatDataPtr& chat) {
    const auto room = chat ? chat->getRoomInfo() : nullptr;
    return room ? room->roomcode : QString();
}

template <class T>
QCoro::Task<korv::Unit> storeInto(QCoro::Task<T> task, std::shared_ptr<T> out) {
    *out = co_await std::move(task);
    co_return korv::Unit{};
}

// Awaits the task; once the context is gone the caller is never resumed.
template <class T>
QCoro::Task<T> boundTo(QWidget* context, QCoro::Task<T> task) {
    auto out = std::make_shared<T>();
    auto done = korv::startDetached(storeInto<T>(std::move(task), out));
    co_await done->wait(context);
    co_return std::move(*out);
}

void dropEdited(QStringList& edited, const std::function<bool(const QString&)>& drop) {
    for (auto it = edited.begin(); it != edited.end();) {
        if (drop(*it)) {
            media_staging::removeEditedPhoto(*it);
            it = edited.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace chat_attachment_preview_detail

namespace capd = chat_attachment_preview_detail;

ChatAttachmentPreviewRequest ChatAttachmentPreviewRequest::capture(QWidget* context, KorvChatDataPtr chatData) {
    ChatAttachmentPreviewRequest r;
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    r._context = context;
    r._chatData = std::move(chatData);
    r._userCode = me.userCode;
    r._userGroup = me.groupCode;
    r._roomCode = capd::roomCodeOf(r._chatData);
    r._chatGroup = r._chatData ? r._chatData->groupCode : QString();
    return r;
}

bool ChatAttachmentPreviewRequest::stillSameTarget() const {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    return me.userCode == _userCode && me.groupCode == _userGroup && capd::roomCodeOf(_chatData) == _roomCode &&
           _chatData && _chatData->groupCode == _chatGroup;
}

bool ChatAttachmentPreviewRequest::isCurrent() const { return _context && !_epoch.stale() && stillSameTarget(); }

bool ChatAttachmentPreviewRequest::readyToSend() const {
    if (!isCurrent()) return false;
    // A page pushed over the room hides it in the navigator's stack; a dialog
    // or popup over it is modal or grabs the input.
    if (!_context->isVisible()) return false;
    return QApplication::activeModalWidget() == nullptr && QApplication::activePopupWidget() == nullptr;
}

QCoro::Task<std::optional<ChatAttachmentPreviewSelection>> ChatAttachmentPreviewRequest::show(
    QList<PickedFile> files) const {
    if (files.isEmpty() || !readyToSend()) co_return std::nullopt;
    const ChatAttachmentPreviewRequest self = *this;
    ChatPhotoEdit edit = [self](PickedFile file) { return self.edit(std::move(file)); };
    ChatPhotoEditable canEdit = [](const PickedFile& f) { return chat_attachment_preview::isEditableChatPhoto(f); };
    const std::optional<FilePreviewAnswer> answer = co_await capd::boundTo(
        self._context.data(), ChatAttachmentScreensSink::instance().showPreview(self._context, files, edit, canEdit));
    const bool known = answer && (answer->action == QLatin1String("send_bundle") ||
                                  answer->action == QLatin1String("send_individual"));
    if (!known || answer->files.isEmpty() || !self.readyToSend()) {
        self.releaseEdited();
        co_return std::nullopt;
    }
    // Edits the sheet replaced or removed are not sent: they go now.
    QStringList kept;
    for (const PickedFile& f : answer->files) kept << f.path;
    capd::dropEdited(*self._edited, [&kept](const QString& path) { return !kept.contains(path); });
    co_return ChatAttachmentPreviewSelection{answer->files, answer->action == QLatin1String("send_bundle")};
}

QCoro::Task<std::optional<PickedFile>> ChatAttachmentPreviewRequest::edit(PickedFile file) const {
    if (!isCurrent() || !chat_attachment_preview::isEditableChatPhoto(file)) co_return std::nullopt;
    const ChatAttachmentPreviewRequest self = *this;
    std::function<bool()> stillCurrent = [self] { return self.isCurrent(); };
    const std::optional<QString> edited = co_await capd::boundTo(
        self._context.data(), ChatAttachmentScreensSink::instance().editPhoto(self._context, file.path, stillCurrent));
    if (!edited) co_return std::nullopt;
    self._edited->append(*edited);
    if (!self.isCurrent()) {
        self.releaseEdited();
        co_return std::nullopt;
    }
    std::optional<PickedFile> out = chat_attachment_preview::chatPhotoFile(*edited);
    if (!self.isCurrent()) {
        self.releaseEdited();
        co_return std::nullopt;
    }
    co_return out;
}

void ChatAttachmentPreviewRequest::releaseEdited() const {
    capd::dropEdited(*_edited, [](const QString&) { return true; });
}

namespace chat_attachment_preview {

bool isEditableChatPhoto(const PickedFile& file) {
    static const QRegularExpression pattern(QStringLiteral("\\.(png|jpg|jpeg|bmp|webp|heic|heif)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    return !file.path.isEmpty() && pattern.match(file.name).hasMatch();
}

std::optional<PickedFile> chatPhotoFile(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists() || !info.isFile() || info.size() == 0) return std::nullopt;
    return PickedFile{path, info.fileName(), info.size(), QStringLiteral("korvani")};
}

}  // namespace chat_attachment_preview
