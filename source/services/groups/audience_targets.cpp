#include "services/groups/audience_targets.h"

#include <memory>

#include <QCoreApplication>
#include <QHash>
#include <QSet>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/groups/audience_profile_store.h"

bool AudienceTargets::canDoInGroup(const GroupMain&, const QString&) { return true; }

namespace audience_ready_detail {
QCoro::Task<korv::Unit> asUnit(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit();
}
}  // namespace audience_ready_detail

QCoro::Task<void> AudienceTargets::ensureReady(QStringList groupCodes) {
    AudienceProfileStore& store = AudienceProfileStore::instance();
    const korv::TimePoint now = korv::nowMicros();
    auto all = korv::Completer<korv::Unit>::create();
    // One for the loop itself: answers that come at once cannot end the wait early.
    auto waiting = std::make_shared<int>(1);
    const auto oneDone = [all, waiting](const auto&) {
        if (--*waiting == 0) all->complete(korv::Unit());
    };
    for (const QString& code : groupCodes) {
        if (code.isEmpty() || store.isRefused(code)) continue;
        if (store.isLoaded(code)) {
            const std::optional<korv::TimePoint> at = store.refreshedAt(code);
            if (!at || now - *at > std::chrono::seconds(60)) korv::runDetached(store.refresh(code), "audience refresh");
            continue;
        }
        ++*waiting;
        korv::startDetached(audience_ready_detail::asUnit(store.refresh(code)))->onComplete(oneDone);
    }
    oneDone(all->result());
    if (all->isCompleted()) co_return;
    korv::Clock::instance().schedule(std::chrono::milliseconds(kEnsureReadyWaitMs), QCoreApplication::instance(), [all] {
        if (all->complete(korv::Unit()))
            qaivDebugAUDIENCE(QStringLiteral("AudienceTargets.ensureReady 대기 종료(기본값으로 판정): timeout"));
    });
    co_await all->wait();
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
    bool anyone = false;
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
        // Access checks fail closed: a check that could not run offers nothing.
        qaivDebugAUDIENCE(QStringLiteral("AudienceTargets.hasAnyoneToStart 실패(차단): ") + QString::fromUtf8(e.what()));
        anyone = false;
    }
    cache.insert(group.groupCode, {now, anyone});
    return anyone;
}

void AudienceTargets::clearStartCache() { audience_start_detail::startCache().clear(); }
