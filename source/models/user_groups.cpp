#include "models/user_groups.h"

#include <map>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/network_budget/coalesced_refresh.h"
#include "models/announce_after.h"
#include "models/json_read.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "platform/net_errors.h"
#include "services/groups/group_leave_service.h"

namespace model_user {

QStringList& codeBuffer() {
    static QStringList v;
    return v;
}
QList<User>& userListSelect() {
    static QList<User> v;
    return v;
}
QList<User>& userListDownload() {
    static QList<User> v;
    return v;
}
QStringList& userListDownloadDept() {
    static QStringList v;
    return v;
}
QList<User>& userListGroupTemp() {
    static QList<User> v;
    return v;
}
QStringList& userListGroupTempDept() {
    static QStringList v;
    return v;
}
QList<User>& userList() {
    static QList<User> v;
    return v;
}

namespace {

korv::CoalescedRefresh<QList<GroupMain>>& groupFlight() {
    static korv::CoalescedRefresh<QList<GroupMain>> flight(_mergeUpdatedGroups);
    return flight;
}

void appendPieces(QStringList& into, const QList<User>& users) {
    for (const User& u : users) {
        for (const QString& piece : u.userRoomOur.split(QLatin1Char(','))) {
            if (!into.contains(piece)) into << piece;
        }
    }
}

// A failed download deletes and records nothing. Its callers hand the answer
// on as the user's groups, so it answers copies of the groups held (the caller
// edits the provider's list while it walks them).
QList<GroupMain> keepGroupsAfterFailure(const korv::rest::Status& status) {
    qaivDebugPrint(QStringLiteral("getGroup() 받기 실패 [") + status.text() + QStringLiteral("] — 그룹을 그대로 둠"));
    QList<GroupMain> current;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g) current << *g;
    }
    return current;
}

QCoro::Task<QList<GroupMain>> getGroupOnce(QString userCode, bool full) {
    auto& provider = KORV_GROUP_PROVIDER::instance();
    const std::shared_ptr<GroupMain> base = full ? nullptr : getMostRecentlyUpdatedGroup();
    std::optional<korv::TimePoint> metaWatermark;
    QList<qint64> forced;
    if (!full) {
        for (const auto& g : std::as_const(provider.userGroups())) {
            if (!g) continue;
            if (g->orgMeta && g->orgMeta->modifydate && (!metaWatermark || *g->orgMeta->modifydate > *metaWatermark)) {
                metaWatermark = g->orgMeta->modifydate;
            }
            if (g->orgId && (!g->orgMeta || g->orgMeta->orgId != *g->orgId) && !forced.contains(*g->orgId)) {
                forced << *g->orgId;
            }
        }
    }
    auto client = HttpHelper::create();
    // Computed before the await: a conditional inside an await expression is miscompiled here.
    std::optional<korv::TimePoint> since;
    if (base) since = base->modifyDate;
    const LocalDataFence fence;
    const korv::rest::Result<QList<GroupMain>> answer =
        co_await client->getGroup(userCode, forced, metaWatermark, since);
    // A flush during a wait: the answer and what is left of the work belong
    // to the account that left.
    const auto flushed = [&fence](const char* where) {
        if (!fence.stale()) return false;
        qaivDebugPrint(QStringLiteral("getGroup() local data flushed, stopped ") + QString::fromLatin1(where));
        return true;
    };
    if (flushed("before applying the answer")) co_return {};
    if (!answer.ok()) co_return keepGroupsAfterFailure(answer.status);
    const QList<GroupMain>& received = answer.value;
    qaivDebugPrint(QStringLiteral("getGroup() res count temp: ") + QString::number(received.size()));
    const bool incremental = base != nullptr;

    QList<GroupMain> kept;
    QStringList deleted;
    for (const GroupMain& g : received) {
        if (g.isDeleted) {
            deleted << g.groupCode;
            qaivDebugPrint(QStringLiteral("getGroup() group ") + g.groupCode + QStringLiteral(" (") + g.groupName +
                           QStringLiteral(") marked as deleted"));
            continue;
        }
        auto& groups = provider.userGroups();
        auto held = std::find_if(groups.begin(), groups.end(),
                                 [&g](const std::shared_ptr<GroupMain>& p) { return p && p->groupCode == g.groupCode; });
        if (held != groups.end()) {
            (*held)->setGroupData(g, false);
        } else {
            groups << std::make_shared<GroupMain>(g);
        }
        kept << g;
    }

    if (!deleted.isEmpty()) {
        const auto current = provider.fnCurrentGroupInfo();
        const QString currentCode = current ? current->groupCode : QString();
        const QString currentName = current ? current->groupName : QString();
        const bool currentRemoved =
            !currentCode.isEmpty() && currentCode != QLatin1String("0") && deleted.contains(currentCode);
        if (currentRemoved) {
            qaivDebugPrint(QStringLiteral("[GroupLeave] getGroup() resume 시 현재 그룹 삭제 감지: ") + currentCode +
                           QStringLiteral(" (") + currentName + QLatin1Char(')'));
            NotificationsProvider::showRemovedFromGroupDialog(currentCode, currentName);
        }
        QStringList others = deleted;
        if (currentRemoved) others.removeAll(currentCode);
        if (!others.isEmpty()) {
            QList<std::shared_ptr<GroupMain>> remaining;
            for (const auto& g : std::as_const(provider.userGroups())) {
                if (g && !others.contains(g->groupCode)) remaining << g;
            }
            provider.setUserGroups(remaining);
        }
        for (const QString& code : std::as_const(others)) {
            if (flushed("removing deleted groups")) co_return {};
            co_await KorvDatabaseHelper::instance().deleteGroup(code);
            if (flushed("removing deleted groups")) co_return {};
            co_await GroupLeaveService::cleanupLocalGroupData(code);
        }
        if (flushed("removing the current group")) co_return {};
        if (currentRemoved) co_await KorvDatabaseHelper::instance().deleteGroup(currentCode);
        qaivDebugPrint(QStringLiteral("getGroup() removed ") + QString::number(deleted.size()) +
                       QStringLiteral(" deleted groups: ") + QLatin1Char('[') + deleted.join(QStringLiteral(", ")) +
                       QLatin1Char(']'));
    }

    for (const GroupMain& g : std::as_const(kept)) {
        if (flushed("recording groups")) co_return {};
        co_await g.record();
    }
    if (flushed("removing stale groups")) co_return {};

    if (!incremental) {
        QStringList listed;
        for (const GroupMain& g : received) listed << g.groupCode;
        QList<std::shared_ptr<GroupMain>> stay;
        QStringList stale;
        for (const auto& g : std::as_const(provider.userGroups())) {
            if (!g) continue;
            if (listed.contains(g->groupCode)) {
                stay << g;
            } else {
                stale << g->groupCode;
            }
        }
        if (!stale.isEmpty()) {
            provider.setUserGroups(stay);
            for (const QString& code : std::as_const(stale)) {
                if (flushed("removing stale groups")) co_return {};
                co_await KorvDatabaseHelper::instance().deleteGroup(code);
                const std::optional<QString> purged(code);
                const QStringList noRooms;
                try {
                    co_await SCHEDULE_INTERFACE_PROVIDER::instance().purgeSchedules(purged, noRooms);
                } catch (...) {
                    qaivDebugSCHEDULE(QStringLiteral("getGroup() 사라진 그룹 일정 정리 실패: groupCode=") + code +
                                      QLatin1Char(' ') + korv::errorText(std::current_exception()));
                }
            }
        }
    }
    co_return kept;
}

// Runs the request, then announces the user's change to the group, whatever the outcome.
template <class T>
QCoro::Task<T> thenAnnounce(QCoro::Task<T> request) {
    return korv_models::announceAfter(std::move(request),
                                      [] { KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_UPDATE_USERINFO(); });
}

}  // namespace

QList<GroupMain> _mergeUpdatedGroups(const QList<GroupMain>& first, const QList<GroupMain>& followUp,
                                     bool followUpRanFull) {
    if (followUpRanFull) return followUp;
    QList<GroupMain> merged;
    QHash<QString, qsizetype> slot;
    for (const QList<GroupMain>* part : {&first, &followUp}) {
        for (const GroupMain& g : *part) {
            if (auto it = slot.constFind(g.groupCode); it != slot.cend()) {
                merged[*it] = g;
            } else {
                slot.insert(g.groupCode, merged.size());
                merged << g;
            }
        }
    }
    QStringList current;
    for (const auto& g : std::as_const(KORV_GROUP_PROVIDER::instance().userGroups())) {
        if (g) current << g->groupCode;
    }
    QList<GroupMain> out;
    for (const GroupMain& g : std::as_const(merged)) {
        if (current.contains(g.groupCode)) out << g;
    }
    return out;
}

QCoro::Task<QList<GroupMain>> getGroup(QString userCode, bool forceFull) {
    std::function<QCoro::Task<QList<GroupMain>>(bool)> download = [userCode](bool full) {
        return getGroupOnce(userCode, full);
    };
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto flight = groupFlight().run(userCode, std::move(download), forceFull);
    co_return co_await std::move(flight);
}

std::shared_ptr<GroupMain> getMostRecentlyUpdatedGroup() {
    std::shared_ptr<GroupMain> newest;
    for (const auto& g : std::as_const(KORV_GROUP_PROVIDER::instance().userGroups())) {
        if (!g || !g->modifyDate) continue;
        if (!newest || *g->modifyDate > *newest->modifyDate) newest = g;
    }
    return newest;
}

QList<std::shared_ptr<GroupMain>> groupsFromRows(const std::vector<korv::Json>& rows) {
    QList<std::shared_ptr<GroupMain>> groups;
    for (const korv::Json& row : rows) {
        try {
            const korv::Json* data = korv::json::member(row, "data");
            if (!data || !data->is_string()) throw std::runtime_error("data is not a text");
            const korv::Json map = korv::Json::parse(data->get<std::string>());
            if (!map.is_object()) throw std::runtime_error("data is not a map");
            groups << std::make_shared<GroupMain>(GroupMain::fromJson(map));
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("loadGroupsFromLocal() parse error: ") + QString::fromUtf8(e.what()));
        }
    }
    return groups;
}

QCoro::Task<QList<std::shared_ptr<GroupMain>>> loadGroupsFromLocal() {
    const auto rows = co_await KorvDatabaseHelper::instance().loadAllGroups();
    QList<std::shared_ptr<GroupMain>> groups = groupsFromRows(rows);
    KORV_GROUP_PROVIDER::instance().setUserGroups(groups);
    qaivDebugPrint(QStringLiteral("loadGroupsFromLocal() loaded ") + QString::number(groups.size()) +
                   QStringLiteral(" groups from local DB"));
    co_return groups;
}

QCoro::Task<korv::rest::Result<QList<User>>> getUserListByGroupCodeDetailed(QString groupCode, QString userCode,
                                                                           bool force, bool withretired) {
    const QString key = groupCode + QLatin1Char('.') + userCode;
    if (codeBuffer().contains(key) && !force) co_return korv::rest::Result<QList<User>>::success({});
    auto client = HttpHelper::create();
    korv::rest::Result<QList<User>> answer = co_await client->getUserByGroupCode(groupCode, userCode, withretired);
    if (!answer.ok()) {
        // The pool and the last answer stay; the key stays unasked so a later call tries again.
        qaivDebugPrint(QStringLiteral("getUserListByGroupCode() 실패 [") + answer.status.text() + QStringLiteral("] ") +
                       key);
        answer.value.clear();
        co_return answer;
    }
    userListSelect().clear();
    if (!codeBuffer().contains(key) && !answer.value.isEmpty()) codeBuffer() << key;
    for (User& u : answer.value) KORV_GROUP_PROVIDER::instance().recordToUserPool(u);
    userListSelect() = answer.value;
    co_return answer;
}

QCoro::Task<QList<User>> getUserListByGroupCode(QString groupCode, QString userCode, bool force, bool withretired) {
    auto answer = co_await getUserListByGroupCodeDetailed(groupCode, userCode, force, withretired);
    co_return std::move(answer.value);
}

QCoro::Task<QList<User>> getGroupUserList2(QString groupCode) {
    auto client = HttpHelper::create();
    const QStringList groups(groupCode);
    const QString desc = QStringLiteral("getGroupUserList2(") + groupCode + QLatin1Char(')');
    const korv::rest::Result<QList<User>> answer = co_await client->getGroupUsersBulkDetailed(groups, desc);
    if (!answer.ok()) {
        qaivDebugPrint(QStringLiteral("getGroupUserList2() 실패 [") + answer.status.text() +
                       QStringLiteral("] — 받은 목록을 그대로 둠: ") + groupCode);
        co_return QList<User>{};
    }
    const QList<User>& users = answer.value;
    userListDownload().clear();
    userListDownloadDept().clear();
    userListDownload() << users;
    appendPieces(userListDownloadDept(), userListDownload());
    co_return users;
}

QCoro::Task<QList<User>> getGroupUserListTemp2(QString groupCode) {
    auto client = HttpHelper::create();
    korv::rest::Result<QList<User>> answer = co_await client->getGroupTempUsers(groupCode);
    if (!answer.ok()) {
        qaivDebugPrint(QStringLiteral("getGroupUserListTemp2() 실패 [") + answer.status.text() +
                       QStringLiteral("] — 임시 사용자 목록을 그대로 둠: ") + groupCode);
        co_return QList<User>{};
    }
    QList<User>& users = answer.value;
    userListGroupTemp().clear();
    for (User& u : users) u.resultMessage = QStringLiteral("temporary_user_information");
    userListGroupTemp() << users;
    appendPieces(userListGroupTempDept(), users);
    co_return QList<User>(userListGroupTemp());
}

QList<QPair<QString, QList<User>>> UserGroupByRoomCode(const QList<User>& users) {
    QList<QPair<QString, QList<User>>> out;
    QHash<QString, qsizetype> slot;
    for (const User& u : users) {
        auto it = slot.constFind(u.resultCode);
        if (it == slot.cend()) {
            slot.insert(u.resultCode, out.size());
            out.append({u.resultCode, {u}});
        } else {
            out[*it].second << u;
        }
    }
    return out;
}

QCoro::Task<QList<User>> getUserListRoomAllGroupByRoomType(QString groupCode) {
    auto client = HttpHelper::create();
    co_return co_await client->getUserRoomAllGroup(groupCode);
}

QCoro::Task<korv::rest::Result<QStringList>> getCodesOfRoomMembers(QString roomCode) {
    auto client = HttpHelper::create();
    co_return co_await client->getCodesOfRoomMembers(roomCode);
}

QCoro::Task<std::optional<korv::Json>> updateUserInformation(QList<QPair<QString, QString>> fields) {
    auto client = HttpHelper::create();
    co_return co_await thenAnnounce(client->updateUserInfomation(std::move(fields)));
}

QCoro::Task<QList<korv::Json>> setUserBlock(QString method, QString groupCode, QString userCode, QString otherCode) {
    auto client = HttpHelper::create();
    co_return co_await client->setUserBlock(method, groupCode, userCode, otherCode);
}

QCoro::Task<QList<korv::Json>> updateRelationUsers(QString groupCode, QString userCode, QString otherCode) {
    auto client = HttpHelper::create();
    co_return co_await thenAnnounce(client->updateRelationUsers(groupCode, userCode, otherCode));
}

QCoro::Task<std::optional<korv::Json>> admin_updateUserInfomations(QString jsonText) {
    auto client = HttpHelper::create();
    co_return co_await thenAnnounce(client->admin_updateUserInfomations(jsonText));
}

}  // namespace model_user
