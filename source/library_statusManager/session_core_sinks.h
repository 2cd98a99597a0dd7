#pragma once
// The session core behind the real-time link's sinks: what the link asks of
// the session state, the pools and the box sync is answered here from the
// providers and the pools. The composition root installs one of each; tests
// derive recording fakes from them.
#include "library_communication/sinks/box_signal_sink.h"
#include "library_communication/sinks/pool_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"

class SessionCoreSink : public SessionSink {
public:
    bool isLoginProcess() const override;
    QStringList getRoomMemberCodes(const QString& roomCode) override;
    QCoro::Task<QList<std::shared_ptr<User>>> checkAndSetupUserPool(QString groupCode, QString userCode) override;
    QCoro::Task<void> messageUpdate(QString description) override;
    QString currentRoomCode() const override;
    std::optional<RoomLocation> currentActiveChatRoomLocation() override;
    std::optional<RoomLocation> takeValidPendingDeepLinkPresence() override;
    QCoro::Task<QList<korv::Json>> update_ChatData_LastRead_ByRoomCode(QString roomCode, QString userCode,
                                                                      bool isAllRead, bool useNotify) override;
    void applyOwnReadToCurrentCIF(const QString& roomCode, qint64 number) override;
    bool isUserBlocked(const QString& userCode) override;
    void setUserBlockedLocal(const QString& userCode, bool add) override;
    QCoro::Task<void> syncMyBlockedUserCodesDelta() override;
    QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups,
                                                          bool withMembers) override;
    QCoro::Task<QList<std::shared_ptr<User>>> runTime_TargetUserInformationUpdate(QString groupCode,
                                                                                  QString userCode) override;
    bool isInterestGroup(const QString& groupCode) override;
    QCoro::Task<void> loadInterestGroups(QString userCode) override;
    void removeInterestGroup(const QString& groupCode) override;
    QCoro::Task<QList<User>> getUserByGroupCode(QString groupCode, QString userCode) override;
    void updateOrAddChatEvents(const QList<ChatEvent>& events) override;
    QCoro::Task<void> recordChatMessages(QList<std::shared_ptr<ChatMessage>> messages, QString description) override;
    QCoro::Task<void> fetchAndApplyNewChatEvents(bool fromSignal) override;
};

class ChatPoolsSink : public PoolSink {
public:
    QList<std::shared_ptr<ChatMessage>>& chatMessagePool() override;
    std::shared_ptr<RoomMain> chatRoom(const QString& roomCode) override;
    QString chatGroupCode(const QString& roomCode) override;
    QString newestMessageCode(const QString& roomCode) override;
    QCoro::Task<QList<std::shared_ptr<GroupMain>>> getGroup(QString userCode) override;
    QCoro::Task<void> getRoomStructure(QString userCode) override;
    QCoro::Task<void> getRoomStructureThrottled(QString userCode, QString reason) override;
    QCoro::Task<void> postProcessRoomStructure() override;
    void chatSyncAllowImmediateInit() override;
    QCoro::Task<void> updateChatMessagePool(QString userCode, QString description) override;

private:
    QList<std::shared_ptr<ChatMessage>> _snapshot;
};

// The scope of a box fetch a box signal starts: the signed-in user and the
// local-data epoch, refused while a login or a logout flush runs.
class BoxSyncSignalSink : public BoxSignalSink {
public:
    std::optional<BoxSignalScope> boxFetchStartScopeNow(const QString& reason) override;
    bool boxFetchResultMayApplyNow(const BoxSignalScope& scope, const QString& reason) override;
};

// The feature providers that exist so far: unread badges, schedules and reactions.
class FeatureProvidersSink : public ProviderSink {
public:
    void notifyBadgeListeners() override;
    // The schedule provider's membership query and a room's reaction fetch.
    QCoro::Task<QList<KorvSchedule>> getChatSchedules2(QString userCode) override;
    QCoro::Task<void> getEmotionAsList(QString userCode, QString roomCode) override;
    // The badge provider's recounts (the group's counts, and the total the tray shows).
    QCoro::Task<void> setAppBadgeCount(QString reason, bool force) override;
    QCoro::Task<void> updateBddgeCount(QString reason, bool force) override;
};
