#include "services/groups/group_leave_service.h"

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/user.h"

namespace GroupLeaveService {

QCoro::Task<void> cleanupLocalGroupData(QString groupCode) {
    if (groupCode.isEmpty() || groupCode == QLatin1String("0")) co_return;
    // The group's members leave the pool; its rooms, messages and boxes go
    // with the room and box stores.
    KORV_GROUP_PROVIDER::instance().userPool().removeIf(
        [&groupCode](const std::shared_ptr<User>& u) { return u && u->groupCode == groupCode; });
    qaivDebugPrint(QStringLiteral("[GroupLeave] 로컬 그룹 데이터 정리: ") + groupCode);
}

}  // namespace GroupLeaveService
