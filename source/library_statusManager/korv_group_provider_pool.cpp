// The user pool: merging the user's groups, the korv_userpool rows, lookups
// from a group code and a user code, one member's refresh and the search text.
#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group/group_role_mapper.h"
#include "models/group_main.h"
#include "models/user.h"
#include "models/user_groups.h"
#include "platform/app_settings.h"
#include "platform/async.h"

namespace group_pool_detail {

QString poolSignedInCode() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

QString poolRowKey(const User& u) { return u.groupCode + QLatin1Char('/') + u.userCode; }

// How long a member the local table did not hold is taken as missing there.
constexpr korv::Micros kMissingUserRetry = std::chrono::minutes(1);

bool poolRetired(const User& u) { return u.del_yn.toUpper() == QLatin1String("Y"); }

korv::Json poolRowOf(const User& u) {
    korv::Json row = korv::Json::object();
    row["usercode"] = poolRowKey(u).toStdString();
    row["data"] = u.toJson().dump();
    return row;
}

QCoro::Task<void> writePoolRows(KorvDatabaseHelper* db, KorvDatabaseHelper::Rows rows) {
    if (!db) co_return;
    co_await db->recordUserPoolRows(std::move(rows));
}

bool isSchoolLikeGroup(GroupType type) {
    switch (type) {
    case GroupType::SCH_ELEMENTARY:
    case GroupType::SCH_MIDDLE:
    case GroupType::SCH_HIGH:
    case GroupType::SCH_ALTERNATIVE:
    case GroupType::SCH_UNIVERSITY:
    case GroupType::SCH_INTERNATIONAL:
    case GroupType::EDU_ACADEMY:
        return true;
    default:
        return false;
    }
}

QString zeroPadded(const QString& value, int width) { return value.rightJustified(width, QLatin1Char('0')); }

std::shared_ptr<User> userOfPoolRow(const korv::Json& row) {
    auto data = row.find("data");
    if (data == row.end() || !data->is_string()) return nullptr;
    const korv::Json map = korv::Json::parse(data->get_ref<const std::string&>());
    if (!map.is_object()) throw std::runtime_error("data is not a map");
    return std::make_shared<User>(User::fromJson(map));
}

}  // namespace group_pool_detail

using namespace group_pool_detail;

// ---- the assistant and the placeholder

std::shared_ptr<User> KORV_GROUP_PROVIDER::assistantMember(const QString& groupCode) {
    korv::Json map = korv::Json::object();
    map["email"] = korv::AppSettings::instance().text(korv::AppSettings::kAssistantContactMail).toStdString();
    map["groupcode"] = groupCode.toStdString();
    map["usercode"] = "1";
    map["username"] = korv_localization::getLocalizedLabel(QStringLiteral("ai_agent_name_default")).toStdString();
    map["userdesc"] = korv_localization::getLocalizedLabel(QStringLiteral("ai_agent_desc_default")).toStdString();
    map["userimage"] = "8469e883566982676299037526be5722854ae63a2c494d4a0be121c85afce301.jpg";
    map["userimagebg"] = "";
    map["usertype"] = "0";
    map["userdept"] = "";
    map["subject"] = "";
    map["usergrade"] = "";
    map["userclass"] = "";
    map["usernumber"] = "";
    map["del_yn"] = "N";
    map["userinserttime"] = "";
    map["usermodifytime"] = "";
    return std::make_shared<User>(User::fromJson(map));
}

namespace group_pool_detail {
// The record of a member nobody knows, under that label text.
std::shared_ptr<const User> unknownMemberRecord(const QString& label) {
    korv::Json map = korv::Json::object();
    map["email"] = "";
    map["groupcode"] = "0";
    map["usercode"] = "0";
    map["username"] = label.toStdString();
    map["userdesc"] = "";
    map["usertype"] = "3";
    for (const char* key : {"userdept", "subject", "usergrade", "userclass", "usernumber", "userinserttime",
                            "usermodifytime"}) {
        map[key] = "";
    }
    map["del_yn"] = "Y";
    return std::make_shared<const User>(User::fromJson(map));
}

std::shared_ptr<User> unknownPoolMember(const QString& groupCode, const QString& userCode) {
    // Built once per label text and copied: a large room structure asks for
    // thousands of members the pool does not hold yet.
    static QString recordLabel;
    static std::shared_ptr<const User> record;
    const QString label = korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
    if (!record || label != recordLabel) {
        record = unknownMemberRecord(label);
        recordLabel = label;
    }
    auto member = std::make_shared<User>(*record);
    member->groupCode = groupCode;
    member->userCode = userCode;
    return member;
}
}  // namespace group_pool_detail

// ---- merging the groups

QStringList KORV_GROUP_PROVIDER::missingSelfGroups() {
    const QString me = poolSignedInCode();
    QStringList out;
    for (const auto& g : std::as_const(_userGroups)) {
        if (g && !poolEntries(g->groupCode, me)) out << g->groupCode;
    }
    return out;
}

QCoro::Task<void> KORV_GROUP_PROVIDER::set_UserGroups_And_Update_UserPool(QList<std::shared_ptr<GroupMain>> groups,
                                                                          bool withMembers, bool forceRemove,
                                                                          bool initUserPool) {
    const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] set_UserGroups_And_Update_UserPool() 진입 — withMembers: ") +
                   flag(withMembers) + QStringLiteral(", initUserPool: ") + flag(initUserPool) +
                   QStringLiteral(", poolSize: ") + QString::number(_userPool.size()));
    const LocalDataFence fence;
    QString newest;
    if (withMembers) {
        newest = co_await readUserPoolFromDB(groups);
        if (fence.stale()) co_return;
        qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] readUserPoolFromDB 후 — modifyDate: ") + newest +
                       QStringLiteral(", poolSize: ") + QString::number(_userPool.size()));
    }
    if ((initUserPool || forceRemove) && !_userGroups.isEmpty()) {
        QSet<QString> incoming;
        for (const auto& g : std::as_const(groups)) {
            if (g) incoming.insert(g->groupCode);
        }
        QList<qsizetype> gone;
        for (qsizetype i = 0; i < _userGroups.size(); ++i) {
            if (!_userGroups[i] || !incoming.contains(_userGroups[i]->groupCode)) gone << i;
        }
        const QString current = _currentGroup ? _currentGroup->groupCode : QString();
        if (!current.isEmpty() && current != QLatin1String("0")) {
            for (qsizetype i : std::as_const(gone)) {
                if (!_userGroups[i] || _userGroups[i]->groupCode != current) continue;
                const QString name = _userGroups[i]->groupName;
                qaivDebugPrint(QStringLiteral("[GroupLeave] 그룹 동기화 시 탈퇴 감지: currentGroup=") + current +
                               QStringLiteral(" (") + name + QStringLiteral(") 서버 목록에 없음"));
                if (onSelfRemovedFromGroup) onSelfRemovedFromGroup(current, name);
                break;
            }
        }
        for (auto it = gone.crbegin(); it != gone.crend(); ++it) _userGroups.removeAt(*it);
    }
    QSet<QString> known;
    QHash<QString, std::shared_ptr<GroupMain>> held;
    for (const auto& g : std::as_const(_userGroups)) {
        if (!g) continue;
        known.insert(g->groupCode);
        if (!held.contains(g->groupCode)) held.insert(g->groupCode, g);
    }
    for (const auto& g : std::as_const(groups)) {
        if (!g) continue;
        if (auto record = held.value(g->groupCode)) {
            if (record != g) record->setGroupData(*g);
        } else {
            _userGroups << g;
            held.insert(g->groupCode, g);
        }
    }
    Q_EMIT changed();
    if (!withMembers) co_return;

    QStringList missing = missingSelfGroups();
    qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] 벌크 조회 전 — poolSize: ") + QString::number(_userPool.size()) +
                   QStringLiteral(", modifyDate: ") + newest + QStringLiteral(", 본인 누락 그룹: ") +
                   missing.join(QStringLiteral(", ")));
    // Named locals around every await: g++ 12 destroys some temporaries of an
    // await expression twice.
    const BulkOptions all{.desc = QStringLiteral("set_UserGroups_And_Update_UserPool()"),
                          .forceFullFetch = newest.isEmpty(),
                          .modifyDate = newest};
    auto bulk = getGroupMemberListBulk(all);
    co_await std::move(bulk);
    if (fence.stale()) co_return;
    missing = missingSelfGroups();
    qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] 벌크 조회 후 — poolSize: ") + QString::number(_userPool.size()) +
                   QStringLiteral(", 본인 누락 그룹: ") + missing.join(QStringLiteral(", ")));
    korv::runDetached(reconcileGroupMemberCounts(), "reconcileGroupMemberCounts");
    if (!missing.isEmpty()) {
        qaivDebugPrint(QStringLiteral("set_UserGroups_And_Update_UserPool() 안전장치 발동 — 본인 누락 그룹 전체 조회: ") +
                       missing.join(QStringLiteral(", ")));
        for (const QString& code : std::as_const(missing)) {
            const BulkOptions safety{.desc = QStringLiteral("safety_fullFetch(") + code + QLatin1Char(')'),
                                     .forceFullFetch = true,
                                     .groupCode = code};
            auto pending = getGroupMemberListBulk(safety);
            co_await std::move(pending);
            if (fence.stale()) co_return;
        }
        qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] 안전장치 보완 후 — poolSize: ") + QString::number(_userPool.size()));
    }
    QStringList fresh;
    for (const auto& g : std::as_const(groups)) {
        if (g && !known.contains(g->groupCode) && !fresh.contains(g->groupCode)) fresh << g->groupCode;
    }
    if (!fresh.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[MEMBER_ENSURE] 신규 가입 그룹 감지 → 전체 조회: ") + fresh.join(QStringLiteral(", ")));
        for (const QString& code : std::as_const(fresh)) {
            co_await ensureGroupMembersLoaded(code);
            if (fence.stale()) co_return;
        }
    }
}

// ---- the table

QCoro::Task<QString> KORV_GROUP_PROVIDER::readUserPoolFromDB(QList<std::shared_ptr<GroupMain>> groups) {
    KorvDatabaseHelper* db = dbHelper();
    if (!db) co_return QString();
    const LocalDataFence fence;
    const QString table = QStringLiteral("korv_userpool");
    const QString order = QStringLiteral("modifyDate DESC");
    auto read = db->queryAllRows(table, order);
    const auto rows = co_await std::move(read);
    if (fence.stale() || rows.empty()) co_return QString();
    QHash<QString, GroupMain*> byCode;
    for (const auto& g : std::as_const(groups)) {
        if (g && !byCode.contains(g->groupCode)) byCode.insert(g->groupCode, g.get());
    }
    QList<std::shared_ptr<User>> pool;
    pool.reserve(static_cast<qsizetype>(rows.size()));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        try {
            auto user = userOfPoolRow(rows[i]);
            if (!user) throw std::runtime_error("row without data");
            pool << user;
        } catch (const std::exception& e) {
            if (DEBUGFLAG) {
                qaivDebugPrint(QStringLiteral("readUserPoolFromDB() rowsUsers[") + QString::number(i) +
                               QStringLiteral("] error: ") + QString::fromUtf8(e.what()));
            }
        }
    }
    // The pool first, so that linked users are found while the texts are built.
    setUserPool(pool);
    for (const auto& user : std::as_const(pool)) {
        if (GroupMain* g = byCode.value(user->groupCode)) user->searching_table = genSearchingTable(g, *user);
    }
    const auto modified = rows.front().find("modifyDate");
    if (modified == rows.front().end() || !modified->is_string()) co_return QString();
    co_return QString::fromStdString(modified->get<std::string>());
}

void KORV_GROUP_PROVIDER::recordToUserPool(User& user) {
    // Other members' addresses are not kept on this device, in memory either.
    if (user.userCode != poolSignedInCode()) user.email.clear();
    _writeUserRows({std::make_shared<User>(user)});
}

void KORV_GROUP_PROVIDER::recordToUserPool(const User& user) {
    User stored = user;
    recordToUserPool(stored);
}

void KORV_GROUP_PROVIDER::_writeUserRows(const QList<std::shared_ptr<User>>& users) {
    _missingUserKeys.clear();
    KorvDatabaseHelper::Rows rows;
    rows.reserve(static_cast<std::size_t>(users.size()));
    const QString me = poolSignedInCode();
    for (const auto& u : users) {
        if (u->userCode != me) u->email.clear();
        rows.push_back(poolRowOf(*u));
    }
    korv::runDetached(writePoolRows(dbHelper(), std::move(rows)), "recordToUserPool");
}

// ---- lookups

QCoro::Task<QList<std::shared_ptr<User>>> KORV_GROUP_PROVIDER::checkAndSetupUserPool(QString groupCode,
                                                                                     QString userCode) {
    if (const auto* held = poolEntries(groupCode, userCode)) co_return QList<std::shared_ptr<User>>{held->first()};
    const LocalDataFence fence;
    const QList<User> fetched = co_await model_user::getUserListByGroupCode(groupCode, userCode);
    if (fence.stale()) co_return {};
    QList<std::shared_ptr<User>> out;
    for (const User& u : fetched) out << std::make_shared<User>(u);
    if (!out.isEmpty() && out.first()->userCode == userCode) {
        for (const auto& u : std::as_const(out)) appendToPool(u);
    }
    co_return out;
}

std::shared_ptr<User> KORV_GROUP_PROVIDER::PickUserFromPool(const QString& groupCode, const QString& userCode,
                                                            bool withretired) {
    const std::shared_ptr<User> base = getBaseUser ? getBaseUser() : nullptr;
    const auto firstActive = [&](const QString& group) -> std::shared_ptr<User> {
        if (const auto* entries = poolEntries(group, userCode)) {
            for (const auto& u : *entries) {
                if (withretired || !poolRetired(*u)) return u;
            }
        }
        return nullptr;
    };
    if ((groupCode.isEmpty() || groupCode == QLatin1String("0")) && userCode != QLatin1String("0") &&
        userCode == poolSignedInCode()) {
        if (auto own = firstActive(QStringLiteral("0"))) return own;
        if (base) return base;
        auto nobody = std::make_shared<User>();
        nobody->userCode = QStringLiteral("0");
        return nobody;
    }
    if (auto held = firstActive(groupCode)) return held;
    if (userCode == QLatin1String("1")) return assistantMember(groupCode);
    _tryRecoverUserFromLocalDB(groupCode, userCode);
    return unknownPoolMember(groupCode, userCode);
}

void KORV_GROUP_PROVIDER::_tryRecoverUserFromLocalDB(const QString& groupCode, const QString& userCode) {
    const QString key = groupCode + QLatin1Char('/') + userCode;
    if (_recoveringUserKeys.contains(key)) return;
    if (_missingUserEpoch != localDataEpoch()) {
        _missingUserKeys.clear();
        _missingUserEpoch = localDataEpoch();
    }
    if (const auto missed = _missingUserKeys.constFind(key); missed != _missingUserKeys.cend()) {
        if (korv::nowMicros() - *missed < kMissingUserRetry) return;
        _missingUserKeys.erase(missed);
    }
    _recoveringUserKeys.insert(key);
    korv::runDetached(_recoverUser(groupCode, userCode), "PickUserFromPool recovery");
}

QCoro::Task<void> KORV_GROUP_PROVIDER::_recoverUser(QString groupCode, QString userCode) {
    const QString key = groupCode + QLatin1Char('/') + userCode;
    const LocalDataFence fence;
    // In the background: the pick that started it answers first.
    co_await korv::yieldToEventLoop(this);
    try {
        KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
        if (db) {
            const auto row = co_await db->loadUserPoolRow(key);
            if (!row && !fence.stale() && _missingUserEpoch == fence.epoch()) {
                _missingUserKeys.insert(key, korv::nowMicros());
            }
            if (row && !fence.stale()) {
                if (auto user = userOfPoolRow(*row); user && !poolEntries(groupCode, userCode)) {
                    appendToPool(user);
                    Q_EMIT changed();
                }
            }
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[PickUserFromPool] Local DB lookup failed for ") + key + QStringLiteral(": ") +
                       QString::fromUtf8(e.what()));
    }
    _recoveringUserKeys.remove(key);
}

std::shared_ptr<User> KORV_GROUP_PROVIDER::PickTeacherFromPool_By_GradeAnClassNumber(const QString& groupCode,
                                                                                    const QString& grade,
                                                                                    const QString& userClass) const {
    if (grade.isEmpty() || userClass.isEmpty()) return nullptr;
    for (const auto& u : _userPool) {
        if (u->groupCode == groupCode && u->userType == QLatin1String("1") && u->userGrade == grade &&
            u->userClass == userClass) {
            return u;
        }
    }
    return nullptr;
}

// ---- one member's refresh

QCoro::Task<QList<std::shared_ptr<User>>> KORV_GROUP_PROVIDER::runTime_TargetUserInformationUpdate(QString groupCode,
                                                                                                   QString userCode) {
    std::shared_ptr<User> entry;
    qsizetype position = -1;
    for (qsizetype i = 0; i < _userPool.size(); ++i) {
        if (_userPool[i]->userCode == userCode && _userPool[i]->groupCode == groupCode) {
            entry = _userPool[i];
            position = i;
            break;
        }
    }
    qaivDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() groupcode:") + groupCode +
                   QStringLiteral(" userCode:") + userCode + QStringLiteral(" index: ") + QString::number(position));
    const LocalDataFence fence;
    // The strict form: a failed request is no answer, never "the user is gone".
    const auto answer = co_await model_user::getUserListByGroupCodeDetailed(groupCode, userCode, true, true);
    if (fence.stale()) co_return {};
    QList<std::shared_ptr<User>> users;
    for (const User& u : answer.value) users << std::make_shared<User>(u);
    qaivDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() temp: ") + QString::number(users.size()));
    const auto groupRecord = [&](const QString& code) -> GroupMain* {
        for (const auto& g : std::as_const(_userGroups)) {
            if (g && g->groupCode == code) return g.get();
        }
        return nullptr;
    };
    if (!users.isEmpty()) {
        const auto& first = users.first();
        if (!entry) {
            qaivDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() temp: ") +
                           QString::fromStdString(first->toJson().dump()));
            if (first->userCode == userCode) {
                if (GroupMain* g = groupRecord(groupCode)) first->searching_table = genSearchingTable(g, *first);
                for (const auto& u : std::as_const(users)) appendToPool(u);
                qaivDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() updatedUserCode: ") + first->userCode);
            }
        } else if (first->userCode == userCode) {
            if (GroupMain* g = groupRecord(groupCode)) first->searching_table = genSearchingTable(g, *first);
            if (first->userRoomOur.isEmpty()) {
                const auto rooms = calcUserRoomCodes ? calcUserRoomCodes(userCode) : std::nullopt;
                first->userRoomOur = rooms.value_or(QStringList()).join(QLatin1Char(','));
            }
            // The entry may have moved or gone during the wait.
            if (position < _userPool.size() && _userPool[position]->userCode == userCode &&
                _userPool[position]->groupCode == groupCode) {
                _userPool[position]->setUserData(*first);
                qaivDebugPrint(QStringLiteral("runTime_TargetUserInformationUpdate() updatedUserCode: ") + first->userCode);
            }
        }
        if (onUserInfoUpdated) onUserInfoUpdated(groupCode, userCode);
    }
    const std::shared_ptr<User> me = getLoginUser ? getLoginUser() : nullptr;
    const QString myCode = me ? me->userCode : poolSignedInCode();
    if (answer.ok() && userCode == myCode && (users.isEmpty() || users.first()->isDeleted)) {
        if (GroupMain* g = groupRecord(groupCode)) {
            const QString deleted = users.isEmpty() ? QStringLiteral("N/A")
                                                    : (users.first()->isDeleted ? QStringLiteral("true")
                                                                                : QStringLiteral("false"));
            qaivDebugPrint(QStringLiteral("[GroupLeave] 본인 탈퇴 감지: groupCode=") + groupCode + QStringLiteral(" (") +
                           g->groupName + QStringLiteral("), isEmpty=") +
                           (users.isEmpty() ? QStringLiteral("true") : QStringLiteral("false")) +
                           QStringLiteral(", isDeleted=") + deleted + QStringLiteral(" (다른 장치에서 탈퇴)"));
            if (onSelfRemovedFromGroup) onSelfRemovedFromGroup(groupCode, g->groupName);
        }
    }
    co_return users;
}

// ---- the search text

QString KORV_GROUP_PROVIDER::genSearchingTable(const GroupMain* group, User& user) const {
    QString text;
    const auto put = [&text](const QString& piece) {
        text += piece;
        text += QLatin1Char(' ');
    };
    const GroupMain* record = nullptr;
    for (const auto& g : _userGroups) {
        if (g && g->groupCode == user.groupCode) {
            record = g.get();
            break;
        }
    }
    QString name = group ? group->groupName : QString();
    if (name.isEmpty() && record) name = record->groupName;
    if (!name.isEmpty()) put(name);
    put(user.userName);
    if (user.userType.isEmpty()) return text;
    const GroupType type = group ? group->type : (record ? record->type : GroupType::UNDEFINED);
    using group_role_mapper::getGroupRoleDisplay;
    const auto label = [type](UserType kind) { return getGroupRoleDisplay(type, kind).roleLabel; };
    const QString& t = user.userType;
    if (isSchoolLikeGroup(type)) {
        const auto classWords = [&] {
            const QString c = zeroPadded(user.userClass, 2);
            put(user.userGrade + QStringLiteral("학년"));
            put(c + QStringLiteral("반"));
            put(user.userGrade + QStringLiteral("학년") + c + QStringLiteral("반"));
        };
        if (t == QLatin1String("1")) {
            put(label(UserType::PRIMARY));
            put(user.userDept);
            put(user.userDuty);
            const bool hasSubject = !user.userSubject.isEmpty();
            const bool homeroom = !user.userGrade.isEmpty() && !user.userClass.isEmpty();
            if (hasSubject && homeroom) {
                text += QStringLiteral("교사 교과교사 교과선생님 선생님 담임 담임선생님 ");
                put(user.userSubject);
                classWords();
            } else if (hasSubject) {
                text += QStringLiteral("교사 교과교사 교과선생님 선생님 평교사 비담임 ");
                put(user.userSubject);
            } else if (homeroom) {
                text += QStringLiteral("교사 선생님 담임 담임선생님 ");
                classWords();
            }
            _appendRelations(text, user);
        } else if (t == QLatin1String("2")) {
            put(label(UserType::MEMBER));
            const QString c = zeroPadded(user.userClass, 2);
            const QString n = zeroPadded(user.userNumber, 3);
            put(user.userGrade + QStringLiteral("학년"));
            put(c + QStringLiteral("반"));
            put(n + QStringLiteral("번"));
            put(user.userGrade + QStringLiteral("학년") + c + QStringLiteral("반") + n + QStringLiteral("번"));
        } else if (t == QLatin1String("3")) {
            put(label(UserType::ASSOCIATE));
            _appendRelations(text, user);
        }
        return text;
    }
    put(label(t == QLatin1String("1")   ? UserType::PRIMARY
              : t == QLatin1String("2") ? UserType::MEMBER
                                        : UserType::ASSOCIATE));
    put(user.userDept);
    put(user.userDuty);
    const auto linked = user.userRelations();
    if (!linked.isEmpty()) {
        text += QStringLiteral("연계사용자 ");
        for (const auto& u : linked) put(u->userName);
    }
    return text;
}

void KORV_GROUP_PROVIDER::_appendRelations(QString& text, User& user) const {
    const auto linked = user.userRelations();
    if (linked.isEmpty()) return;
    QStringList students;
    QStringList others;
    for (const auto& u : linked) (u->userType == QLatin1String("2") ? students : others) << u->userName;
    if (!students.isEmpty()) {
        text += QStringLiteral("학부모 보호자 ");
        for (const QString& n : std::as_const(students)) text += n + QLatin1Char(' ');
    }
    if (!others.isEmpty()) {
        text += QStringLiteral("가족 연계 연계사용자 관계 관계사용자 연결 연결사용자 ");
        for (const QString& n : std::as_const(others)) text += n + QLatin1Char(' ');
    }
}
