#include "services/edr_service/edr_pool_sync.h"

#include <QDateTime>
#include <QSet>
#include <cmath>
#include <vector>

#include "common/date_labels.h"
#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/json_read.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/http_edr_helper.h"

using korv::Json;
namespace jr = korv::json;

namespace {

using Since = HttpEdrHelper::Since;

QSet<QString>& edrFullFetchKinds() {
    static QSet<QString> kinds;
    return kinds;
}

EdrDatabaseHelper& edrDb() {
    EdrDatabaseHelper* db = edrSyncDatabase();
    return db ? *db : EdrDatabaseHelper::instance();
}

// ---- the kinds: table, pool, parent and fetch of each

struct EdrMainKind {
    using Record = EdrMain;
    static constexpr const char* table = "korv_edrmainpool";
    static constexpr const char* key = "edrcode";
    static constexpr const char* op = "updateEdrMainPool";
    static constexpr bool perParent = false;
    static const QList<Record>& pool() { return EdrMainProvider::instance().edrMainPool(); }
    static void set(QList<Record> l, bool n) { EdrMainProvider::instance().setEdrMainPool(std::move(l), n); }
    static void notify() { EdrMainProvider::instance().callEdrMainNotifyListeners(); }
    static QString parentOf(const Record&) { return QString(); }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList, QString user,
                                                              Since since) {
        return http.getEdrMain(std::move(user), since);
    }
};

struct EdrTabKind {
    using Record = EdrTab;
    static constexpr const char* table = "korv_edrtabpool";
    static constexpr const char* key = "edrtabcode";
    static constexpr const char* op = "updateEdrTabPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrTabProvider::instance().edrTabPool(); }
    static void set(QList<Record> l, bool n) { EdrTabProvider::instance().setEdrTabPool(std::move(l), n); }
    static void notify() { EdrTabProvider::instance().callEdrTabNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.edrcode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrTabListByEdrCode(parents.value(0), since);
    }
};

struct EdrSectionKind {
    using Record = EdrSection;
    static constexpr const char* table = "korv_edrsectionpool";
    static constexpr const char* key = "edrsectioncode";
    static constexpr const char* op = "updateEdrSectionPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrSectionProvider::instance().edrSectionPool(); }
    static void set(QList<Record> l, bool n) { EdrSectionProvider::instance().setEdrSectionPool(std::move(l), n); }
    static void notify() { EdrSectionProvider::instance().callEdrSectionNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.tabcode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrSectionListByTabCodes(std::move(parents), since);
    }
};

struct EdrActivityKind {
    using Record = EdrActivity;
    static constexpr const char* table = "korv_edractivitypool";
    static constexpr const char* key = "edractivitycode";
    static constexpr const char* op = "updateEdrActivityPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrActivityProvider::instance().edrActivityPool(); }
    static void set(QList<Record> l, bool n) { EdrActivityProvider::instance().setEdrActivityPool(std::move(l), n); }
    static void notify() { EdrActivityProvider::instance().callEdrActivityNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.sectioncode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrActivitiesBySectionCodes(std::move(parents), since);
    }
};

struct EdrContentKind {
    using Record = EdrActivityContent;
    static constexpr const char* table = "korv_edractivitycontentpool";
    static constexpr const char* key = "edractivitycontentcode";
    static constexpr const char* op = "updateEdrActivityContentPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrActivityContentProvider::instance().edrActivityContentPool(); }
    static void set(QList<Record> l, bool n) {
        EdrActivityContentProvider::instance().setEdrActivityContentPool(std::move(l), n);
    }
    static void notify() { EdrActivityContentProvider::instance().callEdrActivityContentNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.activitycode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrActivityContentsByActivityCodes(std::move(parents), since);
    }
};

struct EdrFinalKind {
    using Record = EdrFinal;
    static constexpr const char* table = "korv_edrfinalpool";
    static constexpr const char* key = "edrfinalcode";
    static constexpr const char* op = "updateEdrFinalPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrFinalProvider::instance().edrFinalPool(); }
    static void set(QList<Record> l, bool n) { EdrFinalProvider::instance().setEdrFinalPool(std::move(l), n); }
    static void notify() { EdrFinalProvider::instance().callEdrFinalNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.edrcode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrfinalListByEdrCode(parents.value(0), since);
    }
};

struct EdrUserKind {
    using Record = EdrUser;
    static constexpr const char* table = "korv_edruserpool";
    static constexpr const char* key = "edrusercode";
    static constexpr const char* op = "updateEdrUserPool";
    static constexpr bool perParent = true;
    static const QList<Record>& pool() { return EdrUserProvider::instance().edrUserPool(); }
    static void set(QList<Record> l, bool n) { EdrUserProvider::instance().setEdrUserPool(std::move(l), n); }
    static void notify() { EdrUserProvider::instance().callEdrUserNotifyListeners(); }
    static QString parentOf(const Record& r) { return r.edrcode; }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList parents, QString,
                                                              Since since) {
        return http.getEdrUserListByEdrCode(parents.value(0), since);
    }
};

struct EdrPermissionKind {
    using Record = EdrPermission;
    static constexpr const char* table = "korv_edrpermissionpool";
    static constexpr const char* key = "edrpermissioncode";
    static constexpr const char* op = "updateEdrPermissionPool";
    static constexpr bool perParent = false;
    static const QList<Record>& pool() { return EdrPermissionProvider::instance().permissionList(); }
    static void set(QList<Record> l, bool n) { EdrPermissionProvider::instance().setEdrPermissionPool(std::move(l), n); }
    static void notify() { EdrPermissionProvider::instance().callEdrPermissionNotifyListeners(); }
    static QString parentOf(const Record&) { return QString(); }
    static QCoro::Task<HttpEdrHelper::Fetched<Record>> fetch(HttpEdrHelper& http, QStringList, QString user,
                                                              Since since) {
        return http.getEdrPermissionList(std::move(user), since);
    }
};

template <class R>
Since edrNewestLive(const QList<R>& records) {
    Since newest;
    for (const R& r : records) {
        if (r.del_yn == QLatin1String("Y")) continue;
        if (!newest || r.modifydate > *newest) newest = r.modifydate;
    }
    return newest;
}

// One request of a sync: the parents it asks for and the time it asks from.
struct EdrFetchGroup {
    QStringList parents;
    Since since;
};

template <class K>
QList<EdrFetchGroup> edrFetchGroups(const QStringList& parents) {
    using R = typename K::Record;
    const QList<R>& pool = K::pool();
    if (edrFullFetchKinds().contains(QLatin1String(K::table))) return {EdrFetchGroup{parents, std::nullopt}};
    if (!K::perParent || parents.isEmpty()) return {EdrFetchGroup{parents, edrNewestLive(pool)}};
    // A since-time holds only for parents whose records the pool has: the
    // oldest of their newest times. Parents seen for the first time are asked
    // for in full, or their older records would never come.
    QStringList covered;
    QStringList fresh;
    Since oldestNewest;
    for (const QString& parent : parents) {
        Since newest;
        for (const R& r : pool) {
            if (r.del_yn == QLatin1String("Y") || K::parentOf(r) != parent) continue;
            if (!newest || r.modifydate > *newest) newest = r.modifydate;
        }
        if (!newest) {
            fresh << parent;
            continue;
        }
        covered << parent;
        if (!oldestNewest || *newest < *oldestNewest) oldestNewest = newest;
    }
    QList<EdrFetchGroup> groups;
    if (!covered.isEmpty()) groups.append(EdrFetchGroup{covered, oldestNewest});
    if (!fresh.isEmpty()) groups.append(EdrFetchGroup{fresh, std::nullopt});
    return groups;
}

template <class K>
QCoro::Task<void> edrLoadLocal(QStringList parents) {
    using R = typename K::Record;
    if (!K::pool().isEmpty()) co_return;
    const LocalDataFence fence;
    const QString table = QLatin1String(K::table);
    const QString order = QLatin1String(K::key) + QStringLiteral(" ASC");
    const EdrDatabaseHelper::ReadableRows read = co_await edrDb().queryReadableRows(table, order);
    if (fence.stale()) co_return;
    qaivDebugEDR(table + QStringLiteral(" 로컬 행 ") + QString::number(read.rows.size()));
    bool skipped = !read.unreadableKeys.isEmpty();
    for (const QString& unreadable : read.unreadableKeys)
        qaivDebugEDR(QStringLiteral("[EDR_SYNC] 읽을 수 없는 로컬 행 건너뜀 (") + table + QStringLiteral(", ") + unreadable +
                     QLatin1Char(')'));
    QList<R> records;
    const std::string key = K::key;
    for (const Json& row : read.rows) {
        const QString rowKey = row.contains(key) ? jr::textForm(row.at(key)) : QString();
        try {
            const Json* data = jr::member(row, "data");
            if (!data || !data->is_string()) throw korv::RecordParseError("row has no data text");
            const Json parsed = Json::parse(data->get_ref<const std::string&>());
            R r = R::fromJson(parsed);
            if (parents.isEmpty() || !K::perParent || parents.contains(K::parentOf(r))) records << std::move(r);
        } catch (const std::exception&) {
            // One bad row must not cost the teacher the whole document: it is
            // left out, and the next fetch of this kind asks for everything.
            // The parser's message would quote the row, so only its place is logged.
            qaivDebugEDR(QStringLiteral("[EDR_SYNC] 읽을 수 없는 로컬 행 건너뜀 (") + table + QStringLiteral(", ") +
                         rowKey + QLatin1Char(')'));
            skipped = true;
        }
    }
    if (skipped) edrFullFetchKinds().insert(table);
    if (read.rows.empty()) {
        qaivDebugEDR(table + QStringLiteral(" 로컬 데이터 없음"));
        co_return;
    }
    K::set(std::move(records), true);
}

void edrShowProgress(const char* label, int index, int count, bool notify) {
    const int percent = static_cast<int>(std::floor(100.0 * index / count + 0.5));
    QMap<QString, QString> params;
    params.insert(QStringLiteral("percent"), QString::number(percent));
    const QString text = korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(label), params);
    KORV_INTERFACE_PROVIDER::instance().setProcessingLabel(text, notify);
}

// What a sync brought, and whether it got its answer and wrote it.
template <class R>
struct EdrSynced {
    QList<R> records;
    bool ok = true;
    QString problem;
};
template <class R>
EdrSynced<R> edrSyncFailed(QString problem) {
    EdrSynced<R> out;
    out.ok = false;
    out.problem = std::move(problem);
    return out;
}
template <class R>
EdrSynced<R> edrSyncDone(QList<R> records) {
    EdrSynced<R> out;
    out.records = std::move(records);
    return out;
}

template <class K>
QCoro::Task<EdrSynced<typename K::Record>> edrSyncChecked(QStringList parents, QString user, bool isLoginTime,
                                                          const char* progressLabel) {
    using R = typename K::Record;
    const QString table = QLatin1String(K::table);
    const QString op = QLatin1String(K::op);
    const LocalDataFence fence;
    qaivDebugEDR(op + QStringLiteral(" 시작 (") + QString::number(parents.size()) + QStringLiteral(" parents)"));
    co_await edrLoadLocal<K>(parents);
    if (fence.stale()) co_return edrSyncFailed<R>(QStringLiteral("logged out"));

    QList<EdrFetchGroup> groups = edrFetchGroups<K>(parents);
    const bool fullFetch = edrFullFetchKinds().contains(table);
    if constexpr (std::is_same_v<R, EdrMain>) {
        // A document that a right names but the pool lacks is new here: ask for everything.
        QSet<QString> known;
        for (const EdrMain& m : K::pool()) known.insert(m.no);
        for (const EdrPermission& p : EdrPermissionProvider::instance().permissionList()) {
            if (!known.contains(p.edrcode)) {
                for (EdrFetchGroup& g : groups) g.since.reset();
                break;
            }
        }
    }
    HttpEdrHelper http;
    QList<R> returned;
    for (const EdrFetchGroup& group : std::as_const(groups)) {
        qaivDebugEDR(op + QStringLiteral(" since ") +
                     (group.since ? edr_json::dateText(*group.since) : QStringLiteral("(none)")) +
                     QStringLiteral(" parents ") + QString::number(group.parents.size()));
        const HttpEdrHelper::Fetched<R> fetched = co_await K::fetch(http, group.parents, user, group.since);
        if (fence.stale()) co_return edrSyncFailed<R>(QStringLiteral("logged out"));
        if (!fetched.ok()) {
            // A failed fetch is not "nothing changed" to the pool: it stays as it was.
            qaivDebugEDR(op + QStringLiteral(" 서버 응답 실패: ") + fetched.status.text());
            co_return edrSyncFailed<R>(op + QStringLiteral(": ") + fetched.status.text());
        }
        returned.append(fetched.value);
    }
    qaivDebugEDR(op + QStringLiteral(" 서버 레코드 ") + QString::number(returned.size()));
    if (returned.isEmpty()) {
        if (fullFetch) edrFullFetchKinds().remove(table);
        co_return edrSyncDone(returned);
    }

    EdrDatabaseHelper::Rows rows;
    rows.reserve(static_cast<size_t>(returned.size()));
    for (const R& r : std::as_const(returned)) {
        Json row = Json::object();
        row[K::key] = jr::jtext(r.no);
        row["data"] = r.toJson().dump();
        rows.push_back(std::move(row));
    }
    const QString caller = op + QStringLiteral("()");
    co_await edrDb().insertBatchInChunks(table, QLatin1String(K::key), std::move(rows), caller);
    if (fence.stale()) co_return edrSyncFailed<R>(QStringLiteral("logged out"));
    if (fullFetch) edrFullFetchKinds().remove(table);

    // The merge looks records up by code (a first sync brings thousands);
    // removed ones are marked and dropped at the end, keeping the order.
    QList<R> merged = K::pool();
    QHash<QString, qsizetype> position;
    position.reserve(merged.size() + returned.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (!position.contains(merged[i].no)) position.insert(merged[i].no, i);
    }
    std::vector<char> removed(static_cast<size_t>(merged.size()), 0);
    int index = 0;
    for (const R& r : std::as_const(returned)) {
        ++index;
        if (progressLabel && isLoginTime) edrShowProgress(progressLabel, index, returned.size(), isLoginTime);
        const auto at = position.constFind(r.no);
        if (at == position.cend()) {
            if (r.del_yn == QLatin1String("N")) {
                position.insert(r.no, merged.size());
                merged.append(r);
                removed.push_back(0);
            }
        } else if (r.del_yn == QLatin1String("Y")) {
            qaivDebugEDR(op + QStringLiteral(" 삭제된 레코드 제거: ") + r.no);
            removed[static_cast<size_t>(*at)] = 1;
            position.remove(r.no);
        } else {
            merged[*at] = r;
        }
    }
    QList<R> kept;
    kept.reserve(merged.size());
    for (qsizetype i = 0; i < merged.size(); ++i) {
        if (!removed[static_cast<size_t>(i)]) kept.append(std::move(merged[i]));
    }
    K::set(std::move(kept), false);
    if constexpr (std::is_same_v<R, EdrUser>) {
        QList<SelectableUser> selectable;
        for (const EdrUser& u : EdrUserProvider::instance().edrUserPool()) {
            const std::optional<User> member = mapEdrUserToUser(u);
            if (!member) continue;
            SelectableUser s;
            s.userinfo = std::make_shared<User>(*member);
            selectable << s;
        }
        EdrUserProvider::instance().setSelectableUsers(std::move(selectable));
    }
    K::notify();
    co_return edrSyncDone(returned);
}

template <class K>
QCoro::Task<QList<typename K::Record>> edrSync(QStringList parents, QString user, bool isLoginTime,
                                               const char* progressLabel) {
    const auto synced = co_await edrSyncChecked<K>(std::move(parents), std::move(user), isLoginTime, progressLabel);
    co_return synced.records;
}

QStringList edrOneParent(const QString& code) {
    if (code.isEmpty()) return QStringList();
    return QStringList{code};
}

QString edrSignedInCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

}  // namespace

EdrDatabaseHelper*& edrSyncDatabase() {
    static EdrDatabaseHelper* db = nullptr;
    return db;
}

bool edrKindNeedsFullFetch(const QString& table) { return edrFullFetchKinds().contains(table); }
void resetEdrSyncStateForTesting() { edrFullFetchKinds().clear(); }

QCoro::Task<void> initEdrMainPoolFromLocalDB() { co_await edrLoadLocal<EdrMainKind>(QStringList()); }
QCoro::Task<void> initEdrTabPoolFromLocalDB(QString edrCode) { co_await edrLoadLocal<EdrTabKind>(edrOneParent(edrCode)); }
QCoro::Task<void> initEdrSectionPoolFromLocalDB(QStringList tabCodes) {
    co_await edrLoadLocal<EdrSectionKind>(std::move(tabCodes));
}
QCoro::Task<void> initEdrActivityPoolFromLocalDB(QStringList sectionCodes) {
    co_await edrLoadLocal<EdrActivityKind>(std::move(sectionCodes));
}
QCoro::Task<void> initEdrActivityContentPoolFromLocalDB(QStringList activityCodes) {
    co_await edrLoadLocal<EdrContentKind>(std::move(activityCodes));
}
QCoro::Task<void> initEdrFinalPoolFromLocalDB(QString edrCode) {
    co_await edrLoadLocal<EdrFinalKind>(edrOneParent(edrCode));
}
QCoro::Task<void> initEdrUserPoolFromLocalDB(QString edrCode) { co_await edrLoadLocal<EdrUserKind>(edrOneParent(edrCode)); }
QCoro::Task<void> initEdrPermissionPoolFromLocalDB() { co_await edrLoadLocal<EdrPermissionKind>(QStringList()); }

QCoro::Task<QList<EdrMain>> updateEdrMainPool(bool isLoginTime) {
    co_return co_await edrSync<EdrMainKind>(QStringList(), edrSignedInCode(), isLoginTime,
                                            "edr_checking_document_info");
}
QCoro::Task<QList<EdrTab>> updateEdrTabPool(QString edrCode, QString) {
    co_return co_await edrSync<EdrTabKind>(edrOneParent(edrCode), QString(), false, nullptr);
}
QCoro::Task<QList<EdrSection>> updateEdrSectionPool(QStringList tabCodes, QString) {
    co_return co_await edrSync<EdrSectionKind>(std::move(tabCodes), QString(), false, nullptr);
}
QCoro::Task<QList<EdrActivity>> updateEdrActivityPool(QStringList sectionCodes, QString) {
    qaivDebugPrint(QStringLiteral("updateEdrActivityPool ") + QString::number(sectionCodes.size()));
    co_return co_await edrSync<EdrActivityKind>(std::move(sectionCodes), QString(), false, nullptr);
}
QCoro::Task<QList<EdrActivityContent>> updateEdrActivityContentPool(QStringList activityCodes, QString description) {
    qaivDebugEDR(QStringLiteral("updateEdrActivityContentPool: ") + description);
    co_return co_await edrSync<EdrContentKind>(std::move(activityCodes), QString(), false, nullptr);
}
QCoro::Task<QList<EdrFinal>> updateEdrFinalPool(QString edrCode, QString) {
    co_return co_await edrSync<EdrFinalKind>(edrOneParent(edrCode), QString(), false, nullptr);
}
QCoro::Task<QList<EdrUser>> updateEdrUserPool(QString edrCode, QString) {
    co_return co_await edrSync<EdrUserKind>(edrOneParent(edrCode), QString(), false, nullptr);
}
QCoro::Task<QList<EdrPermission>> updateEdrPermissionPool(QString userCode, bool isLoginTime, QString) {
    co_return co_await edrSync<EdrPermissionKind>(QStringList(), std::move(userCode), isLoginTime,
                                                  "edr_checking_permission_info");
}

namespace {
template <class R>
void edrNoteStage(EdrOpenResult& result, const EdrSynced<R>& synced) {
    if (synced.ok || !result.ok) return;
    result.ok = false;
    result.problem = synced.problem;
}

QCoro::Task<EdrOpenResult> edrOpenStages(QString edrCode) {
    auto& main = EdrMainProvider::instance();
    const LocalDataFence fence;
    EdrOpenResult result;
    QStringList one;
    one << edrCode;
    {
        // Tabs, finals and users touch different pools: they run together.
        auto tabs = edrSyncChecked<EdrTabKind>(one, QString(), false, nullptr);
        auto finals = edrSyncChecked<EdrFinalKind>(one, QString(), false, nullptr);
        auto users = edrSyncChecked<EdrUserKind>(one, QString(), false, nullptr);
        const auto tabsDone = co_await std::move(tabs);
        const auto finalsDone = co_await std::move(finals);
        const auto usersDone = co_await std::move(users);
        edrNoteStage(result, tabsDone);
        edrNoteStage(result, finalsDone);
        edrNoteStage(result, usersDone);
    }
    if (result.ok && !EdrTabProvider::instance().edrTabPool().isEmpty()) {
        const QStringList tabCodes = EdrTabProvider::instance().getTabCodeList();
        const auto sections = co_await edrSyncChecked<EdrSectionKind>(tabCodes, QString(), false, nullptr);
        edrNoteStage(result, sections);
    }
    if (result.ok && !EdrTabProvider::instance().edrTabPool().isEmpty() &&
        !EdrSectionProvider::instance().edrSectionPool().isEmpty()) {
        const QStringList sectionCodes = EdrSectionProvider::instance().getSectionCodeList();
        const auto activities = co_await edrSyncChecked<EdrActivityKind>(sectionCodes, QString(), false, nullptr);
        edrNoteStage(result, activities);
        if (result.ok && !EdrActivityProvider::instance().edrActivityPool().isEmpty()) {
            const QStringList activityCodes = EdrActivityProvider::instance().getActivityCodeList();
            const auto contents = co_await edrSyncChecked<EdrContentKind>(activityCodes, QString(), false, nullptr);
            edrNoteStage(result, contents);
        }
    }
    if (result.ok && (fence.stale() || main.currentEdrDocumentCode() != edrCode)) {
        result.ok = false;
        result.problem = QStringLiteral("document left while it loaded");
    }
    co_return result;
}
}  // namespace

QCoro::Task<EdrOpenResult> openEdrDocument(QString edrCode) {
    auto& main = EdrMainProvider::instance();
    main.setCurrentEdrDocumentCode(edrCode);
    EdrOpenResult result;
    try {
        result = co_await edrOpenStages(edrCode);
    } catch (const std::exception& e) {
        // A record or a table that does not read: the list screen says so.
        result.ok = false;
        result.problem = QString::fromUtf8(e.what());
    }
    if (!result.ok) {
        qaivDebugEDR(QStringLiteral("openEdrDocument 실패: ") + edrCode);
        co_return result;
    }
    EnterEdrTimeProvider::instance().enterTime = korv::nowMicros();
    main.setIsEdrAllDataReady(true);
    co_return result;
}

std::optional<User> mapEdrUserToUser(const EdrUser& user) {
    try {
        const auto group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
        if (!group) return std::nullopt;
        for (const UserPtr& member : group->groupMembers) {
            if (!member || member->userCode != user.usercode) continue;
            if (member->userType == QLatin1String("2")) return *member;
            return std::nullopt;
        }
    } catch (const std::exception& e) {
        qaivDebugEDR(QStringLiteral("Error matching single user: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}

QString dateToString(korv::TimePoint t) { return getLocalTimeFormatString(korv::formatUtcText(t)); }
