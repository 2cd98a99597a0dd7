#include "library_statusManager/badge_provider.h"

#include "library_statusManager/korv_interface_provider.h"
#include "models/korv_chat_data.h"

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
