#include "services/groups/audience_targets.h"

#include <QHash>
#include <QSet>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"

bool AudienceTargets::canDoInGroup(const GroupMain&, const QString&) { return true; }

QCoro::Task<void> AudienceTargets::ensureReady(QStringList) {
    // No profile is loaded, so there is nothing to refresh or wait for.
    co_return;
}

QList<UserPtr> AudienceTargets::reachableIn(const GroupMain& group, std::optional<QList<KorvChatDataPtr>> chatData) {
    QList<KorvChatDataPtr> chats;
    try {
        chats = chatData ? *chatData : KORV_INTERFACE_PROVIDER::instance().getChatDataByGroupInfo(group);
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("AudienceTargets.reachableIn 방 목록 실패: ") + QString::fromUtf8(e.what()));
        return {};
    }
    QStringList candidates;
    for (const KorvChatDataPtr& chat : chats) {
        const RoomMainPtr room = chat ? chat->heldRoomInfo() : nullptr;
        if (!room || room->private_ == QLatin1String("2")) continue;
        candidates << room->memberCodes;
    }
    QHash<QString, UserPtr> pool;
    for (const UserPtr& u : KORV_GROUP_PROVIDER::instance().userPool()) {
        if (!u || u->groupCode != group.groupCode) continue;
        candidates << u->userCode;
        pool.insert(u->userCode, u);
    }
    QList<UserPtr> out;
    QSet<QString> seen;
    for (const QString& code : candidates) {
        if (code.isEmpty() || seen.contains(code)) continue;
        const UserPtr user = pool.value(code);
        if (!user || user->del_yn == QLatin1String("Y")) continue;
        seen.insert(code);
        out << user;
    }
    return out;
}

namespace audience_start_detail {
struct StartAnswer {
    korv::TimePoint at;
    bool anyone = true;
};
QHash<QString, StartAnswer>& startCache() {
    static QHash<QString, StartAnswer> cache;
    return cache;
}
}  // namespace audience_start_detail

bool AudienceTargets::hasAnyoneToStart(const GroupMain& group) {
    auto& cache = audience_start_detail::startCache();
    const korv::TimePoint now = korv::nowMicros();
    const auto held = cache.constFind(group.groupCode);
    if (held != cache.constEnd() && now - held->at < std::chrono::seconds(5)) return held->anyone;
    bool anyone = true;
    try {
        const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        anyone = false;
        for (const UserPtr& u : reachableIn(group)) {
            if (u && u->userCode != me) {
                anyone = true;
                break;
            }
        }
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("AudienceTargets.hasAnyoneToStart 실패(허용): ") + QString::fromUtf8(e.what()));
        anyone = true;
    }
    cache.insert(group.groupCode, {now, anyone});
    return anyone;
}

void AudienceTargets::clearStartCache() { audience_start_detail::startCache().clear(); }
