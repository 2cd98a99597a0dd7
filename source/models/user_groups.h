#pragma once
// The user module's group loading and user lists: the user's groups kept in
// step with the server (coalesced per user, merged into the group provider's
// list, stored, and cleaned after deleted or vanished groups), the user lists
// that member pickers and the administrator views fetch, and the user updates
// that are announced to the group.
#include <memory>
#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_result.h"
#include "models/group_main.h"
#include "models/user.h"

namespace model_user {

// Module state (process-wide).
QStringList& codeBuffer();
QList<User>& userListSelect();
QList<User>& userListDownload();
QStringList& userListDownloadDept();
QList<User>& userListGroupTemp();
QStringList& userListGroupTempDept();
QList<User>& userList();

// The user's groups of this download (incremental from the newest known
// change unless forceFull or nothing is known).
QCoro::Task<QList<GroupMain>> getGroup(QString userCode, bool forceFull = false);
QCoro::Task<QList<std::shared_ptr<GroupMain>>> loadGroupsFromLocal();
// The groups of stored "korv_group" rows; unreadable rows are logged and skipped.
QList<std::shared_ptr<GroupMain>> groupsFromRows(const std::vector<korv::Json>& rows);
std::shared_ptr<GroupMain> getMostRecentlyUpdatedGroup();
// The merge step of coalesced downloads.
QList<GroupMain> _mergeUpdatedGroups(const QList<GroupMain>& first, const QList<GroupMain>& followUp,
                                     bool followUpRanFull);

// The user lists answer empty on a failed request and then leave the module's
// lists (and the user pool) as they were.
QCoro::Task<QList<User>> getUserListByGroupCode(QString groupCode, QString userCode, bool force = false,
                                                bool withretired = false);
// The same with the request's status: not ok when the request failed (a pair
// already asked without force is ok and empty).
QCoro::Task<korv::rest::Result<QList<User>>> getUserListByGroupCodeDetailed(QString groupCode, QString userCode,
                                                                           bool force = false,
                                                                           bool withretired = false);
QCoro::Task<QList<User>> getGroupUserList2(QString groupCode);
QCoro::Task<QList<User>> getGroupUserListTemp2(QString groupCode);
// Users grouped by their "resultcode" (the room of the all-rooms listing),
// keys in first-seen order.
QList<QPair<QString, QList<User>>> UserGroupByRoomCode(const QList<User>& users);
QCoro::Task<QList<User>> getUserListRoomAllGroupByRoomType(QString groupCode);
// The room's member codes; only an ok result may replace a member list.
QCoro::Task<korv::rest::Result<QStringList>> getCodesOfRoomMembers(QString roomCode);

QCoro::Task<std::optional<korv::Json>> updateUserInformation(QList<QPair<QString, QString>> fields);
QCoro::Task<QList<korv::Json>> setUserBlock(QString method, QString groupCode, QString userCode, QString otherCode);
QCoro::Task<QList<korv::Json>> updateRelationUsers(QString groupCode, QString userCode, QString otherCode);
QCoro::Task<std::optional<korv::Json>> admin_updateUserInfomations(QString jsonText);

}  // namespace model_user
