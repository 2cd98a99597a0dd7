#include "services/chat_send/share_to_friend.h"

#include "common/debug_log.h"
#include "common/korv_sound.h"
#include <QWidget>

#include "common/korv_clock.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "models/chat_message.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "platform/net_errors.h"
#include "services/chat_send/batched_text_share.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/room_creation.h"
#include "services/chat_send/json_field.h"

using korv::Json;

namespace share_friend_detail {

QString roomCodeOf(const KorvChatDataPtr& room) {
    const RoomMainPtr r = room ? room->getRoomInfo() : nullptr;
    return r ? r->roomcode : QString();
}

QString displayName(const KorvChatDataPtr& room) {
    const RoomMainPtr r = room ? room->getRoomInfo() : nullptr;
    if (!r) return {};
    try {
        // The name the room lists show.
        const QString title = getRoomTitle(*r, getAndsetRoomTitle(*r));
        if (!title.isEmpty()) return title;
    } catch (...) {
        return r->roomcode;
    }
    if (!r->displayRoomName.isEmpty()) return r->displayRoomName;
    if (!r->roomname.isEmpty()) return r->roomname;
    return r->roomcode;
}

}  // namespace share_friend_detail

using namespace share_friend_detail;

bool _ensureAttachmentFilenames(ChatMessage& m) {
    bool ok = true;
    for (QList<Json>* list : {&m.msgAttachmentImages, &m.msgAttachmentVideos, &m.msgAttachmentSounds,
                              &m.msgAttachmentDocuments, &m.msgAttachmentArchives, &m.msgAttachmentExecuteables,
                              &m.msgAttachmentUndefineds}) {
        for (Json& r : *list) {
            if (!r.is_object() || !jsonField(r, "filename").isEmpty()) continue;
            const QString file = jsonField(r, "file");
            const int eq = file.lastIndexOf(QLatin1Char('='));
            if (eq < 0 || eq == file.size() - 1) {
                ok = false;
                continue;
            }
            r["filename"] = file.mid(eq + 1).toStdString();
        }
    }
    return ok;
}

std::optional<QList<ChatMessagePtr>> _resolveUploadedAttachments(const QList<SendResult>& collected) {
    if (collected.isEmpty()) return std::nullopt;
    try {
        QList<ChatMessagePtr> out;
        MessagePool& pool = KORV_INTERFACE_PROVIDER::instance().chatMessagePool();
        for (const SendResult& r : collected) {
            if (!r.isSuccess() || !r.msgcode || r.msgcode->isEmpty()) return std::nullopt;
            const ChatMessagePtr m = pool.find(*r.msgcode);
            if (!m || !m->hasAttachments() || !_ensureAttachmentFilenames(*m)) return std::nullopt;
            out << m;
        }
        if (out.isEmpty()) return std::nullopt;
        return out;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[shareTofriend] 업로드 첨부 해석 실패 — 방별 업로드로 폴백: ") +
                       korv::errorText(std::current_exception()));
    }
    return std::nullopt;
}

QString _showShareCompletedSnack(const QList<KorvChatDataPtr>& rooms, const ShareReport& report) {
    using korv_localization::getLocalizedLabel;
    using korv_localization::getLocalizedLabelWithParams;
    if (rooms.isEmpty() && report.results.isEmpty()) return {};
    const int fail = report.failureCount() + static_cast<int>(report.aborts().size());
    if (fail == 0) {
        if (rooms.size() == 1) return displayName(rooms.first()) + getLocalizedLabel(QStringLiteral("share_sent_to_room_suffix"));
        return QString::number(rooms.size()) + getLocalizedLabel(QStringLiteral("share_sent_to_n_rooms"));
    }
    QString text = report.successCount() == 0
                       ? getLocalizedLabelWithParams(QStringLiteral("share_fail_count"), {{QStringLiteral("fail"), QString::number(fail)}})
                       : getLocalizedLabelWithParams(QStringLiteral("share_partial_fail_detail"),
                                                     {{QStringLiteral("ok"), QString::number(report.successCount())},
                                                      {QStringLiteral("fail"), QString::number(fail)}});
    // Which targets failed: the room's name where it is known, and why.
    QStringList lines;
    for (const SendResult& r : report.results) {
        if (r.isSuccess()) continue;
        QString name = r.roomcode;
        for (const KorvChatDataPtr& room : rooms) {
            if (roomCodeOf(room) == r.roomcode && !r.roomcode.isEmpty()) {
                name = displayName(room);
                break;
            }
        }
        if (KorvChatDataPtr known = KORV_INTERFACE_PROVIDER::instance().getChatDataByRoomCode(r.roomcode, false);
            known && name == r.roomcode && !r.roomcode.isEmpty()) {
            name = displayName(known);
        }
        lines << QStringLiteral("• ") + (name.isEmpty() ? QStringLiteral("-") : name) + QStringLiteral(" (") +
                     r.reason.value_or(QString()) + QLatin1Char(')');
    }
    if (!lines.isEmpty()) text += QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
    return text;
}

namespace share_friend_detail {

struct ShareState {
    QList<KorvChatDataPtr> rooms;
    QList<SendResult> results;
    std::shared_ptr<QList<SendResult>> collected = std::make_shared<QList<SendResult>>();
    std::optional<QList<ChatMessagePtr>> reuse;
    bool sourceSettled = false;
    bool reuseFailed = false;
    int total = 0;
    int done = 0;
    std::shared_ptr<ShareProgressHandle> progress;
    std::optional<QList<PickedFile>> previewed;
    bool bundle = false;
    bool batch = false;
};

void tick(ShareState& s) {
    ++s.done;
    if (s.progress) s.progress->setProgress(std::clamp(double(s.done) / std::max(1, s.total), 0.0, 1.0));
}

QCoro::Task<void> shareInto(QWidget* context, ShareState& s, KorvChatDataPtr room, User sharer,
                            const ShareToFriendOptions& o) {
    try {
        std::shared_ptr<QList<SendResult>> collect;
        if (!s.sourceSettled) {
            collect = s.collected;
        } else if (s.reuseFailed) {
            collect = std::make_shared<QList<SendResult>>();
        }
        ShareCompletionOptions co;
        co.canContinue = o.canContinue;
        co.previewedFiles = s.previewed;
        co.bundleImages = s.bundle;
        co.collectAttachmentResults = collect;
        co.reuseAttachmentMessages = s.reuse;
        const ShareReport report = co_await share_completion(context, room, sharer, o.chatMessage, o.datalist, co);
        if (!s.sourceSettled) {
            bool usable = false;
            for (const SendResult& r : *s.collected) usable = usable || r.reason != QStringLiteral("room_create_failed");
            if (usable) {
                s.sourceSettled = true;
                s.reuse = _resolveUploadedAttachments(*s.collected);
                if (!s.reuse) s.reuseFailed = true;
            } else {
                s.collected->clear();
            }
        }
        s.results << report.results;
        s.rooms << room;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[shareTofriend] 방 전송 예외 — 이 방만 실패 처리: ") +
                       korv::errorText(std::current_exception()));
        s.results << SendResult::failure(QStringLiteral("share_exception"), roomCodeOf(room), true);
    }
}

}  // namespace share_friend_detail

QCoro::Task<ShareToFriendResult> shareTofriend(QWidget* context, User sharer, ShareToFriendOptions o,
                                               ShareOutcome* outcome) {
    // The pause after each target waits on the page, or on the process without one.
    QObject* const pauseContext = context ? static_cast<QObject*>(context) : korv::processContext();
    auto& ui = ChatSendUiSink::instance();
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (!mayContinue(o.canContinue) || (!o.chatMessage && !o.datalist)) co_return ShareToFriendResult::cancelled;
    ShareState s;
    try {
        if (o.datalist && !o.chatMessage) {
            QList<PickedFile> files;
            QStringList unreadable;
            for (const Json& item : *o.datalist) {
                const QString type = jsonField(item, "type");
                const QString path = jsonField(item, "path");
                if (path.isEmpty()) continue;
                if (!pickedFileFromPath(path) && (type == QLatin1String("text") || type == QLatin1String("url"))) continue;
                const QString decoded = decodeSharedPath(path);
                if (const auto f = pickedFileFromPath(decoded)) {
                    files << *f;
                } else {
                    unreadable << decoded.mid(decoded.lastIndexOf(QLatin1Char('/')) + 1);
                }
            }
            if (!unreadable.isEmpty()) {
                // A file the share cannot read is named to the user, not dropped quietly.
                QStringList lines;
                for (const QString& name : unreadable) {
                    lines << korv_localization::getLocalizedLabelWithParams(QStringLiteral("share_file_not_found_name"),
                                                                            {{QStringLiteral("name"), name}});
                }
                ui.alert(QString(), lines.join(QLatin1Char('\n')));
            }
            if (!files.isEmpty()) {
                const std::optional<FilePreviewAnswer> answer = co_await ui.showFilePreview(files, true);
                if (!mayContinue(o.canContinue) || !answer) co_return ShareToFriendResult::cancelled;
                s.previewed = answer->files;
                s.bundle = answer->action == QLatin1String("send_bundle");
            } else if (!unreadable.isEmpty() && !o.datalist->isEmpty()) {
                bool anyText = false;
                for (const Json& item : *o.datalist) {
                    const QString t = jsonField(item, "type");
                    anyText = anyText || t == QLatin1String("text") || t == QLatin1String("url");
                }
                if (!anyText) co_return ShareToFriendResult::cancelled;
            }
        }
        if (!mayContinue(o.canContinue)) co_return ShareToFriendResult::cancelled;

        std::optional<SharePickerAnswer> answer;
        if (!o.targetRoomCode.isEmpty()) {
            if (KorvChatDataPtr room = session.getChatDataByRoomCode(o.targetRoomCode)) {
                answer = SharePickerAnswer{{}, {room}, false};
            }
        }
        if (!answer) answer = co_await ui.pickShareTargets(o.chatMessage);
        if (!mayContinue(o.canContinue) || !answer) co_return ShareToFriendResult::cancelled;
        if (answer->exturn) co_return ShareToFriendResult::external;
        s.total = static_cast<int>(answer->users.size() + answer->chatdrivers.size());
        if (s.total == 0) co_return ShareToFriendResult::cancelled;
        if (s.total == 1) s.sourceSettled = true;
        const QString subtitle = s.total >= 2 ? korv_localization::getLocalizedLabelWithParams(
                                                    QStringLiteral("share_target_room_count"),
                                                    {{QStringLiteral("count"), QString::number(s.total)}})
                                              : QString();
        s.progress = ui.startProgress(korv_localization::getLocalizedLabel(QStringLiteral("sending")), subtitle);
        const auto cancel = [&s] {
            if (s.progress) s.progress->dismiss();
            return ShareToFriendResult::cancelled;
        };
        s.batch = co_await _canBatchShareText(o.chatMessage, o.datalist, sharer, s.previewed, s.total);

        for (const UserPtr& u : answer->users) {
            if (!mayContinue(o.canContinue)) co_return cancel();
            const User target = u->userCode == QLatin1String("0") ? sharer : *u;
            QList<UserPtr> chosen;
            chosen << std::make_shared<User>(target);
            const KorvChatDataPtr room = co_await complete_makeChat(chosen, sharer);
            if (!mayContinue(o.canContinue)) co_return cancel();
            qaivDebugPrint(QStringLiteral("complete_makeChat() result : driver is ") +
                           (room ? roomCodeOf(room) : QStringLiteral("null(전달 스킵)")));
            if (room) {
                if (s.batch) {
                    if (co_await _ensureRoomExistsForBatch(room)) {
                        s.rooms << room;
                    } else {
                        s.results << SendResult::failure(QStringLiteral("room_create_failed"), roomCodeOf(room), true);
                    }
                } else {
                    co_await shareInto(context, s, room, sharer, o);
                }
            }
            tick(s);
            co_await korv::sleepFor(pauseContext, std::chrono::milliseconds(50));
        }
        for (const KorvChatDataPtr& room : answer->chatdrivers) {
            if (!mayContinue(o.canContinue)) co_return cancel();
            if (s.batch) {
                if (co_await _ensureRoomExistsForBatch(room)) {
                    s.rooms << room;
                } else {
                    s.results << SendResult::failure(QStringLiteral("room_create_failed"), roomCodeOf(room), true);
                }
                continue;
            }
            co_await shareInto(context, s, room, sharer, o);
            tick(s);
            co_await korv::sleepFor(pauseContext, std::chrono::milliseconds(50));
        }

        if (!mayContinue(o.canContinue)) co_return cancel();
        if (s.batch && !s.rooms.isEmpty()) {
            QList<KorvChatDataPtr> unique;
            QStringList seen;
            for (const KorvChatDataPtr& r : s.rooms) {
                if (seen.contains(roomCodeOf(r))) continue;
                seen << roomCodeOf(r);
                unique << r;
            }
            s.rooms = unique;
            auto results = std::make_shared<QList<SendResult>>(s.results);
            const qsizetype noted = results->size();
            try {
                co_await _shareTextToRoomsBatched(sharer, s.rooms, *o.datalist, results);
            } catch (...) {
                qaivDebugPrint(QStringLiteral("[shareTofriend] 다중 방 텍스트 전송 예외: ") +
                               korv::errorText(std::current_exception()));
                QStringList answered;
                for (qsizetype i = noted; i < results->size(); ++i) answered << (*results)[i].roomcode;
                for (const KorvChatDataPtr& r : s.rooms) {
                    if (!answered.contains(roomCodeOf(r))) {
                        *results << SendResult::failure(QStringLiteral("batch_exception"), roomCodeOf(r), true);
                    }
                }
            }
            s.results = *results;
        }
        try {
            PoolUpdateOptions p;
            p.description = QStringLiteral("shareTofriend_after_all_rooms");
            co_await updateChatMessagePool(sharer.userCode, p);
        } catch (...) {
            qaivDebugPrint(QStringLiteral("[shareTofriend] updateChatMessagePool 실패: ") +
                           korv::errorText(std::current_exception()));
        }
        for (const KorvChatDataPtr& r : s.rooms) ui.refreshCurrentCIF(roomCodeOf(r));
        const ShareReport report(s.results);
        if (s.progress) {
            s.progress->setProgress(1.0);
            if (report.results.isEmpty()) {
                // Only background attachment sends ran: their bubbles show how they go.
                s.progress->dismiss();
            } else if (report.successCount() > 0) {
                s.progress->done();
            } else {
                s.progress->fail();
            }
        }
        if (report.successCount() > 0) co_await korvSoundPlay(KorvSoundType::messageSent);
        const QString text = _showShareCompletedSnack(s.rooms, report);
        const bool anyFailure = !report.allOk();
        // Partial failures are shown: which targets failed and why.
        if (!text.isEmpty() && anyFailure) ui.showShareOutcome(text, true);
        if (outcome) *outcome = ShareOutcome{s.rooms, report, text};
        co_return ShareToFriendResult::sentInApp;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[shareTofriend] navigator/then 예외: ") + korv::errorText(std::current_exception()));
        if (s.progress) s.progress->dismiss();
    }
    co_return ShareToFriendResult::cancelled;
}
