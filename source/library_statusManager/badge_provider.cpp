#include "library_statusManager/badge_provider.h"

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"
#include "platform/net_errors.h"

namespace badge_provider_detail {
AppBadgeTray*& traySlot() {
    static AppBadgeTray* tray = nullptr;
    return tray;
}
}  // namespace badge_provider_detail

Badgeprovider& Badgeprovider::instance() {
    static auto* provider = new Badgeprovider();
    return *provider;
}

int Badgeprovider::getUnreadCountFromGroupCode(const QString& groupCode, KORVROOMTYPE roomtype) {
    if (groupCode == QLatin1String("add_group") || groupCode == QLatin1String("0")) return 0;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    int total = 0;
    const auto add = [&](const QList<KorvChatDataPtr>& list) {
        for (const KorvChatDataPtr& cd : list) {
            const RoomMainPtr room = cd ? cd->getRoomInfo() : nullptr;
            if (!room || room->isDeleted || room->groupcode != groupCode) continue;
            total += std::max(0, cd->getUnReadCount());
        }
    };
    if (roomtype == KORVROOMTYPE::public_ || roomtype == KORVROOMTYPE::roomAll) add(session.publicUserChatData());
    if (roomtype == KORVROOMTYPE::personal || roomtype == KORVROOMTYPE::roomAll) add(session.personalUserChatData());
    return total;
}

int Badgeprovider::otherGroupsUnreads(const QString& currentGroupCode) {
    int total = 0;
    for (const KorvChatDataPtr& cd : KORV_INTERFACE_PROVIDER::instance().getAllChatData()) {
        const RoomMainPtr room = cd ? cd->getRoomInfo() : nullptr;
        if (!room || room->isDeleted || room->groupcode == currentGroupCode) continue;
        total += std::max(0, cd->getUnReadCount());
    }
    return total;
}

void Badgeprovider::updateBadgeCountFunction(int publicCount, int personalCount, bool notiFlag) {
    _public = publicCount;
    _personal = personalCount;
    if (notiFlag) Q_EMIT changed();
}

bool Badgeprovider::updateBddgeCount(const QString& reason, bool force, std::optional<QString> groupCode,
                                     std::optional<QString> roomCode, bool useNotify) {
    const QString group = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
    bool changedAny = false;
    int pub = 0;
    int per = 0;
    if (group != QLatin1String("0")) {
        pub = getUnreadCountFromGroupCode(group, KORVROOMTYPE::public_);
        per = getUnreadCountFromGroupCode(group, KORVROOMTYPE::personal);
        if (force || pub != _public || per != _personal) {
            updateBadgeCountFunction(pub, per, useNotify);
            changedAny = true;
        }
    }
    const int total = getUnReadFullCount();
    if (total != _total || force) {
        _total = total;
        _syncSystemTray(total);
        if (!changedAny && useNotify) notifyListeners();
        changedAny = true;
    }
    if (groupCode && roomCode) setAppBadgeCount(QStringLiteral("updateBddgeCount()"));
    if (changedAny && !reason.isEmpty()) {
        const auto orNull = [](const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); };
        qaivDebugPrint(QStringLiteral("Badgeprovider.updateBddgeCount() [groupCode:") + orNull(groupCode) +
                       QStringLiteral(",roomCode:") + orNull(roomCode) + QStringLiteral("] description: ") + reason +
                       QStringLiteral(" groupCode:") + group + QStringLiteral(" debugCount:") + QString::number(pub + per) +
                       QStringLiteral(" isChanged: ") + (changedAny ? QStringLiteral("true") : QStringLiteral("false")));
    }
    return changedAny;
}

int Badgeprovider::getUnReadFullCount(const QString& ignoreRoomCode) {
    int total = 0;
    for (const KorvChatDataPtr& cd : KORV_INTERFACE_PROVIDER::instance().getAllChatData()) {
        const RoomMainPtr room = cd ? cd->getRoomInfo() : nullptr;
        if (!room || room->isDeleted || (!ignoreRoomCode.isEmpty() && room->roomcode == ignoreRoomCode)) continue;
        total += std::max(0, cd->getUnReadCount());
    }
    return total;
}

int Badgeprovider::setAppBadgeCount(const QString& description, bool force) {
    Q_UNUSED(description);
    Q_UNUSED(force);
    const int total = getUnReadFullCount();
    if (total != _total) {
        _total = total;
        _syncSystemTray(total);
    }
    return 0;
}

void Badgeprovider::setSystemTray(AppBadgeTray* tray) {
    badge_provider_detail::traySlot() = tray;
    if (tray) instance()._syncSystemTray(instance()._total);
}

QString Badgeprovider::trayTooltip(int count) {
    using korv_localization::getLocalizedLabel;
    if (count < 1) return getLocalizedLabel(QStringLiteral("korv_copy"));
    return getLocalizedLabel(QStringLiteral("korv")) + QStringLiteral(" (") +
           getLocalizedLabel(QStringLiteral("new_message")) + QLatin1Char(' ') + QString::number(count) +
           getLocalizedLabel(QStringLiteral("count_unit")) + QLatin1Char(')');
}

void Badgeprovider::_syncSystemTray(int count) {
    AppBadgeTray* tray = badge_provider_detail::traySlot();
    if (!tray) return;
    try {
        tray->showUnread(count, trayTooltip(count));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("_syncSystemTray() ERROR ") + korv::errorText(std::current_exception()));
    }
}

void Badgeprovider::clearAllData() {
    _public = 0;
    _personal = 0;
    _total = 0;
    notifyListeners();
}
