#include "views/chat_room/actions/chat_room_action_handler.h"

#include <algorithm>

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>
#include <QUrlQuery>
#include <QUuid>

#include "common/codes.h"
#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"
#include "common/room_group_context.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/bubbles/media/attachment_cache_key.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "platform/file_launcher.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "services/chat_send/external_share.h"
#include "services/chat_send/share_to_friend.h"
#include "services/multi_window/attachment_expiry_service.h"
#include "services/multi_window/desktop_download_tracker.h"
#include "views/chat_room/actions/chat_room_action_screens.h"
#include "views/chat_room/actions/chat_room_await.h"

namespace chat_room_actions {

namespace handler_detail {

bool supported(qint64 version) { return ContentCompatibility::chat(version).support == ContentSupport::supported; }

bool isDesktop() {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS)
    return false;
#else
    return true;
#endif
}

QString textOf(const korv::Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

}  // namespace handler_detail

QString uniqueFileInFolder(const QString& folder, const QString& name) {
    return folder + QLatin1Char('/') + resolveUniqueFileName(folder, transfer_helper::sanitizeFileName(name));
}

bool isOpenableLink(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString filenameFromMessage(const ChatMessage& m) {
    for (const QList<korv::Json>* list :
         {&m.msgAttachmentDocuments, &m.msgAttachmentArchives, &m.msgAttachmentExecuteables,
          &m.msgAttachmentUndefineds, &m.msgAttachmentVideos, &m.msgAttachmentSounds}) {
        if (list->isEmpty()) continue;
        const korv::Json& first = list->first();
        for (const char* key : {"infomation", "content_data"}) {
            const auto it = first.find(key);
            if (it == first.end() || !it->is_object()) continue;
            const QString name = handler_detail::textOf(*it, "filename");
            return name.isEmpty() ? QStringLiteral("file") : name;
        }
        return QStringLiteral("file");
    }
    return QStringLiteral("file");
}

std::optional<QStringList> blockedImageTargets(const ChatBubbleData& bubble) {
    if (!bubble.images) return std::nullopt;
    QStringList codes;
    for (const ImageItem& item : bubble.images->images) {
        if (item.nsfwStatus.value_or(QString()) != QLatin1String("blocked")) continue;
        const QString code = QUrlQuery(QUrl(item.url)).queryItemValue(QStringLiteral("code"));
        if (!code.isEmpty()) codes << code;
    }
    if (codes.isEmpty()) return std::nullopt;
    return codes;
}

ChatRoomActionHandlerV2::ChatRoomActionHandlerV2(std::shared_ptr<KorvChatData> chatData,
                                                 ChatRoomActionCallbacks callbacks, QObject* parent)
    : QObject(parent), _chatData(std::move(chatData)), _cb(std::move(callbacks)) {}

QWidget* ChatRoomActionHandlerV2::context() const { return _cb.currentContext ? _cb.currentContext() : nullptr; }

ChatMessagePtr ChatRoomActionHandlerV2::find(const QString& code) const {
    return _cb.findMessage ? _cb.findMessage(code) : nullptr;
}

// ---- taps on the bubble

void ChatRoomActionHandlerV2::onBubbleTap(const ChatBubbleData& bubble) {
    if (!handler_detail::supported(bubble.msgVersion) && !bubble.legacyPreview) return;
    if (_cb.dismissInput) _cb.dismissInput();
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m) return;
    if (_cb.markMentionRead) _cb.markMentionRead(m);
    ChatRoomActionScreens::instance().openMessageArticle(context(), m, _chatData);
}

void ChatRoomActionHandlerV2::openReanalyze(const ChatBubbleData& bubble, const ChatMessagePtr& m) {
    auto& screens = ChatRoomActionScreens::instance();
    if (!screens.canRequestReanalyze(*m)) return;
    QPointer<ChatRoomActionHandlerV2> self(this);
    korv::runDetached(
        [](QPointer<ChatRoomActionHandlerV2> self, QWidget* ctx, ChatMessagePtr m,
           std::optional<QStringList> targets) -> QCoro::Task<void> {
            co_await ChatRoomActionScreens::instance().openReanalyzeSheet(ctx, m, targets);
            if (self && self->_cb.requestRebuild) self->_cb.requestRebuild();
        }(self, context(), m, blockedImageTargets(bubble)),
        "CIF_V2.reanalyze");
}

void ChatRoomActionHandlerV2::onBubbleLongPress(const ChatBubbleData& bubble, QPoint globalPos, QWidget* ctx) {
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m || m->isDeleted) return;
    if (m->isProtected) {
        openReanalyze(bubble, m);
        return;
    }
    if (_cb.showBubbleMenu) _cb.showBubbleMenu(ctx, globalPos, m, std::nullopt);
}

void ChatRoomActionHandlerV2::onSwipeReply(const ChatBubbleData& bubble) {
    if (!handler_detail::supported(bubble.msgVersion)) return;
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m || !handler_detail::supported(m->msgVersion)) return;
    if (_cb.startReply) _cb.startReply(m);
}

void ChatRoomActionHandlerV2::onReplyTap(const QString& msgcode) {
    if (_cb.scrollToMessage) korv::runDetached(_cb.scrollToMessage(msgcode), "CIF_V2.replyJump");
}

void ChatRoomActionHandlerV2::onReplyCountTap(const ChatBubbleData& bubble) {
    const ChatMessagePtr parent = find(bubble.msgcode);
    if (!parent) return;
    QList<ChatMessagePtr> replies;
    for (const ChatMessagePtr& m : KORV_INTERFACE_PROVIDER::instance().chatMessagePool().list()) {
        if (m->parent == parent->msgcode && !m->isDeleted) replies << m;
    }
    if (replies.isEmpty()) return;
    std::stable_sort(replies.begin(), replies.end(), [](const ChatMessagePtr& a, const ChatMessagePtr& b) {
        return a->msgcode.toLongLong() < b->msgcode.toLongLong();
    });
    const RoomMainPtr room = _chatData->getRoomInfo();
    QPointer<ChatRoomActionHandlerV2> self(this);
    ChatRoomActionScreens::instance().openReplyThread(context(), replies, room ? room->groupcode : _chatData->groupCode,
                                                      parent, [self](QString code) {
                                                          if (self) self->onReplyTap(code);
                                                      });
}

void ChatRoomActionHandlerV2::onProfileTap(const QString& usercode) {
    const RoomMainPtr room = _chatData->getRoomInfo();
    if (!room) return;
    const auto& members = room->memberSetupCompletion();
    const auto it = std::find_if(members.begin(), members.end(),
                                 [&](const UserPtr& u) { return u && u->userCode == usercode; });
    if (it == members.end()) return;
    lib_korv_ui::KorvUserProfileOpenSink::instance().openUserProfile(context(), room_group_context::roomGroupOrDetached(*room), room, *it);
}

void ChatRoomActionHandlerV2::onLinkTap(const QString& link) {
    // A link that names another scheme (javascript:, file:, a custom handler)
    // is refused before formatURL could turn it into a web address.
    static const QRegularExpression schemePrefix(QStringLiteral("^\\s*([A-Za-z][A-Za-z0-9+-]*):"));
    const QRegularExpressionMatch named = schemePrefix.match(link);
    const bool otherScheme = named.hasMatch() && named.captured(1).compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 &&
                             named.captured(1).compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
    // A web scheme in any letter case is taken as written; only a bare address is completed.
    const QString text = named.hasMatch() ? link.trimmed() : lib_korv_data_web::formatURL(link.trimmed());
    const QUrl url(otherScheme ? QString() : text, QUrl::StrictMode);
    if (!isOpenableLink(url)) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] onLinkTap 실패: not an http(s) link with a host: ") + link);
        return;
    }
    if (!UrlOpener::instance().open(url, UrlOpener::Mode::externalApplication)) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] onLinkTap 실패: nothing opened ") + url.toString());
    }
}

void ChatRoomActionHandlerV2::onDateDividerTap(korv::TimePoint localTime) {
    if (_cb.dismissInput) _cb.dismissInput();
    if (!_cb.openDateCalendar) return;
    const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(localTime.time_since_epoch()).count();
    const QDate day = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date();
    korv::runDetached(_cb.openDateCalendar(day), "CIF_V2.dateCalendar");
}

// ---- images

void ChatRoomActionHandlerV2::onImageTap(const ChatBubbleData& bubble, int index) {
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m || m->isDeleted) return;
    if (m->isProtected) {
        openReanalyze(bubble, m);
        return;
    }
    if (handler_detail::isDesktop()) {
        const QList<korv::Json> media =
            !m->msgAttachmentVideos.isEmpty() ? m->msgAttachmentVideos : ChatUrlAttachmentProjection::images(*m);
        if (!media.isEmpty()) {
            const korv::Json& entry = media.at(std::clamp(index, 0, static_cast<int>(media.size()) - 1));
            if (handler_detail::textOf(entry, "nsfw_status") == QLatin1String("blocked")) {
                onProtectedTap(bubble);
                return;
            }
        }
    }
    if (_cb.dismissInput) _cb.dismissInput();
    if (_cb.openMediaViewer) korv::runDetached(_cb.openMediaViewer(m, index), "CIF_V2.mediaViewer");
}

void ChatRoomActionHandlerV2::onImageLongPress(const ChatBubbleData& bubble, int index, QPoint globalPos,
                                               QWidget* ctx) {
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m) return;
    if (m->isProtected || m->isDeleted) {
        onBubbleLongPress(bubble, globalPos, ctx);
        return;
    }
    const int attached = static_cast<int>(m->msgAttachmentImages.size());
    const int shown = bubble.images ? static_cast<int>(bubble.images->images.size()) : 0;
    if (index >= 0 && index < attached) {
        if (_cb.showImageMenu) _cb.showImageMenu(ctx, globalPos, m, index);
    } else if (index >= attached && index < shown) {
        onBubbleLongPress(bubble, globalPos, ctx);
    }
}

// ---- files

bool ChatRoomActionHandlerV2::isExternalFile(const ChatBubbleData& bubble, const QString& url) const {
    if (!bubble.files) return false;
    return std::any_of(bubble.files->files.begin(), bubble.files->files.end(),
                       [&](const FileItem& f) { return f.file == url && f.fromUrl; });
}

bool ChatRoomActionHandlerV2::externalFileStillAvailable(const ChatBubbleData& bubble, const QString& url) const {
    if (!isExternalFile(bubble, url)) return true;
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m) return false;
    const auto linked = ChatUrlAttachmentProjection::of(*m);
    return std::any_of(linked.begin(), linked.end(), [&](const ChatUrlAttachment& a) { return a.file == url; });
}

void ChatRoomActionHandlerV2::showArchivedDialog() {
    QWidget* ctx = context();
    if (!ctx) return;
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(ctx, QStringLiteral("attachment_expired_short"), QString(),
                                                         QStringLiteral("attachment_expired"), QStringLiteral("ok")),
                      "CIF_V2.archivedDialog");
}

void ChatRoomActionHandlerV2::onFileTap(const ChatBubbleData& bubble, const QString& url, const QString& name) {
    korv::runDetached(runFileAction(FileMode::tap, bubble, url, name), "CIF_V2.fileTap");
}
void ChatRoomActionHandlerV2::onFileSave(const ChatBubbleData& bubble, const QString& url, const QString& name) {
    korv::runDetached(runFileAction(FileMode::save, bubble, url, name), "CIF_V2.fileSave");
}
void ChatRoomActionHandlerV2::onFileSaveAs(const ChatBubbleData& bubble, const QString& url, const QString& name) {
    korv::runDetached(runFileAction(FileMode::saveAs, bubble, url, name), "CIF_V2.fileSaveAs");
}

QCoro::Task<void> ChatRoomActionHandlerV2::runFileAction(FileMode mode, ChatBubbleData bubble, QString url,
                                                         QString name) {
    if (!externalFileStillAvailable(bubble, url)) co_return;
    const ChatMessagePtr m = find(bubble.msgcode);
    if (mode == FileMode::tap && m && (m->isProtected || m->isDeleted)) co_return;
    if (AttachmentExpiryService::isExpired(url)) {
        showArchivedDialog();
        co_return;
    }
    if (_fileActionBusy) co_return;
    _fileActionBusy = true;
    if (mode == FileMode::tap && (name.isEmpty() || name == QLatin1String("file"))) {
        name = m ? filenameFromMessage(*m) : url.section(QLatin1Char('/'), -1);
    }
    std::optional<QString> target;
    if (mode != FileMode::saveAs) {
        const std::optional<QString> folder =
            _cb.downloadsFolder ? _cb.downloadsFolder()
                                : std::optional<QString>(
                                      QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        if (folder && !folder->isEmpty()) target = uniqueFileInFolder(*folder, name);
    }
    QPointer<QWidget> ui(context());
    std::optional<transfer_helper::TransferResponse> saved;
    if (ui && externalFileStillAvailable(bubble, url)) {
        try {
            // Never opened after saving: opening is the user's own act.
            saved = co_await awaitFor(
                this, transfer_helper::downloadAndSaveFile_desktop_with_Caching(ui, target, url, name, false));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[CIF_V2] file download failed: ") + url);
        }
        recordSavedDownload(bubble, saved, url);
    }
    _fileActionBusy = false;
    emit fileActionFinished();
}

void ChatRoomActionHandlerV2::recordSavedDownload(const ChatBubbleData& bubble,
                                                  const std::optional<transfer_helper::TransferResponse>& saved,
                                                  const QString& url) {
    if (!saved || saved->requestPath.isEmpty() || !QFileInfo::exists(saved->requestPath)) return;
    const bool external = isExternalFile(bubble, url);
    const QString key = external ? bubbles::media::externalAttachmentCacheKey(bubble.msgcode, url) : bubble.msgcode;
    if (!external) {
        if (const ChatMessagePtr m = find(bubble.msgcode)) m->cachedFilePath = saved->requestPath;
    }
    // Stores the path in "chat_FileCache" and tells the file bubbles.
    DesktopDownloadTracker::record(bubble.roomcode, key, saved->requestPath);
}

void ChatRoomActionHandlerV2::onFileOpen(const QString& localPath) {
    korv::runDetached(openFile(localPath), "CIF_V2.fileOpen");
}

QCoro::Task<void> ChatRoomActionHandlerV2::openFile(QString localPath) {
    if (localPath.isEmpty()) co_return;
    // A program, script or desktop entry is never started from a chat: shown in its folder instead.
    if (transfer_helper::isProgramLikeFile(QFileInfo(localPath).fileName())) {
        co_await revealFile(localPath);
        co_return;
    }
    QPointer<QWidget> ui(context());
    // Text files open in the in-app reader; it reads the saved copy itself.
    const QString fileName = QFileInfo(localPath).fileName();
    if (ui && TextAttachmentDocument::supports(fileName)) {
        QCoro::Task<bool> reading = text_attachment_viewer::openTextAttachment(ui, fileName, localPath);
        const bool taken = co_await awaitFor(this, std::move(reading));
        if (taken) co_return;
    }
    bool opened = true;
    try {
        co_await awaitDoneFor(this, korv::FileLauncher::instance().open(localPath));
    } catch (const std::exception& e) {
        opened = false;
        qaivDebugPrint(QStringLiteral("[CIF_V2] onFileOpen error: ") + QString::fromUtf8(e.what()));
    }
    if (!opened && ui) lib_korv_ui::showKorvSnackBar(ui, roomText("attachment_open_failed"), std::chrono::seconds(2));
}

void ChatRoomActionHandlerV2::onFileReveal(const QString& localPath) {
    korv::runDetached(revealFile(localPath), "CIF_V2.fileReveal");
}

QCoro::Task<void> ChatRoomActionHandlerV2::revealFile(QString localPath) {
    if (localPath.isEmpty()) co_return;
    try {
        co_await awaitDoneFor(this, transfer_helper::revealInFileManager(localPath));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] onFileReveal error: ") + QString::fromUtf8(e.what()));
    }
}

// ---- protected and personal-data marks

void ChatRoomActionHandlerV2::onProtectedTap(const ChatBubbleData& bubble) {
    QWidget* ctx = context();
    if (!ctx) return;
    const ChatMessagePtr m = find(bubble.msgcode);
    const bool sender = bubble.isMine;
    QStringList parts;
    const QString guide = roomText(sender ? "moderation.guide.content.sender" : "moderation.guide.content.receiver");
    const QStringList pieces = guide.split(QStringLiteral("\n\n"));
    if (!pieces.first().trimmed().isEmpty()) parts << pieces.first();
    if (sender && m && m->isProtected) {
        static const QRegularExpression storedName(QStringLiteral("^[0-9a-fA-F]{32,}\\.[A-Za-z0-9]+$"));
        const QString earlier = m->originalBeforeProtection.value_or(QString()).trimmed();
        if (!earlier.isEmpty() && !storedName.match(earlier).hasMatch()) parts << earlier;
    }
    if (sender && m) {
        const QString reason = m->verdictReason.value_or(QString()).trimmed();
        const QString summary = m->verdictSummary.value_or(QString()).trimmed();
        if (!reason.isEmpty() || !summary.isEmpty()) {
            parts << roomText("moderation.guide.reason.label") + QStringLiteral("\n") +
                         QStringList({reason, summary}).filter(QRegularExpression(QStringLiteral("\\S"))).join(QLatin1Char('\n'));
        }
    }
    if (sender && bubble.images) {
        const auto& items = bubble.images->images;
        const auto blocked = std::count_if(items.begin(), items.end(), [](const ImageItem& i) {
            return i.nsfwStatus.value_or(QString()) == QLatin1String("blocked");
        });
        if (blocked > 0) {
            parts << (items.size() == 1 ? roomText("moderation.guide.image_single")
                                        : roomText("moderation.guide.image_flagged") +
                                              QStringLiteral(": %1 / %2").arg(blocked).arg(items.size()));
        }
    }
    if (pieces.size() > 1) parts << pieces.mid(1).join(QStringLiteral("\n\n"));

    const bool canReanalyze = m && ChatRoomActionScreens::instance().canRequestReanalyze(*m);
    const bool canEvidence = bubble.isMyReport;
    QStringList buttons;
    if (canReanalyze) buttons << roomText("moderation.reanalyze.menu");
    if (canEvidence) buttons << roomText("moderation.evidence.menu.label");
    buttons << roomText("ok_2");

    lib_korv_ui::DialogRequest request;
    request.kind = lib_korv_ui::DialogKind::alert;
    request.title = roomText(sender ? "moderation.guide.title.sender" : "moderation.guide.title.receiver");
    request.text = parts.join(QStringLiteral("\n\n"));
    request.buttons = buttons;
    request.dismissible = true;
    request.barrierDismissible = true;
    std::shared_ptr<lib_korv_ui::DialogHandle> dialog;
    try {
        dialog = lib_korv_ui::DialogPresenter::instance().present(ctx, request);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] moderation guide not shown: ") + QString::fromUtf8(e.what()));
        return;
    }
    QPointer<ChatRoomActionHandlerV2> self(this);
    std::weak_ptr<lib_korv_ui::DialogHandle> weak = dialog;
    const QString code = bubble.msgcode;
    dialog->onPressed = [self, weak, m, canReanalyze, canEvidence, code, ctx = QPointer<QWidget>(ctx)](int index) {
        if (auto d = weak.lock()) d->close();
        const int reanalyzeAt = canReanalyze ? 0 : -1;
        const int evidenceAt = canEvidence ? (canReanalyze ? 1 : 0) : -1;
        if (!self || (index != reanalyzeAt && index != evidenceAt)) return;
        korv::runDetached(
            [](QPointer<ChatRoomActionHandlerV2> self, QPointer<QWidget> ctx, ChatMessagePtr m, QString code,
               bool reanalyze) -> QCoro::Task<void> {
                auto& screens = ChatRoomActionScreens::instance();
                if (reanalyze) {
                    co_await screens.openReanalyzeSheet(ctx, m, std::nullopt);
                } else {
                    co_await screens.openEvidenceSheet(ctx, code);
                }
                if (self && self->_cb.requestRebuild) self->_cb.requestRebuild();
            }(self, ctx, m, code, index == reanalyzeAt),
            "CIF_V2.moderationFollowUp");
    };
    dialog->onClosed = [weak] {
        if (auto d = weak.lock()) d->close();
    };
}

void ChatRoomActionHandlerV2::onPiiTap(const ChatBubbleData& bubble) {
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m) return;
    ChatRoomActionScreens::instance().openPiiGuide(context(), m, _cb.requestRebuild);
}

// ---- schedules, calls, share, failed sends

void ChatRoomActionHandlerV2::onScheduleTap(const QString& msgcode) {
    if (const ChatMessagePtr m = find(msgcode)) ChatRoomActionScreens::instance().openSchedulesOf(context(), m);
}

void ChatRoomActionHandlerV2::onCallEvent(const ChatBubbleData& bubble) {
    const RoomMainPtr room = _chatData->getRoomInfo();
    if (!room || room->private_ != QLatin1String("3")) return;
    const ChatMessagePtr m = find(bubble.msgcode);
    const QString text = !m ? bubble.text : m->isDeleted ? roomText("deleted_message") : m->message();
    const bool video = text.contains(QLatin1String("dod"));
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    QString peer = handler_detail::textOf(room->private_information, "usercode1");
    if (peer == me) peer = handler_detail::textOf(room->private_information, "usercode2");
    if (peer.isEmpty()) return;
    const UserPtr peerUser = KORV_GROUP_PROVIDER::instance().PickUserFromPool(room->groupcode, peer, true);
    korv::Json call = korv::Json::object();
    call["id"] = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    call["msgType"] = video ? "videvozu" : "vevivuruv";
    call["sessionId"] = peer.toStdString();
    call["roomCode"] = "";
    ChatRoomActionScreens::instance().requestOutgoingCall(context(), peerUser, call, room->groupcode);
}

void ChatRoomActionHandlerV2::onShareTap(const ChatBubbleData& bubble) {
    korv::runDetached(share(bubble), "CIF_V2.share");
}

QCoro::Task<void> ChatRoomActionHandlerV2::share(ChatBubbleData bubble) {
    if (!handler_detail::supported(bubble.msgVersion)) co_return;
    const ChatMessagePtr m = find(bubble.msgcode);
    if (!m || m->isProtected || m->isDeleted || !handler_detail::supported(m->msgVersion)) co_return;
    QPointer<QWidget> ui(context());
    ShareToFriendOptions options;
    options.chatMessage = m;
    const ShareToFriendResult result = co_await awaitFor(
        this, shareTofriend(ui, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), std::move(options)));
    if (result == ShareToFriendResult::external && ui) {
        co_await awaitDoneFor(this, triggerExternalShareFromChatMessage(ui, m));
    }
}

void ChatRoomActionHandlerV2::onDelete(const ChatBubbleData& bubble) {
    if (const ChatMessagePtr m = find(bubble.msgcode); m && _cb.deleteFailedMessage) _cb.deleteFailedMessage(m);
}

void ChatRoomActionHandlerV2::onRetry(const ChatBubbleData& bubble) {
    if (const ChatMessagePtr m = find(bubble.msgcode); m && _cb.retryMessage) _cb.retryMessage(m);
}

}  // namespace chat_room_actions
