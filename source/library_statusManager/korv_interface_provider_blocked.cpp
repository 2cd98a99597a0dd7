// Blocked users of the signed-in user and the login user's record per group.
#include <exception>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "models/user_groups.h"
#include "platform/preference_store.h"
#include "library_statusManager/session_fence.h"

namespace blocked_users_detail {

const QString kCodesKey = QStringLiteral("my_blocked_user_codes");
const QString kWatermarkKey = QStringLiteral("my_blocked_last_sync");

bool isRealUserCode(const QString& code) { return !code.isEmpty() && code != QLatin1String("0"); }

QStringList realCodesOf(const QStringList& codes) {
    QStringList out;
    for (const QString& c : codes) {
        if (isRealUserCode(c) && !out.contains(c)) out << c;
    }
    return out;
}

// The set is stored as a JSON array of texts: the preference store keeps texts.
QString encodeCodes(const QStringList& codes) {
    korv::Json list = korv::Json::array();
    for (const QString& c : codes) list.push_back(c.toStdString());
    return QString::fromStdString(list.dump());
}

QStringList decodeCodes(const QString& text) {
    QStringList out;
    const korv::Json list = korv::Json::parse(text.toStdString());
    if (!list.is_array()) throw std::runtime_error("not a list");
    for (const auto& v : list) {
        if (v.is_string()) out << QString::fromStdString(v.get<std::string>());
    }
    return out;
}

// A member's text as text, whatever JSON kind the server sent.
QString memberText(const korv::Json& map, const char* key) {
    if (!map.is_object() || !map.contains(key)) return {};
    const korv::Json& v = map[key];
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return {};
    return QString::fromStdString(v.dump());
}

int resultCodeOf(const korv::Json& answer) {
    if (!answer.is_object() || !answer.contains("resultcode")) return -1;
    const korv::Json& v = answer["resultcode"];
    if (v.is_number_integer()) return v.get<int>();
    if (v.is_string()) {
        bool ok = false;
        const int n = QString::fromStdString(v.get<std::string>()).toInt(&ok);
        return ok ? n : -1;
    }
    return -1;
}

QString errorTextOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace blocked_users_detail

namespace bud = blocked_users_detail;

bool KORV_INTERFACE_PROVIDER::isUserBlocked(const QString& userCode) const {
    return bud::isRealUserCode(userCode) && _myBlockedUserCodes.contains(userCode);
}

void KORV_INTERFACE_PROVIDER::setMyBlockedUserCodes(const QStringList& userCodes) {
    _myBlockedUserCodes = bud::realCodesOf(userCodes);
    _persistMyBlockedUserCodes();
    notifyListeners();
}

void KORV_INTERFACE_PROVIDER::setUserBlockedLocal(const QString& userCode, bool blocked) {
    if (!bud::isRealUserCode(userCode)) return;
    if (blocked) {
        if (!_myBlockedUserCodes.contains(userCode)) _myBlockedUserCodes << userCode;
    } else {
        _myBlockedUserCodes.removeAll(userCode);
    }
    _persistMyBlockedUserCodes();
    notifyListeners();
}

void KORV_INTERFACE_PROVIDER::_persistMyBlockedUserCodes() {
    try {
        if (auto* prefs = preferenceStore()) prefs->setString(bud::kCodesKey, bud::encodeCodes(_myBlockedUserCodes));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("_persistMyBlockedUserCodes error: ") + bud::errorTextOf(e));
    }
}

void KORV_INTERFACE_PROVIDER::_persistBlockSyncWatermark() {
    try {
        if (auto* prefs = preferenceStore()) prefs->setString(bud::kWatermarkKey, _blockSyncWatermark);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("_persistBlockSyncWatermark error: ") + bud::errorTextOf(e));
    }
}

void KORV_INTERFACE_PROVIDER::_resetBlockSyncWatermark() {
    _blockSyncWatermark.clear();
    _persistBlockSyncWatermark();
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::loadMyBlockedUserCodesFromLocal() {
    try {
        if (!preferenceStore()) loadPreferenceStore();
        auto* prefs = preferenceStore();
        if (!prefs) co_return;
        const auto stored = prefs->getString(bud::kCodesKey);
        _myBlockedUserCodes = stored ? bud::realCodesOf(bud::decodeCodes(*stored)) : QStringList();
        _blockSyncWatermark = prefs->getString(bud::kWatermarkKey).value_or(QString());
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("loadMyBlockedUserCodesFromLocal error: ") + bud::errorTextOf(e));
    }
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::refreshMyBlockedUserCodesFromServer() {
    const QString me = loginUserInfo().userCode;
    if (!bud::isRealUserCode(me)) co_return;
    try {
        const SessionFence fence(me);
        auto client = HttpHelper::create();
        const auto answer = co_await client->getUser(me);
        // An account switched meanwhile: the answer belongs to the one that left.
        if (fence.stale()) co_return;
        if (!answer.ok() || answer.value.isEmpty()) {
            qaivDebugPrint(QStringLiteral("refreshMyBlockedUserCodesFromServer error: ") + answer.status.text());
            co_return;
        }
        setMyBlockedUserCodes(answer.value.first().blockedUserCodes);
        _resetBlockSyncWatermark();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("refreshMyBlockedUserCodesFromServer error: ") + bud::errorTextOf(e));
    }
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::syncMyBlockedUserCodesDelta() {
    if (_blockSyncInFlight) co_return;
    _blockSyncInFlight = true;
    const QString me = loginUserInfo().userCode;
    if (!bud::isRealUserCode(me)) {
        _blockSyncInFlight = false;
        co_return;
    }
    try {
        const QString since = _blockSyncWatermark;
        const SessionFence fence(me);
        auto client = HttpHelper::create();
        const auto answer = co_await client->getBlockDelta(me, since);
        if (fence.stale()) {
            _blockSyncInFlight = false;
            co_return;
        }
        if (!answer.ok()) {
            _resetBlockSyncWatermark();
            co_await refreshMyBlockedUserCodesFromServer();
            _blockSyncInFlight = false;
            co_return;
        }
        // A full refresh or another writer moved the watermark meanwhile.
        if (_blockSyncWatermark != since || bud::resultCodeOf(answer.value) != 0) {
            _blockSyncInFlight = false;
            co_return;
        }
        QList<korv::Json> items;
        if (answer.value.contains("items") && answer.value["items"].is_array()) {
            for (const auto& item : answer.value["items"]) {
                if (item.is_object()) items << item;
            }
        }
        if (!since.isEmpty()) {
            bool changed = false;
            for (const korv::Json& item : std::as_const(items)) {
                const QString code = bud::memberText(item, "usercode");
                if (!bud::isRealUserCode(code)) continue;
                if (bud::memberText(item, "del_yn") == QLatin1String("Y")) {
                    changed |= _myBlockedUserCodes.removeAll(code) > 0;
                } else if (!_myBlockedUserCodes.contains(code)) {
                    _myBlockedUserCodes << code;
                    changed = true;
                }
            }
            if (changed) {
                _persistMyBlockedUserCodes();
                notifyListeners();
            }
        } else {
            QStringList blocked;
            for (const korv::Json& item : std::as_const(items)) {
                if (bud::memberText(item, "del_yn") != QLatin1String("Y")) blocked << bud::memberText(item, "usercode");
            }
            setMyBlockedUserCodes(blocked);
        }
        const QString serverTime = bud::memberText(answer.value, "servertime");
        if (!serverTime.isEmpty()) {
            _blockSyncWatermark = serverTime;
            _persistBlockSyncWatermark();
        }
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("syncMyBlockedUserCodesDelta error: ") + bud::errorTextOf(e));
    }
    _blockSyncInFlight = false;
}

// ---------------------------------------------------------------- login user per group

QCoro::Task<void> KORV_INTERFACE_PROVIDER::updateLoginUserInfo(GroupMain group, User user, bool updatefromzelt) {
    if (!updatefromzelt && group.groupCode == QLatin1String("0") && user.userCode != QLatin1String("0") &&
        user.userCode == loginUserInfo().userCode) {
        _baseUser = loginUserInfo();
        co_return;
    }
    if (user.userCode == QLatin1String("0") || group.groupCode == QLatin1String("add_group")) co_return;

    auto& groups = KORV_GROUP_PROVIDER::instance();
    const auto pooled = groups.PickUserFromPool(group.groupCode, user.userCode);
    // The pool answers an unknown member with a placeholder marked deleted.
    const bool notPooled = !pooled || pooled->userCode == QLatin1String("0") || pooled->isDeleted;
    if (notPooled || updatefromzelt) {
        const LocalDataFence fence;
        const QList<User> fetched = co_await model_user::getUserListByGroupCode(group.groupCode, user.userCode, true);
        if (fence.stale() || fetched.isEmpty()) co_return;
        User fresh = fetched.first();
        if (fresh.groupCode == QLatin1String("0")) {
            if (fresh.toJson() != user.toJson()) {
                if (KorvDatabaseHelper* db = databaseHelper()) {
                    korv::Json row = korv::Json::object();
                    row["usercode"] = user.userCode.toStdString();
                    row["data"] = fresh.toJson().dump();
                    co_await db->updateUser(row);
                    if (fence.stale()) co_return;
                }
            }
            setMyBlockedUserCodes(fresh.blockedUserCodes);
            _resetBlockSyncWatermark();
        }
        if (fresh.groupCode.isEmpty()) fresh.groupCode = group.groupCode;
        _loginUser = std::make_shared<User>(fresh);
        // The pooled record is updated in place: the pool's key index and
        // everyone holding it see the fresh copy.
        if (!notPooled && pooled->groupCode == fresh.groupCode) *pooled = fresh;
        model_user::userList() = {fresh};
        co_return;
    }
    User chosen = *pooled;
    if (chosen.groupCode.isEmpty()) chosen.groupCode = group.groupCode;
    _loginUser = std::make_shared<User>(chosen);
}

void KORV_INTERFACE_PROVIDER::_handleSelfRemovedFromGroup(const QString& groupCode, const QString& groupName) {
    qaivDebugPrint(QStringLiteral("[GroupLeave] _handleSelfRemovedFromGroup: ") + groupCode + QStringLiteral(" (") +
                   groupName + QLatin1Char(')'));
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const auto current = groups.fnCurrentGroupInfo();
    if (current && current->groupCode == groupCode) {
        NotificationsProvider::showRemovedFromGroupDialog(groupCode, groupName);
        return;
    }
    if (!cleanupLocalGroupData) {
        qaivDebugPrint(QStringLiteral("[GroupLeave] no local clean-up installed: ") + groupCode);
        return;
    }
    auto cleanup = cleanupLocalGroupData;
    const QString me = loginUserInfo().userCode;
    korv::runDetached(
        [](KORV_INTERFACE_PROVIDER* self, decltype(cleanup) clean, QString code, QString name,
           QString user) -> QCoro::Task<void> {
            const SessionFence fence(user);
            co_await clean(code);
            if (fence.stale()) co_return;
            qaivDebugPrint(QStringLiteral("[GroupLeave] 조용히 제거 완료: ") + code + QStringLiteral(" (") + name +
                           QLatin1Char(')'));
            const auto now = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
            const QString currentCode = now ? now->groupCode : QString();
            if (!currentCode.isEmpty() && currentCode != QLatin1String("0")) {
                self->notifyListeners();
                co_return;
            }
            if (!isChatRoomMounted() && self->setLinkLocationGroup) self->setLinkLocationGroup(QStringLiteral("grouplist"));
            User base = self->loginUserInfo();
            base.groupCode = QStringLiteral("0");
            self->_loginUser = std::make_shared<User>(base);
            self->notifyListeners();
        }(this, std::move(cleanup), groupCode, groupName, me),
        "self removed from group");
}
