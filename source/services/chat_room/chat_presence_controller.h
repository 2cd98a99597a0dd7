#pragma once
// Where the user is, told to the server and the session: the open room while
// it is in front (heartbeat every 5 s when the user is really present), the
// chat list after leaving, "box_subchannel" while another screen covers the
// room, an inactive mark while the window is hidden. It also closes the room
// when the user turns out not to be a member any more: found on entry, pushed
// by the server, found by a failed send, or a room whose creation failed.
//
// One per open room screen, owned by it. Widget-free: the screen hands over
// its widget, the notice dialog and closing itself as hooks.
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class KorvChatData;
class KORV_SOCKETSERVICE_PROVIDER;
class QWidget;

struct ChatPresenceHooks {
    // The room screen's widget while it is mounted, else null.
    std::function<QWidget*()> contextProvider;
    // A modal notice that only its "ok_2" button closes: title key, shown text.
    std::function<QCoro::Task<void>(QWidget* context, QString titleKey, QString text)> showNotice;
    // Closes the room screen.
    std::function<void(QWidget* context)> popScreen;
};

class ChatPresenceController : public QObject {
    Q_OBJECT
public:
    // socket: the window's socket service when null.
    ChatPresenceController(std::shared_ptr<KorvChatData> chatData, ChatPresenceHooks hooks,
                           KORV_SOCKETSERVICE_PROVIDER* socket = nullptr, QObject* parent = nullptr);
    ~ChatPresenceController() override;

    // The controller of the room entered last, or null.
    static ChatPresenceController* active();

    const std::shared_ptr<KorvChatData>& chatData() const { return _chatData; }
    QString groupCode() const { return _groupCode; }
    // The room's current code (it changes once when a new room is created).
    QString roomCode() const;
    bool onSubChannel() const { return _onSubChannel; }

    // ---- route and lifecycle
    void onEnter();
    void enterPresence();
    void exitPresence();
    void onExit();
    void onSubChannelPushed();
    void onSubChannelPopped() { _onSubChannel = false; }
    void onAppHidden();
    void onAppInactive();
    void onAppResume();
    void resendPresenceOnReconnect();
    // The pipeline created the room of the open screen.
    static void onRoomCreated(const std::shared_ptr<KorvChatData>& chat);
    // The pipeline's membership failure for a room: true when the open group
    // room of that chat took it over (the pipeline then shows no alert).
    static bool kickedFromSend(const std::shared_ptr<KorvChatData>& chat);
    // The pipeline could not create the room of the open screen.
    static void roomCreateFailed(const std::shared_ptr<KorvChatData>& chat);

    // ---- removal
    // Once after the first frame: true when the screen was closed because the
    // user's membership was refused or could not be confirmed.
    QCoro::Task<bool> checkKickedAndHandle();
    // For the task codes "TASK_KICKED_FROM_ROOM" and "TASK_ROOMS_DELETED_ON_RESUME".
    QCoro::Task<void> handleKickSignal();
    // A send found the user removed (group rooms only).
    QCoro::Task<void> handleKickedFromSend();
    void popRoomCreateFailed();

    // The whole registration, awaited (the public entries start it without waiting).
    QCoro::Task<void> registerRoomPresence(QString description);

private:
    QCoro::Task<void> _sendTravonSignal(QString description, QString overrideRoomcode = QString());
    void _sendEarlyArrivalSignal(bool subChannel);
    void _startRegistration(const QString& description);
    void _cancelRoomNotifications();
    bool _isGroupRoom() const;
    QWidget* _context() const;
    // Shows the notice (when mounted) and removes the room; the screen is
    // closed when it is still mounted afterwards.
    QCoro::Task<void> _noticeRemoveAndPop(QString titleKey, QString text, bool removeRoom);
    // Awaits a task bound to this controller: once it is gone the caller is never resumed.
    template <class T>
    QCoro::Task<T> _bound(QCoro::Task<T> task);
    QCoro::Task<void> _boundVoid(QCoro::Task<void> task);
    KORV_SOCKETSERVICE_PROVIDER& _socket() const;

    std::shared_ptr<KorvChatData> _chatData;
    QString _groupCode;
    ChatPresenceHooks _hooks;
    KORV_SOCKETSERVICE_PROVIDER* _socketService;
    bool _onSubChannel = false;
    bool _kickHandled = false;
};

// Removes a room the user no longer belongs to from this device: its stored
// data and pools, the session's lists, its schedules. Runs to its end even
// when the screen is gone.
QCoro::Task<void> removeKickedChatRoom(std::shared_ptr<KorvChatData> chat);
