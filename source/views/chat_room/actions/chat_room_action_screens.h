#pragma once
// The screens and services the room's bubble actions, bubble menu and app bar
// open that this program does not have yet (message article view, reply
// thread, moderation sheets, personal-data guide, schedules, calls, report,
// box from a message, room notice, room settings, box list). The composition
// root installs the real one as each arrives; until then every call logs
// "not wired" once and answers neutrally (nothing opens, nothing is sent).
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "common/sink_slot.h"

class QWidget;
class ChatMessage;
class KorvChatData;
class User;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace chat_room_actions {

// The room's media as the settings page lists them (images, videos, documents,
// sounds, archives, executables, other files).
struct WholeMediaLists {
    QList<korv::Json> images, videos, documents, sounds, archives, executeables, undefineds;
};

class ChatRoomActionScreens : public SinkSlot<ChatRoomActionScreens> {
public:
    static constexpr const char* kSinkName = "ChatRoomActionScreens";
    virtual ~ChatRoomActionScreens() = default;

    // ---- bubble taps
    virtual void openMessageArticle(QWidget*, ChatMessagePtr, std::shared_ptr<KorvChatData>) {
        notWired("openMessageArticle");
    }
    virtual void openReplyThread(QWidget*, QList<ChatMessagePtr> /*replies*/, QString /*groupCode*/,
                                 ChatMessagePtr /*parent*/, std::function<void(QString)> /*onSelect*/) {
        notWired("openReplyThread");
    }
    // Moderation: whether a protected message may be sent for re-analysis,
    // the request sheet, the guide dialog and the evidence sheet of a report.
    virtual bool canRequestReanalyze(const ChatMessage&) { return false; }
    virtual QCoro::Task<void> openReanalyzeSheet(QWidget*, ChatMessagePtr, std::optional<QStringList> /*targets*/) {
        notWired("openReanalyzeSheet");
        co_return;
    }
    virtual QCoro::Task<void> openEvidenceSheet(QWidget*, QString /*msgCode*/) {
        notWired("openEvidenceSheet");
        co_return;
    }
    virtual void openPiiGuide(QWidget*, ChatMessagePtr, std::function<void()> /*onChanged*/) {
        notWired("openPiiGuide");
    }
    // Schedule extraction of a message and its result page or feedback.
    virtual void openSchedulesOf(QWidget*, ChatMessagePtr) { notWired("openSchedulesOf"); }
    virtual void requestOutgoingCall(QWidget*, std::shared_ptr<User> /*peer*/, korv::Json /*call*/,
                                     QString /*groupCode*/) {
        notWired("requestOutgoingCall");
    }
    virtual void showCompatibilityGuidance(QWidget*, bool /*invalidMetadata*/) {
        notWired("showCompatibilityGuidance");
    }

    // ---- bubble menu
    virtual QCoro::Task<void> openReportSheet(QWidget*, ChatMessagePtr) {
        notWired("openReportSheet");
        co_return;
    }
    virtual bool canStartNewBoxFrom(const ChatMessage&) { return false; }
    virtual QCoro::Task<void> startNewBoxFromChatMessage(QWidget*, ChatMessagePtr) {
        notWired("startNewBoxFromChatMessage");
        co_return;
    }
    // Saves the images of the messages (all images of each, in order) into a
    // folder the user picks, or as one ZIP file; names start "Korvani" and the
    // sender part.
    virtual QCoro::Task<void> saveImages(QWidget*, QList<ChatMessagePtr> /*messages*/, QString /*senderPart*/,
                                         bool /*asZip*/) {
        notWired("saveImages");
        co_return;
    }
    // Registers the message as the room's notice; the article's code, or none.
    virtual QCoro::Task<std::optional<QString>> registerNotice(QString /*msgCode*/, QString /*roomCode*/,
                                                               QString /*userCode*/) {
        notWired("registerNotice");
        co_return std::nullopt;
    }

    // ---- app bar
    virtual QCoro::Task<void> openRoomSettings(QWidget*, std::shared_ptr<KorvChatData>, WholeMediaLists,
                                               bool /*isPrivateKind*/,
                                               std::function<void(QString)> /*onJumpToMessage*/) {
        notWired("openRoomSettings");
        co_return;
    }
    virtual void openBoxCollection(QWidget*, QString /*roomCode*/) { notWired("openBoxCollection"); }
    virtual void openRoomSchedules(QWidget*, QString /*roomCode*/, QString /*groupCode*/) {
        notWired("openRoomSchedules");
    }
    // Unread received boxes among those sent into the room.
    virtual int roomBoxBadgeCount(const QString& /*roomCode*/) { return 0; }
};

}  // namespace chat_room_actions
