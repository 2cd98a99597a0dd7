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
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    int total = 0;
    const auto add = [&](const QList<KorvChatDataPtr>& list) {
        for (const KorvChatDataPtr& cd : list) {
            const RoomMainPtr room = cd->getRoomInfo();
            if (room->groupcode == groupCode || room->groupcode == QLatin1String("0")) total += cd->getUnReadCount();
        }
    };
    if (roomtype == KORVROOMTYPE::public_ || roomtype == KORVROOMTYPE::roomAll) add(session.publicUserChatData());
    if (roomtype == KORVROOMTYPE::personal || roomtype == KORVROOMTYPE::roomAll) add(session.personalUserChatData());
    return total;
}

void Badgeprovider::updateBadgeCountFunction(int publicCount, int personalCount, bool notiFlag) {
    _public = publicCount;
    _personal = personalCount;
    if (notiFlag) Q_EMIT changed();
}

void Badgeprovider::updateBddgeCount(const QString& reason, bool force) {
    Q_UNUSED(reason);
    const QString group = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode;
    if (group == QLatin1String("0")) {
        notifyListeners();
        return;
    }
    const int pub = getUnreadCountFromGroupCode(group, KORVROOMTYPE::public_);
    const int per = getUnreadCountFromGroupCode(group, KORVROOMTYPE::personal);
    if (force || pub != _public || per != _personal) updateBadgeCountFunction(pub, per);
}

int Badgeprovider::getUnReadFullCount(const QString& ignoreRoomCode) {
    int total = 0;
    for (const KorvChatDataPtr& cd : KORV_INTERFACE_PROVIDER::instance().getAllChatData()) {
        const RoomMainPtr room = cd->getRoomInfo();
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
