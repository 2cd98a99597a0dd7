#pragma once
// The UI context that the screen shown last registered (the localization core
// asks it for the UI locale while no locale is cached), and the router that
// takes the user from a notification or any other entry point into a room,
// a box, a board article or a project report.
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class KorvChatData;
class RoomMain;

class NotificationsProvider {
public:
    // Each screen registers its own context when it starts.
    static void setContext(QWidget* context);
    // Throws std::logic_error while no screen has registered a context (or it is gone).
    static QWidget* getContext();

    // Shows, after the current frame, the dialog that tells the user the group
    // was removed and leads the leaving flow; returns at once. The dialog is
    // the notification screens' part; until they install it, the request is
    // handed to the presenter set here.
    static void showRemovedFromGroupDialog(const QString& groupCode, const QString& groupName);
    static void setRemovedFromGroupPresenter(std::function<void(const QString&, const QString&)> presenter);

    // Shows an app-wide alert over the screen on top (title a label key,
    // text as given) and returns at once. The app shell installs how; until
    // then the request is only logged as not wired.
    // Payload keys a log line may carry: kinds and codes, never what people wrote.
    static const QStringList& loggablePayloadKeys();
    // A payload's JSON text as logged: only those keys.
    static QString loggablePayload(const korv::Json& payload);
    static void showAppAlert(const QString& titleKey, const QString& text);
    static void setAppAlertPresenter(std::function<void(const QString&, const QString&)> presenter);

    // ---- routing
    // Opens the room of the payload (JSON text with groupCode, roomCode,
    // msgType, msgCode) over its group home. Completes once the navigation is
    // dispatched; a second call for the same room within 2 s of a running one
    // is dropped unless forced.
    static QCoro::Task<void> moveToCIF(std::optional<QString> payload, QString desc, bool force = false,
                                       bool isPrivateRoom = false, std::shared_ptr<KorvChatData> newChatData = nullptr);
    // Opens the room that holds the message and jumps to it.
    static QCoro::Task<void> moveToCIFByMsgCode(QString msgCode, QString desc = QString(), bool force = false,
                                                std::optional<QString> roomCode = std::nullopt);
    static QCoro::Task<void> moveToBox(QString payload, QString desc);
    static QCoro::Task<void> moveToBoardArticle(QString payload, QString desc);
    static QCoro::Task<void> moveToProjectRoomReport(QString payload, QString desc);
    static void moveToGroupList();
    // Stores whether notification previews are hidden.
    static void is_hidden_notification(bool hidden);

    // The re-entry guard's clock (tests move it).
    static void setClockForTests(std::function<QDateTime()> now);
    // Forgets the re-entry and tap guards (tests).
    static void resetGuardsForTests();

private:
    static QPointer<QWidget>& slot();
    static QCoro::Task<void> _navigate(std::shared_ptr<KorvChatData> chat, QString payloadGroup, QString roomCode,
                                       QString desc, int tab, std::shared_ptr<class GroupMain> homeGroup, bool isNew,
                                       bool isPrivate, QString msgCode);
    static void _registerRestoredRoom(const RoomMain& room, const QString& source);
    static QCoro::Task<void> _refreshRestoredRoomFromServer(QString roomCode);
};
