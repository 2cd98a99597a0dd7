#pragma once
// Session state of this window: the signed-in user, the preference store
// handle, the window kind and the rooms held for the user. Grows with the
// session core.
#include <functional>
#include <memory>

#include <QList>
#include <QSet>
#include <QStringList>
#include <QObject>
#include <QVariantMap>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/user.h"
#include "platform/async.h"

namespace korv {
class PreferenceStore;
class LastReadCoalescer;
}
class GroupMain;
class RoomMain;
class RoomMainStructure;
class KorvDatabaseHelper;
class MessagePool;
class KorvChatData;
class ChatMessage;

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
    // releasing the waiters of waitForLoadAppInitDone.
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
    // Called with the user code when a stored session came back at start-up
    // (boot token check, token renewal); installed by the composition root.
    std::function<void(const QString& userCode)> onStoredSessionRestored;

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
    // Reads the device information; fills the device id while it is unset.
    QCoro::Task<void> initPlatformInfomation();
    // The member codes of a room held for the user; empty (with a warning)
    // when the room is not held.
    QStringList getRoomMemberCodes(const QString& roomCode) const;
    // "[STARTUP_TIMING] win=<window> <text>" on the general debug log.
    void startupTimingLog(const QString& text) const;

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

    // Device information (text keys; "systemName" is the operating system's name).
    const QVariantMap& deviceInformation() const { return _deviceInformation; }
    void setDeviceInformation(const QVariantMap& info) { _deviceInformation = info; }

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
    std::shared_ptr<korv::Completer<korv::Unit>> _loadAppInitCompleter;
    bool _isAppLaunchProcessing = true;
    bool _isLaunched = false;
    bool _isLoginProcess = false;
    bool _needsStorageUpgrade = false;
    bool _isStorageUpgrading = false;
    bool _launchOverlayVisible = false;
    QString _processingLabel;
    QString _processingTag;
    QVariantMap _deviceInformation;

    // ---- chat-data registry, last-read marks, message pool refresh
    std::unique_ptr<korv::LastReadCoalescer> _lastReadCoalescer;
    std::shared_ptr<korv::Completer<QList<std::shared_ptr<ChatMessage>>>> messageUpdateCompleter;
};
