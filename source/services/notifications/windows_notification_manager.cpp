#include "services/notifications/windows_notification_manager.h"

#include <QGuiApplication>

#include "common/debug_log.h"
#include "models/json_read.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "platform/net_errors.h"

namespace windows_noti_mgr_detail {

void mgrLog(const QString& line) { qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI_MGR] ") + line); }

QString mgrText(const korv::Json& payload, const char* key) { return korv::json::textForm(payload, key, QString()); }

// The payload as logged: only its kinds and codes.
QString mgrLoggable(const korv::Json& payload) { return NotificationsProvider::loggablePayload(payload); }

QString mgrKeyList(const korv::Json& payload) {
    QStringList keys;
    if (payload.is_object()) {
        for (auto it = payload.begin(); it != payload.end(); ++it) keys << QString::fromStdString(it.key());
    }
    return QLatin1Char('[') + keys.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// A part of a key taken from payload data: no "_" (keys are split at it).
QString mgrKeyPart(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('_'), QLatin1Char('-'));
    return out;
}

// Runs a routing operation; its completion and its error are only logged.
QCoro::Task<void> mgrRunLogged(QCoro::Task<void> task, QString name, bool logCompletion) {
    QString error;
    try {
        co_await std::move(task);
    } catch (...) {
        error = korv::errorText(std::current_exception());
        if (error.isEmpty()) error = QStringLiteral("unknown error");
    }
    if (!error.isEmpty()) {
        mgrLog(name + QStringLiteral(" error: ") + error);
    } else if (logCompletion) {
        mgrLog(name + QStringLiteral(" completed"));
    }
}

constexpr int kHandledClicks = 50;
constexpr int kClickTargets = 200;

}  // namespace windows_noti_mgr_detail

using namespace windows_noti_mgr_detail;

WindowsNotificationManager& WindowsNotificationManager::instance() {
    static auto* manager = new WindowsNotificationManager();
    return *manager;
}

void WindowsNotificationManager::setToastService(korv::DesktopToastService* service) {
    disconnect(_activatedConnection);
    disconnect(_closedConnection);
    _service = service;
    if (!service) return;
    _activatedConnection = connect(service, &korv::DesktopToastService::activated, this,
                                   [this](quint32 id) { _onActivated(id); });
    _closedConnection = connect(service, &korv::DesktopToastService::closed, this, [this](quint32 id, const QString& reason) {
        if (auto it = _targets.constFind(id); it != _targets.constEnd()) {
            mgrLog(QStringLiteral("Notification closed: ") + it->key + QStringLiteral(", reason: ") + reason);
        }
    });
}

QString WindowsNotificationManager::toastKey(const QString& groupCode, const QString& roomCode,
                                             const korv::Json& payload) {
    QString key = QStringLiteral("m_") + groupCode + QLatin1Char('_') + roomCode;
    if (!roomCode.isEmpty()) return key;
    const QString type = mgrText(payload, "msgType");
    if (type == QLatin1String("BOX_RESPONSE")) {
        key += QStringLiteral("~box-") + mgrKeyPart(mgrText(payload, "boxcode")) + QLatin1Char('-') +
               mgrKeyPart(mgrText(payload, "responsecode")) + QLatin1Char('-') + mgrKeyPart(mgrText(payload, "senderCode")) +
               QLatin1Char('-') + mgrKeyPart(mgrText(payload, "msgCode"));
    } else if (type == QLatin1String("board_comment")) {
        key += QStringLiteral("~board-") + mgrKeyPart(mgrText(payload, "boardId")) + QLatin1Char('-') +
               mgrKeyPart(mgrText(payload, "articleId")) + QLatin1Char('-') + mgrKeyPart(mgrText(payload, "commentId"));
    }
    return key;
}

std::optional<QString> WindowsNotificationManager::lastShownMessage(const QString& key) const {
    if (!_lastShown.contains(key)) return std::nullopt;
    return _lastShown.value(key);
}

void WindowsNotificationManager::_track(const QString& key, Tracked toast, const QString& msgCode) {
    if (!_tracked.contains(key)) _order << key;
    _tracked.insert(key, toast);
    if (!_lastShown.contains(key)) _lastShownOrder << key;
    _lastShown.insert(key, msgCode);
}

void WindowsNotificationManager::_untrack(const QString& key, bool forgetLastShown) {
    _tracked.remove(key);
    _order.removeAll(key);
    if (forgetLastShown) {
        _lastShown.remove(key);
        _lastShownOrder.removeAll(key);
    }
}

void WindowsNotificationManager::_destroy(const QString& key, const Tracked& toast, const char* failureLine) {
    Q_UNUSED(key);
    try {
        if (_service) _service->close(toast.id);
    } catch (...) {
        mgrLog(QString::fromLatin1(failureLine) + korv::errorText(std::current_exception()));
    }
}

void WindowsNotificationManager::_rememberTarget(quint32 id, ClickTarget target) {
    if (!_targets.contains(id)) _targetOrder << id;
    _targets.insert(id, std::move(target));
    while (_targetOrder.size() > kClickTargets) _targets.remove(_targetOrder.takeFirst());
}

bool WindowsNotificationManager::isUserInRoom(const QString& groupCode, const QString& roomCode) {
    try {
        const bool active = _appActive ? _appActive()
                                       : (qGuiApp && qGuiApp->applicationState() == Qt::ApplicationActive);
        if (!active) {
            const int state = qGuiApp ? int(qGuiApp->applicationState()) : -1;
            mgrLog(QStringLiteral("App is inactive (") + QString::number(state) + QStringLiteral("), showing notification"));
            return false;
        }
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        if (session.mountedChatScreenRoom) {
            if (const auto room = session.mountedChatScreenRoom()) {
                return room->roomcode == roomCode && room->groupcode == groupCode;
            }
        }
        // The live chat screen of the room stands in this window.
        if (session.isRoomMounted(roomCode)) return true;
        const QString current = session.activeRoomCode();
        if (!current.isEmpty()) return current == roomCode;
        return false;
    } catch (...) {
        mgrLog(QStringLiteral("Error checking current room: ") + korv::errorText(std::current_exception()));
        return false;
    }
}

QCoro::Task<void> WindowsNotificationManager::showNotification(QString body, korv::Json payload, QString groupCode,
                                                               QString msgCode, QString roomCode, QString title) {
    const QString key = toastKey(groupCode, roomCode, payload);
    if (!roomCode.isEmpty() && isUserInRoom(groupCode, roomCode)) {
        mgrLog(QStringLiteral("User is in room ") + key + QStringLiteral(", skipping notification"));
        co_return;
    }
    if (_lastShown.contains(key) && _lastShown.value(key) == msgCode) {
        mgrLog(QStringLiteral("Message ") + msgCode + QStringLiteral(" already shown for room ") + key);
        co_return;
    }
    // A roomless key's own target part stands where the room code would.
    QString keyRoom = roomCode;
    if (keyRoom.isEmpty()) keyRoom = key.mid(2 + groupCode.size() + 1);
    co_await closeNotificationForRoom(groupCode, keyRoom);
    if (!_service) {
        mgrLog(QStringLiteral("No toast service, notification not shown: ") + key);
        co_return;
    }
    QPointer<korv::DesktopToastService> service = _service;
    const korv::DesktopToastRequest request{key, title, body, false};
    // A logout while the server answers: the old account's toast goes at once.
    const LocalDataFence fence;
    const std::optional<quint32> id = co_await service->show(request);
    if (!id) {
        mgrLog(QStringLiteral("Notification not shown (toast service refused): ") + key);
        co_return;
    }
    if (fence.stale()) {
        if (service) service->close(*id);
        co_return;
    }
    // A newer hand-over for the key may have recorded its toast meanwhile: the last one recorded wins.
    if (auto it = _tracked.constFind(key); it != _tracked.constEnd()) _destroy(key, *it, "Error destroying notification: ");
    _track(key, Tracked{*id, title}, msgCode);
    _rememberTarget(*id, ClickTarget{key, msgCode, payload, false});
    mgrLog(QStringLiteral("Notification shown: ") + key + QStringLiteral(", msgCode: ") + msgCode);
}

QCoro::Task<void> WindowsNotificationManager::closeNotificationForRoom(QString groupCode, QString roomCode) {
    const QString key = QStringLiteral("m_") + groupCode + QLatin1Char('_') + roomCode;
    if (auto it = _tracked.constFind(key); it != _tracked.constEnd()) {
        _destroy(key, *it, "Error destroying notification: ");
        mgrLog(QStringLiteral("Destroyed notification for room: ") + key);
        _untrack(key, true);
    }
    co_return;
}

QCoro::Task<void> WindowsNotificationManager::closeAllNotificationsForRoomCode(QString roomCode,
                                                                               std::optional<QString> notificationType) {
    QStringList collected;
    const QString suffix = QLatin1Char('_') + roomCode;
    for (const QString& key : std::as_const(_order)) {
        if (!key.endsWith(suffix)) continue;
        if (notificationType && !key.startsWith(*notificationType + QLatin1Char('_'))) continue;
        _destroy(key, _tracked.value(key), "Error destroying notification: ");
        mgrLog(QStringLiteral("Destroyed notification: ") + key);
        collected << key;
    }
    for (const QString& key : std::as_const(collected)) _untrack(key, true);
    if (!collected.isEmpty()) {
        mgrLog(QStringLiteral("Removed ") + QString::number(collected.size()) + QStringLiteral(" notifications for roomCode: ") +
            roomCode);
    }
    co_return;
}

QCoro::Task<void> WindowsNotificationManager::closeAllNotifications() {
    for (const QString& key : std::as_const(_order)) _destroy(key, _tracked.value(key), "Error destroying notification: ");
    _tracked.clear();
    _order.clear();
    mgrLog(QStringLiteral("All notifications destroyed"));
    co_return;
}

QCoro::Task<void> WindowsNotificationManager::replaceWithMasked(QString maskedText, QString msgCode, QString roomCode) {
    QString key;
    const QString suffix = QLatin1Char('_') + roomCode;
    for (const QString& k : std::as_const(_lastShownOrder)) {
        if (k.startsWith(QLatin1String("m_")) && k.endsWith(suffix)) {
            key = k;
            break;
        }
    }
    if (key.isEmpty()) co_return;
    if (_lastShown.value(key) != msgCode || !_tracked.contains(key)) co_return;
    QString title = _tracked.value(key).title;
    if (title.isEmpty()) title = QStringLiteral("Korvani");
    const QStringList parts = key.split(QLatin1Char('_'));
    const QString groupCode = parts.size() >= 3 ? parts.at(1) : QString();
    co_await closeNotificationForRoom(groupCode, roomCode);
    if (!_service) co_return;
    QPointer<korv::DesktopToastService> service = _service;
    const korv::DesktopToastRequest request{key, title, maskedText, false};
    const LocalDataFence fence;
    const std::optional<quint32> id = co_await service->show(request);
    if (!id) co_return;
    if (fence.stale()) {
        if (service) service->close(*id);
        co_return;
    }
    korv::Json payload = korv::Json::object();
    payload["msgType"] = "instant";
    payload["groupCode"] = groupCode.toStdString();
    payload["roomCode"] = roomCode.toStdString();
    payload["msgCode"] = msgCode.toStdString();
    _track(key, Tracked{*id, title}, msgCode);
    _rememberTarget(*id, ClickTarget{key, msgCode, payload, true});
    mgrLog(QStringLiteral("마스킹 교체 완료: ") + key + QStringLiteral(" msg:") + msgCode);
}

void WindowsNotificationManager::_onActivated(quint32 id) {
    const auto it = _targets.constFind(id);
    if (it == _targets.constEnd()) {
        mgrLog(QStringLiteral("Click on an unknown notification id: ") + QString::number(id));
        return;
    }
    const ClickTarget target = *it;
    if (target.masked) {
        _handleMaskedClick(target);
    } else {
        _handleClick(target);
    }
}

bool WindowsNotificationManager::_rememberClick(const QString& clickKey) {
    if (_handledClicks.contains(clickKey)) return false;
    _handledClicks << clickKey;
    while (_handledClicks.size() > kHandledClicks) _handledClicks.removeFirst();
    return true;
}

void WindowsNotificationManager::_handleClick(const ClickTarget& target) {
    const QString& key = target.key;
    mgrLog(QStringLiteral("Notification clicked: ") + key + QStringLiteral(", msgCode: ") + target.msgCode);
    mgrLog(QStringLiteral("capturedData: ") + mgrLoggable(target.payload));
    const QString clickKey = key + QLatin1Char('_') + target.msgCode;
    if (!_rememberClick(clickKey)) {
        mgrLog(QStringLiteral("이미 처리된 알림: ") + clickKey + QStringLiteral(", 무시"));
        return;
    }
    if (_lastShown.value(key) != target.msgCode) {
        mgrLog(QStringLiteral("Stale notification handler (expected: ") + _lastShown.value(key) + QStringLiteral(", got: ") +
            target.msgCode + QStringLiteral("), skip"));
        return;
    }
    if (auto it = _tracked.constFind(key); it != _tracked.constEnd()) {
        _destroy(key, *it, "Error destroying notification on click: ");
    }
    _untrack(key, false);
    if (!target.payload.is_object() || target.payload.empty()) {
        mgrLog(QStringLiteral("capturedData is empty!"));
        return;
    }
    const QString msgType = mgrText(target.payload, "msgType");
    mgrLog(QStringLiteral("msgType: ") + msgType + QStringLiteral(", data keys: ") + mgrKeyList(target.payload));
    const QString json = QString::fromStdString(target.payload.dump());
    const QString desc = QStringLiteral("Windows notification onClick (managed)");
    const auto route = [this](QCoro::Task<void> task, QString name, bool logCompletion) {
        _bringAppToForeground();
        korv::runDetached(mgrRunLogged(std::move(task), name, logCompletion), "WINDOWS_NOTI_MGR:route");
    };
    if (msgType == QLatin1String("instant")) {
        mgrLog(QStringLiteral("Starting moveToCIF with payload: ") + mgrLoggable(target.payload));
        route(NotificationsProvider::moveToCIF(json, desc), QStringLiteral("moveToCIF"), true);
    } else if (msgType == QLatin1String("board_comment")) {
        mgrLog(QStringLiteral("Starting moveToBoardArticle with payload: ") + mgrLoggable(target.payload));
        route(NotificationsProvider::moveToBoardArticle(json, desc), QStringLiteral("moveToBoardArticle"), true);
    } else if (msgType == QLatin1String("BOX_RESPONSE")) {
        mgrLog(QStringLiteral("Starting moveToBox with payload: ") + mgrLoggable(target.payload));
        route(NotificationsProvider::moveToBox(json, desc), QStringLiteral("moveToBox"), true);
    } else if (msgType == QLatin1String("PROJECT_BRIEFING")) {
        route(NotificationsProvider::moveToProjectRoomReport(json, desc), QStringLiteral("moveToProjectRoomReport"), false);
    } else {
        mgrLog(QStringLiteral("msgType is not handled: ") + msgType);
    }
}

void WindowsNotificationManager::_handleMaskedClick(const ClickTarget& target) {
    const QString clickKey = target.key + QLatin1Char('_') + target.msgCode + QStringLiteral("_masked");
    if (!_rememberClick(clickKey)) return;
    if (_lastShown.value(target.key) != target.msgCode) return;
    if (auto it = _tracked.constFind(target.key); it != _tracked.constEnd()) {
        if (_service) _service->close(it->id);
    }
    _untrack(target.key, false);
    _bringAppToForeground();
    const QString json = QString::fromStdString(target.payload.dump());
    korv::runDetached(NotificationsProvider::moveToCIF(json, QStringLiteral("Windows masked notification onClick")),
                      "WINDOWS_NOTI_MGR:maskedClick");
}

void WindowsNotificationManager::_bringAppToForeground() {
    try {
        if (!_raise) {
            mgrLog(QStringLiteral("Main window not found (no raiser installed)"));
            return;
        }
        _raise();
        mgrLog(QStringLiteral("Main window brought to foreground"));
    } catch (...) {
        mgrLog(QStringLiteral("Error bringing main window to foreground: ") + korv::errorText(std::current_exception()));
    }
}

void WindowsNotificationManager::reset() {
    for (const QString& key : std::as_const(_order)) _destroy(key, _tracked.value(key), "Error destroying notification: ");
    _tracked.clear();
    _order.clear();
    _lastShown.clear();
    _lastShownOrder.clear();
    _handledClicks.clear();
    _targets.clear();
    _targetOrder.clear();
}
