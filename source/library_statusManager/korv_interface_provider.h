#pragma once
// Session state of this window: the signed-in user, the preference store
// handle, the window kind and the rooms held for the user. Grows with the
// session core.
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/user.h"
#include "platform/async.h"

namespace korv {
class PreferenceStore;
template <class T>
class LastReadCoalescer;
}
namespace coldstart_detail {
class LapClock;
}
class GroupMain;
class RoomMain;
class RoomMainStructure;
class KorvDatabaseHelper;
class MessagePool;
class KorvChatData;
class ChatMessage;
struct PackageInfo;
class GroupHomeNavigation;

class KORV_INTERFACE_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_INTERFACE_PROVIDER& instance();
    ~KORV_INTERFACE_PROVIDER() override;

    // The loaded preference store; nullptr until loaded.
    korv::PreferenceStore* preferenceStore() const { return _preferences.get(); }
    // Loads the platform store from its default place (failures leave none).
    void loadPreferenceStore();
    // Installs a store (tests pass their own, or nullptr for "not loaded").
    void setPreferenceStore(std::unique_ptr<korv::PreferenceStore> store);

    // Starts the start-up clock and loads the preference store.
    QCoro::Task<void> initialize();

    // ---- cold start
    struct LoadAppInitOptions {
        bool enableFastStart = false;
        bool isSubWindowFlag = false;
        bool showLaunchOverlay = true;
    };
    // Brings the window from a stored (or just signed-in) user to the state
    // the first screen shows; answers the signed-in user, the blank user when
    // none is stored. Throws when a step the rest depends on fails, after
    // releasing the waiters of waitForLoadAppInitDone. A call while one runs
    // joins the running one and gets its outcome.
    QCoro::Task<User> loadAppInitData(LoadAppInitOptions options);
    // Waits for a running cold start; returns at once when none runs.
    QCoro::Task<void> waitForLoadAppInitDone();
    void completeLoadAppInit();
    // The launch overlay is shown (initially true).
    bool isAppLaunchProcessing() const { return _isAppLaunchProcessing; }
    void setAppLaunchProcessing(bool on, const QString& place);
    // The window's start-up data are in place.
    bool isLaunched() const { return _isLaunched; }
    void setLaunched(bool on, const QString& place);
    // A login (not an app launch) is being processed.
    bool isLoginProcess() const { return _isLoginProcess; }
    void setLoginProcess(bool on, const QString& place);
    // "[STARTUP_TIMING] ... gate <name>=<value> ... at=<place>".
    void startupGateLog(const QString& name, bool value, const QString& place) const;
    // Milliseconds since the start-up clock started (at its first use).
    static qint64 startupElapsedMs();
    // Called with the user code when a stored session came back at start-up
    // (boot token check, token renewal); installed by the composition root.
    std::function<void(const QString& userCode)> onStoredSessionRestored;
    // A screen that opens a room right after pushing the chat list: prepare,
    // push, then wait (at most 300 ms) for the list's first frame.
    void prepareChatListReady();
    QCoro::Task<void> waitForChatListReady();
    void completeChatListReady();
    // Reads the login flag and the hidden-notification flag (false without a store).
    void loadFromPrefs();
    // The room the cold start opens as soon as it is available ("" none).
    QString autoNavTargetRoomCode;
    // Group code to the highest stored message code of its rooms; lives from
    // the local phase to the end of the server phase.
    QHash<QString, qint64> groupMaxMsgCodes;
    // Raised when background work changed what the group list shows.
    int backgroundSyncEpoch() const { return _backgroundSyncEpoch; }
    QString backgroundSyncEpochReason() const { return _backgroundSyncEpochReason; }
    void bumpBackgroundSyncEpoch(const QString& reason);
    // Steps of the cold start owned by other parts of the session core and by
    // the feature providers. The composition root installs them; an unset
    // step is skipped with a log line (a sub-window, tests, parts not built).
    struct ColdStartHooks {
        using Step = std::function<QCoro::Task<void>()>;
        using GroupsStep = std::function<QCoro::Task<void>(QList<std::shared_ptr<GroupMain>> groups)>;
        Step cancelAllScheduleNotifications;
        Step resetBoxResponseSyncCursor;
        Step loadMyBlockedUserCodesFromLocal;
        // Schedules, personal settings and reactions from the local database.
        Step loadLocalSchedulesAndReactions;
        Step initChatEventPoolFromLocalDB;
        GroupsStep readUserPoolFromDB;
        // Unset: the groups replace the provider's list.
        std::function<QCoro::Task<void>(QList<std::shared_ptr<GroupMain>> groups, bool withMembers,
                                        bool initUserPool)>
            setUserGroupsAndUpdateUserPool;
        Step loadInterestGroupsFromLocal;
        // The global chat-event sync with its trigger; unset: the provider's fetch.
        std::function<QCoro::Task<void>(QString trigger)> updateChatEventsFromServer;
        Step updateLoginUserInfo;
        // Answers the sizes of the sent and received box pools.
        std::function<QCoro::Task<std::pair<int, int>>()> restoreBoxPoolFromLocal;
        // The all-groups box pass of a login or launch; answers when it ends.
        std::function<QCoro::Task<void>(bool isLoginTime)> startLoginBoxPass;
        Step startPhaseBBoxPass;
        Step markFullBoxSyncOwed;
        // Background-sync bookkeeping of the user (code, name).
        std::function<QCoro::Task<void>(QString userCode, QString userName)> recordBackgroundSyncUser;
        // Answers how many schedules of groups and rooms the user left were removed.
        std::function<QCoro::Task<int>(QList<qint64> groupCodes, QList<qint64> roomCodes)> reconcileSchedules;
        Step loadEdrPools;
        // Opens a room: the navigation request (JSON text), a description,
        // whether it is the user's own room.
        std::function<void(QString request, QString description, bool isPrivateRoom)> openRoom;
    };
    ColdStartHooks coldStartHooks;
    // The room setup: chat data of every held room of the user's groups,
    // the user's own room from the server, the pending room opened.
    QCoro::Task<User> loadAppInitData_sub(bool isBackgroundPhase = false);
    // Opens the pending room before the room setup when it can be had; true
    // when it navigated. Never throws.
    QCoro::Task<bool> _tryEarlyAutoNavToTarget(QString place, bool allowLocal = true);
    // The local phase of a fast start; none when no groups are stored.
    QCoro::Task<std::optional<User>> _loadAppInitData_phaseA();
    // The server phase of a fast start; never fails.
    QCoro::Task<void> _loadAppInitData_phaseB();
    QCoro::Task<void> restoreBoxPoolPhaseA();
    QCoro::Task<void> syncMessagePoolPhaseA();

    const User& loginUserInfo() const { return *_loginUser; }
    // The same record; a new object after every change, so caches can key on
    // its identity.
    std::shared_ptr<User> loginUserPtr() const { return _loginUser; }
    void setLoginUserInfo(const User& user);

    bool isSubWindow() const { return _isSubWindow; }
    void setSubWindow(bool on) { _isSubWindow = on; }

    // Whether a user is signed in.
    bool isLoginState() const { return _isLoginState; }
    void setLoginState(bool on);
    // True while an interactive sign-in runs.
    bool isSignInInProgress() const { return _signInInProgress; }
    void setSignInInProgress(bool on) { _signInInProgress = on; }
    // The signed-in user's data has been loaded at start-up.
    bool isAppDataLoaded() const { return _appDataLoaded; }
    void setAppDataLoaded(bool on) { _appDataLoaded = on; }
    // The account the user signs in with (e-mail or an outside provider);
    // both empty: nothing to sign in with again.
    bool hasSignInAccount() const { return !_loginUser->email.isEmpty() || !_loginUser->accountProvider.isEmpty(); }

    // The logout flush: every window scope, in-memory pool, local database,
    // preference and the login user and current group of the signed-in
    // account; with sendTerminate also the server's terminate signal and the
    // tokens. Every step runs even when an earlier one fails; the first error
    // of a step the rest depends on is passed on after the flush completed.
    // A call during a flush waits for that flush. The local-data epoch is
    // raised on entry and on completion, so work started before is refused.
    QCoro::Task<void> flushAllLocalData(bool sendTerminate = false);
    // Sends the terminate signal "LOGOUT()" and closes the real-time link;
    // installed by the composition root from the socket service.
    std::function<QCoro::Task<void>()> sendTerminateSignal;
    // Forgets the access and refresh tokens (with sendTerminate only);
    // installed by the composition root from the token store.
    std::function<QCoro::Task<void>()> clearTokens;
    // Steps of the flush owned by higher layers, run in the order added:
    // before the epoch is raised (closing the other windows) and among the
    // feature stores. The composition root adds them.
    enum class FlushStage { closeWindows, featureStores };
    using FlushStep = std::function<QCoro::Task<void>()>;
    void addFlushStep(FlushStage stage, QString label, FlushStep step);
    void clearFlushSteps() { _flushSteps.clear(); }

    // Set by a schema upgrade that asks for a storage reset; the cold start
    // performs the reset and clears it.
    bool needsStorageUpgrade() const { return _needsStorageUpgrade; }
    void setNeedsStorageUpgrade(bool on) { _needsStorageUpgrade = on; }
    // True while the cold start performs a requested storage reset.
    bool isStorageUpgrading() const { return _isStorageUpgrading; }
    void setStorageUpgrading(bool on);
    // True while the launch overlay is shown.
    bool isLaunchOverlayVisible() const { return _launchOverlayVisible; }
    void setLaunchOverlayVisible(bool on) { _launchOverlayVisible = on; }

    // Progress text of the processing overlay. The text is taken (and
    // listeners notified) when notifyFlag is set or an overlay is up.
    void setProcessingLabel(const QString& message, bool notifyFlag = true, const QString& tag = QString());
    QString processingLabel() const { return _processingLabel; }
    QString processingTag() const { return _processingTag; }

    // The session's rooms, public and personal.
    RoomMainStructure& roomStructure() { return *_roomStructure; }
    // The first room held for the signed-in user with that code that is not
    // marked deleted; null when there is none.
    std::shared_ptr<RoomMain> getRoomInfofromRoomCode(const QString& roomCode) const;

    // The signed-in user's group records with that code (zero or one).
    QList<std::shared_ptr<GroupMain>> getUserGroup(const QString& groupCode) const;
    std::shared_ptr<User> PickUserFromPool(const QString& groupCode, const QString& userCode,
                                           bool withretired = false);
    QCoro::Task<void> ensureGroupMembersLoaded(QString groupCode, bool force = false);

    // ---- group provider: its operations under the same names, and the
    // callbacks through which it reaches back into the session
    // Installs getLoginUser, getBaseUser, calcUserRoomCodes,
    // onSelfRemovedFromGroup and onGroupDataChanged on the group provider.
    void installGroupProviderCallbacks();
    QCoro::Task<void> set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups, bool withMembers,
                                                          bool forceRemove = false, bool initUserPool = false);
    QCoro::Task<QString> readUserPoolFromDB(QList<std::shared_ptr<GroupMain>> groups);
    QCoro::Task<QList<std::shared_ptr<User>>> checkAndSetupUserPool(QString groupCode, QString userCode);
    QCoro::Task<QList<std::shared_ptr<User>>> runTime_TargetUserInformationUpdate(QString groupCode, QString userCode);
    std::shared_ptr<User> PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupCode, const QString& grade,
                                                                   const QString& userClass) const;
    QCoro::Task<void> reconcileGroupMemberCounts();
    QList<std::shared_ptr<User>>& userPool();
    void setUserPool(QList<std::shared_ptr<User>> pool);
    QList<std::shared_ptr<GroupMain>>& interestGroups();
    std::shared_ptr<GroupMain> currentGroupInfo();
    void setUserGroups(QList<std::shared_ptr<GroupMain>> groups);

    // ---- chat session: the message pool, the chat contexts and the logout flush
    // The main database; nullptr in a sub-window. Tests install their own.
    KorvDatabaseHelper* databaseHelper() const;
    void setDatabaseHelper(KorvDatabaseHelper* helper) { _databaseHelper = helper; }
    MessagePool& chatMessagePool() { return *_chatMessagePool; }
    // Contexts of rooms of type "1", of type "2", and of groups' public rooms
    // (administration pages and the box-sharing tree).
    QList<std::shared_ptr<KorvChatData>>& publicUserChatData() { return _publicUserChatData; }
    QList<std::shared_ptr<KorvChatData>>& personalUserChatData() { return _personalUserChatData; }
    QList<std::shared_ptr<KorvChatData>>& groupPublicChatData() { return _groupPublicChatData; }
    // Drops deleted rooms from both lists and moves a context whose room
    // changed type to the other list, then answers the public contexts
    // followed by the personal ones.
    QList<std::shared_ptr<KorvChatData>> getAllChatData();
    std::shared_ptr<KorvChatData> getChatDataByRoomCode(const QString& roomCode, bool update = true);
    void addChatDataInPublic(const std::shared_ptr<KorvChatData>& chatData, bool notify);
    void addChatDataInPersonal(const std::shared_ptr<KorvChatData>& chatData, bool notify = true);
    // Files a context under its type, taking it and its room out of the other type's lists.
    void addChatDriverToUserChatData(const std::shared_ptr<KorvChatData>& chatData);
    // "all": the room with the newest modifydate; else the newest of the
    // group's rooms and the user's own group-less room.
    std::shared_ptr<RoomMain> getMostRecentlyUpdatedRoom(const QString& groupCode);
    // True while the cold start's background phase runs.
    bool isBackgroundSyncInProgress() const { return _backgroundSyncInProgress; }
    void setBackgroundSyncInProgress(bool on) { _backgroundSyncInProgress = on; }
    // Handler of the open legacy chat room for messages the missing-message check stored.
    using MissingMessagesListener = std::function<void(const QString&, const QList<std::shared_ptr<ChatMessage>>&)>;
    MissingMessagesListener missingMessagesListener;
    // True while the logout flush runs.
    bool isFlushingLocalData() const { return _flushing; }

    void notifyListeners() { Q_EMIT changed(); }
    // The group home on screen (none while no group home is shown); the
    // screen sets and clears it itself.
    GroupHomeNavigation* groupHomeState() const { return _groupHomeState; }
    void setGroupHomeState(GroupHomeNavigation* state) { _groupHomeState = state; }
    // The member codes of a room held for the user; empty (with a warning)
    // when the room is not held.
    QStringList getRoomMemberCodes(const QString& roomCode) const;
    // "[STARTUP_TIMING] win=<window> <text>" on the general debug log.
    void startupTimingLog(const QString& text) const;

    // ---- device, school and auth providers
    // Reads the device information (device provider); fills the device id.
    QCoro::Task<void> initPlatformInfomation();
    // The device provider's device map.
    const korv::Json& deviceInformation() const;
    // Package information and build number, written into the device provider.
    void setVersionInfo(const PackageInfo& info);
    void setBuildNumber(int buildNumber);
    // Files a group's meal entry in the school provider.
    void setMealDataBuffer(korv::Json entry);

    // ---- blocked users, room location and deep links, login user per group
    // Codes of the users the signed-in user blocked, in the order added;
    // never holds an empty code or "0".
    bool isUserBlocked(const QString& userCode) const;
    QStringList collectMyBlockedUserCodes() const { return _myBlockedUserCodes; }
    // Replaces the set, stores it and notifies.
    void setMyBlockedUserCodes(const QStringList& userCodes);
    // Adds or removes one code, stores the set and notifies; the server has
    // been told by the caller.
    void setUserBlockedLocal(const QString& userCode, bool blocked);
    // The stored set and watermark; listeners are not notified.
    QCoro::Task<void> loadMyBlockedUserCodesFromLocal();
    // The full set from the signed-in user's own record.
    QCoro::Task<void> refreshMyBlockedUserCodesFromServer();
    // The changes since the watermark (everything without one); a call while
    // one runs returns at once. A failed request falls back to the full set.
    QCoro::Task<void> syncMyBlockedUserCodesDelta();
    QString blockSyncWatermark() const { return _blockSyncWatermark; }
    bool isBlockSyncInFlight() const { return _blockSyncInFlight; }
    void _persistMyBlockedUserCodes();
    void _persistBlockSyncWatermark();
    void _resetBlockSyncWatermark();

    // Where the user is. A location has exactly "groupcode" and "roomcode".
    using Location = QMap<QString, QString>;
    // The chat room presence controllers enter and leave a room; a leave by
    // another controller than the one that entered changes nothing.
    void enterRoomPresence(const QString& groupCode, const QString& roomCode, const void* presence);
    void leaveRoomPresence(const void* presence);
    // The screen of the anchored room was left (not only backgrounded).
    void leaveAnchoredRoom(const void* presence);
    // The stale active room is dropped (the notification router).
    void clearActiveRoom();
    QString activeRoomCode() const { return _activeRoomCode; }
    QString activeGroupCode() const { return _activeGroupCode; }
    QString anchoredRoomCode() const { return _anchoredRoomCode; }
    QString anchoredGroupCode() const { return _anchoredGroupCode; }
    // The chat room presence controller that owns the active room (null when none);
    // a leaving room compares it before moving the user's presence.
    const void* activePresence() const { return _activePresence; }
    // The room of the legacy chat screen when it is mounted; installed by the
    // screen while it lives.
    std::function<std::shared_ptr<RoomMain>()> mountedChatScreenRoom;
    // Rooms whose chat screen is mounted and how to jump to a message there.
    using RoomJumpHandler = std::function<void(const QString& msgCode)>;
    void addMountedRoom(const QString& roomCode, RoomJumpHandler jump = {});
    void removeMountedRoom(const QString& roomCode);
    bool isRoomMounted(const QString& roomCode) const { return _mountedRoomCodes.contains(roomCode); }
    RoomJumpHandler roomJumpHandler(const QString& roomCode) const { return _roomJumpHandlers.value(roomCode); }
    // A room a deep link takes the user to, valid for 30 s and taken once.
    static constexpr qint64 kDeepLinkTtlMicros = 30'000'000;
    void setPendingDeepLinkPresence(const QString& groupCode, const QString& roomCode);
    std::optional<Location> takeValidPendingDeepLinkPresence();
    void clearPendingDeepLinkPresence(const QString& reason);
    bool autoNavigationFlag() const { return _autoNavigationFlag; }
    void setAutoNavigationFlag(bool on);
    // Copies of the preferences "GAME_FLAG" and "ADVERTISEMENT_FLAG".
    bool isGame();
    void setIsGame(bool on);
    bool isOnCommercial();
    void setIsOnCommercial(bool on);
    int updateState() const { return _updateState; }
    void setUpdateState(int state);

    // One-to-one conversations opened from a member's profile.
    // Whether the signed-in user left the pair's room; yes when not one of its two.
    static bool hasLeftPrivateRoom(const RoomMain& room, const QString& myCode);
    // What the notification router needs to open a room the server has.
    static QString roomNavigationPayload(const QString& groupCode, const QString& roomCode);
    // The pair's room through the notification router, or a local room that
    // the first message creates on the server.
    QCoro::Task<void> setupPrivateConversation(User other);
    // Hands a room to the notification router: the payload as JSON text, a
    // description, the prepared context (none for a room the server has) and
    // whether to force it; installed by the router.
    std::function<QCoro::Task<void>(QString payload, QString description, std::shared_ptr<KorvChatData> newChatData,
                                    bool force)>
        moveToCIF;
    // From a member's profile: the pair's room, or the user's own room when the
    // profile is the user's own. `context` is a widget of the profile page.
    QCoro::Task<void> onTapConversation(QObject* context, User other);
    // The pair's room: through the router when the server has it, else a local
    // room pushed as a new chat screen on the navigator of `context`.
    QCoro::Task<void> goto_PrivateConversation_ChatInterface(QObject* context, User other);
    // The navigator a page widget lives in (the widget itself when none is
    // installed), its current page closed, and a chat screen pushed on it;
    // installed by the navigator and the chat screen.
    std::function<QObject*(QObject* context)> navigatorOf;
    std::function<void(QObject* navigator)> closeCurrentPage;
    std::function<QCoro::Task<void>(QObject* navigator, std::shared_ptr<KorvChatData> chat, bool isNew)>
        pushChatInterface;
    // Renewed before each push, so a screen can tell it was replaced.
    int chatInterfaceKey() const { return _chatInterfaceKey; }

private:
    int _chatInterfaceKey = 0;
    std::shared_ptr<KorvChatData> preparePrivateEntry(const RoomMain& server, const User& other, const QString& me);
    QCoro::Task<bool> refreshBeforeOpening(RoomMain& room, QString description);

public:

    // The signed-in user's record outside any group (group "0").
    // As stored in "korv_user"; the blank user until a cold start read it.
    const User& baseUserInfo() const { return _baseUser; }
    void setBaseUserInfo(const User& user) { _baseUser = user; }
    // Makes the user's member record of the group the login user: pooled, or
    // fetched when not pooled or when updatefromzelt asks for a fresh copy.
    QCoro::Task<void> updateLoginUserInfo(GroupMain group, User user, bool updatefromzelt = false);
    // The signed-in user is no longer a member of the group.
    void _handleSelfRemovedFromGroup(const QString& groupCode, const QString& groupName);
    // Removes a group's local data; installed by the composition root.
    std::function<QCoro::Task<void>(QString groupCode)> cleanupLocalGroupData;
    // Sets the group of the real-time link's location; installed by the composition root.
    std::function<void(const QString& groupCode)> setLinkLocationGroup;

    // ---- chat-data registry, last-read marks, message pool refresh
    // The rooms of getAllChatData that are not deleted, in list order.
    QList<std::shared_ptr<RoomMain>> getAllRoomInfo();
    // Contexts of the group's rooms that are not deleted, in list order.
    QList<std::shared_ptr<KorvChatData>> getChatDataByGroupCode(const QString& groupCode, bool update = true);
    QList<std::shared_ptr<KorvChatData>> getChatDataByGroupInfo(const GroupMain& group, bool update = true);
    // The group's public rooms as fetched for administration and box sending.
    QList<std::shared_ptr<KorvChatData>> getPublicRoomChatDataForBox(const QString& groupCode) const;
    // Called by the group provider when members' records changed: keys are
    // group code + "/" + user code. Rebuilds members and titles of the rooms
    // they are in; notifies once when any room changed.
    void _refreshRoomTitlesAfterBulkSync(const QSet<QString>& memberKeys);
    void _refreshRoomTitlesForUser(const QString& groupCode, const QString& userCode);
    // Codes of the held public rooms the user is a member of.
    QStringList _calculateUserRoomCodesFromRoomStructures(const QString& userCode) const;

    // Reports the signed-in user's read mark of a room; answers the room's
    // read marks as the server holds them. On a LOW line reports of one room
    // are coalesced into one. Not ok when nothing was sent (an empty room
    // code or a temporary message code) or the request failed.
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> setChatLastRead(QString roomCode, QString msgCode, QString tag);
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> _sendChatLastRead(QString roomCode, QString msgCode,
                                                                          QString tag);
    // With isAllRead the room is read up to its newest message held; without,
    // the server's mark of the user is taken when it is ahead. A mark never
    // moves back; a failed request changes nothing.
    QCoro::Task<QList<korv::Json>> update_ChatData_LastRead_ByRoomCode(QString roomCode, QString userCode,
                                                                      bool isAllRead = false, bool useNotify = false);
    // The user's own read mark arrived from another device: open chat screens
    // of the room drop the user from the unread lists up to chatNumber.
    void applyOwnReadToCurrentCIF(const QString& roomCode, qint64 chatNumber);
    // Every member's read mark of the room; nothing local changes.
    QCoro::Task<QList<korv::Json>> getRoomMemberReadsReadOnly(QString roomCode);
    // Single-flight refresh of the message pool: the new messages (without
    // those of blocked senders) are filed into their rooms, rooms first seen
    // are fetched and registered, read marks refreshed and badges recounted.
    QCoro::Task<QList<std::shared_ptr<ChatMessage>>> messageUpdate(QString description);

Q_SIGNALS:
    void changed();
    // The signed-in user's read mark of the room reached chatNumber on another device.
    void ownReadArrived(const QString& roomCode, qint64 chatNumber);

private:
    KORV_INTERFACE_PROVIDER();
    std::unique_ptr<korv::PreferenceStore> _preferences;
    std::shared_ptr<User> _loginUser;
    std::unique_ptr<RoomMainStructure> _roomStructure;
    std::unique_ptr<MessagePool> _chatMessagePool;
    QList<std::shared_ptr<KorvChatData>> _publicUserChatData;
    QList<std::shared_ptr<KorvChatData>> _personalUserChatData;
    QList<std::shared_ptr<KorvChatData>> _groupPublicChatData;
    KorvDatabaseHelper* _databaseHelper = nullptr;
    GroupHomeNavigation* _groupHomeState = nullptr;
    bool _backgroundSyncInProgress = false;
    bool _flushing = false;
    bool _isSubWindow = false;
    bool _isLoginState = false;
    bool _signInInProgress = false;
    bool _appDataLoaded = false;
    std::shared_ptr<korv::Completer<korv::Unit>> _flushInFlight;
    struct NamedFlushStep {
        FlushStage stage;
        QString label;
        FlushStep step;
    };
    QList<NamedFlushStep> _flushSteps;
    // ---- cold start
    QCoro::Task<User> runLoadAppInitData(LoadAppInitOptions options);
    QCoro::Task<User> runSubWindowStart();
    QCoro::Task<void> runSyncRoad();
    QCoro::Task<void> runSyncRoadCoreSteps(bool login, coldstart_detail::LapClock& laps);
    void finishSyncRoad(qint64 totalMs);
    QCoro::Task<void> setUserGroupsStep(QList<std::shared_ptr<GroupMain>> groups, bool withMembers, bool initUserPool);
    QCoro::Task<QList<std::shared_ptr<GroupMain>>> loadLocalGroups();
    QCoro::Task<void> sortGroupsByRecentMessages();
    QCoro::Task<void> loadLocalRoomsIntoStructure();
    QCoro::Task<void> chatEventsFromServer(QString trigger);
    // Room setup of one room's chat data into its list.
    void buildRoomChatData(const std::shared_ptr<RoomMain>& room, QList<std::shared_ptr<KorvChatData>>& list);
    void navigateToPendingRoom(const std::shared_ptr<RoomMain>& room, const QString& place);
    struct SyncRoadLaps {
        qint64 waitA = 0, waitB = 0, groups = 0, interestLocal = 0, earlyNav = 0, waitC = 0, roomStructure = 0,
               interest = 0, boxWait = 0, msgPool = 0, sub = 0;
        qsizetype groupCount = 0;
    };
    SyncRoadLaps _syncLaps;
    std::shared_ptr<korv::Completer<User>> _loadAppInitRun;
    std::shared_ptr<korv::Completer<korv::Unit>> _loadAppInitCompleter;
    std::shared_ptr<korv::Completer<korv::Unit>> _chatListReadyCompleter;
    int _backgroundSyncEpoch = 0;
    QString _backgroundSyncEpochReason;
    bool _isAppLaunchProcessing = true;
    bool _isLaunched = false;
    bool _isLoginProcess = false;
    bool _needsStorageUpgrade = false;
    bool _isStorageUpgrading = false;
    bool _launchOverlayVisible = false;
    QString _processingLabel;
    QString _processingTag;
    // ---- blocked users, room location and deep links, login user per group
    // Clears what the flush removes of this block (blocked set, locations).
    void flushLocationsAndBlocks();
    // The module lists of users, invitations and sign-in results.
    void flushSessionLists();
    QStringList _myBlockedUserCodes;
    QString _blockSyncWatermark;
    bool _blockSyncInFlight = false;
    QString _activeRoomCode, _activeGroupCode, _anchoredRoomCode, _anchoredGroupCode;
    const void* _activePresence = nullptr;
    const void* _anchoredPresence = nullptr;
    QSet<QString> _mountedRoomCodes;
    QHash<QString, RoomJumpHandler> _roomJumpHandlers;
    QString _pendingDeepLinkGroupCode, _pendingDeepLinkRoomCode;
    std::optional<korv::TimePoint> _pendingDeepLinkAt;
    bool _autoNavigationFlag = false;
    bool _isGame = false;
    bool _isOnCommercial = false;
    int _updateState = 0;
    User _baseUser;

    // ---- chat-data registry, last-read marks, message pool refresh
    std::unique_ptr<korv::LastReadCoalescer<korv::rest::Result<QList<korv::Json>>>> _lastReadCoalescer;
    std::shared_ptr<korv::Completer<QList<std::shared_ptr<ChatMessage>>>> messageUpdateCompleter;
};

// ---- room location (of the window's session)
// The room whose presence the user entered, else the mounted chat screen's room.
std::optional<KORV_INTERFACE_PROVIDER::Location> currentActiveChatRoomLocation();
// The room of the chat screen last focused, kept while the app is in the
// background; else the active one.
std::optional<KORV_INTERFACE_PROVIDER::Location> currentAnchoredChatRoomLocation();
bool isChatRoomMounted();
// The active room code alone decides when it matches; else the chat screen's room.
bool isUserInChatRoom(const QString& groupCode, const QString& roomCode);
