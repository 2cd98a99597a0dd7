#include "library_statusManager/korv_group_provider.h"

#include <algorithm>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "models/user.h"
#include "platform/async.h"

namespace group_provider_detail {

std::shared_ptr<GroupMain> defaultGroupOf(const char* imageCode) {
    korv::Json map = korv::Json::object();
    map["isadmin"] = false;
    map["grouptype"] = "default";
    map["groupcode"] = "0";
    map["groupname"] = "";
    map["groupdesc"] = "";
    map["groupimage"] = imageCode;
    map["groupadmin"] = "";
    map["groupmembers"] = korv::Json::array();
    map["enable_vevivuruv"] = false;
    map["enable_videvozu"] = false;
    map["available_time_start"] = nullptr;
    map["available_time_end"] = nullptr;
    return std::make_shared<GroupMain>(GroupMain::fromJson(map));
}

QString poolKey(const QString& groupCode, const QString& userCode) {
    return groupCode + QLatin1Char('/') + userCode;
}

QCoro::Task<void> storeInterestRow(KorvDatabaseHelper* db, QString groupCode, QString data) {
    if (!db) co_return;
    co_await db->recordInterestGroup(std::move(groupCode), std::move(data));
}

QCoro::Task<void> dropInterestRow(KorvDatabaseHelper* db, QString groupCode) {
    if (!db) co_return;
    co_await db->deleteInterestGroup(std::move(groupCode));
}

GroupMain interestGroupOfRow(const korv::Json& row) {
    const korv::Json* data = korv::json::member(row, "data");
    if (!data || !data->is_string()) throw std::runtime_error("interest row without data text");
    const korv::Json map = korv::Json::parse(data->get<std::string>());
    if (!map.is_object()) throw std::runtime_error("interest row data is not a map");
    GroupMain g = GroupMain::fromJson(map);
    g.isInterestGroup = true;
    return g;
}

}  // namespace group_provider_detail

std::shared_ptr<GroupMain> KORV_GROUP_PROVIDER::defaultGroup(const char* imageCode) {
    return group_provider_detail::defaultGroupOf(imageCode);
}

KORV_GROUP_PROVIDER& KORV_GROUP_PROVIDER::instance() {
    static auto* provider = new KORV_GROUP_PROVIDER();
    return *provider;
}

KORV_GROUP_PROVIDER::KORV_GROUP_PROVIDER() : _currentGroup(defaultGroup()) {}

KorvDatabaseHelper* KORV_GROUP_PROVIDER::dbHelper() const {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (session.isSubWindow()) return nullptr;
    return _dbHelper ? _dbHelper : session.databaseHelper();
}

void KORV_GROUP_PROVIDER::groupDataChanged() {
    if (onGroupDataChanged) onGroupDataChanged();
}

// ---- groups and the current group

void KORV_GROUP_PROVIDER::setUserGroups(QList<std::shared_ptr<GroupMain>> groups) {
    _userGroups = std::move(groups);
    Q_EMIT changed();
}

QStringList KORV_GROUP_PROVIDER::userGroupCodes() const {
    QStringList codes;
    for (const auto& g : _userGroups) {
        if (g) codes << g->groupCode;
    }
    return codes;
}

QList<std::shared_ptr<GroupMain>> KORV_GROUP_PROVIDER::getUserGroup(const QString& groupCode) const {
    for (const auto& g : _userGroups) {
        if (g && g->groupCode == groupCode) return {g};
    }
    return {};
}

std::shared_ptr<GroupMain> KORV_GROUP_PROVIDER::fnCurrentGroupInfo() {
    const QString code = _currentGroup ? _currentGroup->groupCode : QString();
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && g->groupCode == code) {
            _currentGroup = g;
            break;
        }
    }
    return _currentGroup;
}

void KORV_GROUP_PROVIDER::setCurrentGroup(std::shared_ptr<GroupMain> group) {
    if (!group) group = defaultGroup();
    const QString old = _currentGroup ? _currentGroup->groupCode : QString();
    if (!old.isEmpty() && old != group->groupCode && invalidateGroupWindows) invalidateGroupWindows(old);
    _currentGroup = group;
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && g != group && g->groupCode == group->groupCode) {
            g->setGroupData(*group);
            break;
        }
    }
}

// ---- interest groups

QCoro::Task<void> KORV_GROUP_PROVIDER::loadInterestGroups(QString userCode) {
    const LocalDataFence fence;
    auto client = HttpHelper::create();
    const QList<GroupMain> received = co_await client->getInterestGroups(userCode);
    if (fence.stale()) co_return;
    QList<std::shared_ptr<GroupMain>> fromServer;
    QSet<QString> serverCodes;
    for (const GroupMain& g : received) {
        auto group = std::make_shared<GroupMain>(g);
        group->isInterestGroup = true;
        korv::runDetached(group_provider_detail::storeInterestRow(dbHelper(), group->groupCode,
                                                                  QString::fromStdString(group->toJson().dump())),
                          "recordInterestGroup");
        serverCodes.insert(group->groupCode);
        fromServer << group;
    }
    QList<std::shared_ptr<GroupMain>> localSchools;
    if (KorvDatabaseHelper* db = dbHelper()) {
        const auto rows = co_await db->loadAllInterestGroups();
        if (fence.stale()) co_return;
        for (const korv::Json& row : rows) {
            try {
                GroupMain g = group_provider_detail::interestGroupOfRow(row);
                if (g.isVirtualSchool && !serverCodes.contains(g.groupCode)) {
                    localSchools << std::make_shared<GroupMain>(std::move(g));
                }
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("loadInterestGroups() skipped a local row: ") +
                               QString::fromUtf8(e.what()));
            }
        }
    }
    _interestGroups = fromServer + localSchools;
    groupDataChanged();
}

QCoro::Task<void> KORV_GROUP_PROVIDER::loadInterestGroupsFromLocal() {
    KorvDatabaseHelper* db = dbHelper();
    if (!db) co_return;
    const LocalDataFence fence;
    const auto rows = co_await db->loadAllInterestGroups();
    if (fence.stale()) co_return;
    QList<std::shared_ptr<GroupMain>> groups;
    for (const korv::Json& row : rows) groups << std::make_shared<GroupMain>(group_provider_detail::interestGroupOfRow(row));
    _interestGroups = groups;
}

void KORV_GROUP_PROVIDER::addInterestGroup(std::shared_ptr<GroupMain> group) {
    if (!group) return;
    group->isInterestGroup = true;
    bool listed = false;
    for (const auto& g : std::as_const(_interestGroups)) {
        if (g && g->groupCode == group->groupCode) {
            if (g != group) g->setGroupData(*group, false);
            listed = true;
            break;
        }
    }
    if (!listed) _interestGroups << group;
    korv::runDetached(group_provider_detail::storeInterestRow(dbHelper(), group->groupCode,
                                                              QString::fromStdString(group->toJson().dump())),
                      "recordInterestGroup");
    groupDataChanged();
}

void KORV_GROUP_PROVIDER::removeInterestGroup(const QString& groupCode) {
    _interestGroups.erase(std::remove_if(_interestGroups.begin(), _interestGroups.end(),
                                         [&](const auto& g) { return !g || g->groupCode == groupCode; }),
                          _interestGroups.end());
    korv::runDetached(group_provider_detail::dropInterestRow(dbHelper(), groupCode), "deleteInterestGroup");
    groupDataChanged();
}

bool KORV_GROUP_PROVIDER::isInterestGroup(const QString& groupCode) const {
    for (const auto& g : _interestGroups) {
        if (g && g->groupCode == groupCode) return true;
    }
    return false;
}

// ---- lifecycle

void KORV_GROUP_PROVIDER::flushGroupData() {
    _userGroups.clear();
    _userPool.clear();
    _missingUserKeys.clear();
    _interestGroups.clear();
    _fullyLoadedGroups.clear();
    _currentGroup = defaultGroup();
    rebuildPoolIndex();
    Q_EMIT changed();
}

void KORV_GROUP_PROVIDER::resetForTesting() {
    flushGroupData();
    _isBulkUpdating = false;
    _bulkPending = false;
    _pendingGroupCode.reset();
    _pendingDesc.clear();
    _pendingForceFullFetch = false;
    _deferredFullFetchQueue.clear();
    _deferredRunnerActive = false;
    _rearmScheduled = false;
    _rearmCount = 0;
    _reconcileDone = false;
    _recoveringUserKeys.clear();
}

// ---- pool index

void KORV_GROUP_PROVIDER::setUserPool(QList<std::shared_ptr<User>> pool) {
    _userPool = std::move(pool);
    _missingUserKeys.clear();
    rebuildPoolIndex();
}

void KORV_GROUP_PROVIDER::rebuildPoolIndex() {
    _poolIndex.clear();
    _poolIndex.reserve(_userPool.size());
    for (const auto& u : std::as_const(_userPool)) {
        if (u) _poolIndex[group_provider_detail::poolKey(u->groupCode, u->userCode)] << u;
    }
    _indexedSize = _userPool.size();
    _indexedData = _userPool.constData();
}

void KORV_GROUP_PROVIDER::appendToPool(std::shared_ptr<User> user) {
    if (!user) return;
    const bool inStep = _indexedSize == _userPool.size() && _indexedData == _userPool.constData();
    _userPool << user;
    if (!inStep) {
        rebuildPoolIndex();
        return;
    }
    _poolIndex[group_provider_detail::poolKey(user->groupCode, user->userCode)] << user;
    _indexedSize = _userPool.size();
    _indexedData = _userPool.constData();
}

const QList<std::shared_ptr<User>>* KORV_GROUP_PROVIDER::poolEntries(const QString& groupCode,
                                                                     const QString& userCode) {
    // The list is handed out for direct edits: a change of its size or buffer
    // means the index no longer tells the truth.
    if (_indexedSize != _userPool.size() || _indexedData != _userPool.constData()) rebuildPoolIndex();
    auto it = _poolIndex.find(group_provider_detail::poolKey(groupCode, userCode));
    if (it == _poolIndex.end()) return nullptr;
    // Records edited in place keep their codes; one that changed them is dropped.
    auto& list = it.value();
    list.erase(std::remove_if(list.begin(), list.end(),
                              [&](const auto& u) { return u->groupCode != groupCode || u->userCode != userCode; }),
               list.end());
    return list.isEmpty() ? nullptr : &list;
}
