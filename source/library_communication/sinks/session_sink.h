#pragma once
// What the real-time link needs of the session core: signed-in state, user
// pool, blocked users, interest groups and chat events.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "common/sink_slot.h"

class ChatEvent;
class ChatMessage;
class GroupMain;
class User;

// A chat room by its group and room codes.
struct RoomLocation {
    QString groupcode;
    QString roomcode;
};

class SessionSink : public SinkSlot<SessionSink> {
public:
    static constexpr const char* kSinkName = "SessionSink";
    virtual ~SessionSink() = default;

    // True while an account login fetches its data.
    virtual bool isLoginProcess() const {
        notWired("isLoginProcess");
        return false;
    }
    // The chat room whose screen registered itself as open; empty when none.
    virtual QString currentRoomCode() const {
        notWired("currentRoomCode");
        return {};
    }
    // The chat room in view, if any.
    virtual std::optional<RoomLocation> currentActiveChatRoomLocation() {
        notWired("currentActiveChatRoomLocation");
        return std::nullopt;
    }
    // A deep-link target recorded at most 30 s ago, taken once.
    virtual std::optional<RoomLocation> takeValidPendingDeepLinkPresence() {
        notWired("takeValidPendingDeepLinkPresence");
        return std::nullopt;
    }

    virtual QStringList getRoomMemberCodes(const QString& roomCode);
    // With isAllRead the room is read up to its newest message held.
    virtual QCoro::Task<QList<korv::Json>> update_ChatData_LastRead_ByRoomCode(QString roomCode, QString userCode,
                                                                              bool isAllRead, bool useNotify);
    // That member's records in the group, fetched when the pool lacks them.
    virtual QCoro::Task<QList<std::shared_ptr<User>>> checkAndSetupUserPool(QString groupCode, QString userCode);
    // Single-flight refresh of the message pool; also creates new rooms' chat contexts.
    virtual QCoro::Task<void> messageUpdate(QString description);
    virtual void applyOwnReadToCurrentCIF(const QString& roomCode, qint64 number) { notWired("applyOwnReadToCurrentCIF"); }
    virtual bool isUserBlocked(const QString& userCode);
    virtual void setUserBlockedLocal(const QString& userCode, bool add);
    virtual QCoro::Task<void> syncMyBlockedUserCodesDelta();
    virtual QCoro::Task<void> syncBoxesAfterReconnect();
    virtual QCoro::Task<QList<std::shared_ptr<User>>> runTime_TargetUserInformationUpdate(QString groupCode,
                                                                                          QString userCode);
    virtual bool isInterestGroup(const QString& groupCode) {
        notWired("isInterestGroup");
        return false;
    }
    virtual QCoro::Task<void> loadInterestGroups(QString userCode);
    virtual void removeInterestGroup(const QString& groupCode) { notWired("removeInterestGroup"); }
    virtual QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups,
                                                                  bool withMembers);
    // The member's records in the group as the server has them.
    virtual QCoro::Task<QList<User>> getUserByGroupCode(QString groupCode, QString userCode);

    // The chat-event provider.
    virtual void updateOrAddChatEvents(const QList<ChatEvent>& events) { notWired("updateOrAddChatEvents"); }
    virtual QCoro::Task<void> recordChatMessages(QList<std::shared_ptr<ChatMessage>> messages, QString description);
    virtual QCoro::Task<void> fetchAndApplyNewChatEvents(bool fromSignal);
};
