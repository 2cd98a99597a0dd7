// Rows the shared records write to the main database.
#include "common/debug_log.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"

QCoro::Task<void> RoomMain::record(std::optional<QString> desc) const {
    qaivDebugLOCALDB(QStringLiteral("recordRoomInfo.upsertBatchRawSQL(") + desc.value_or(QStringLiteral("null")) +
                     QStringLiteral(") database not available"));
    co_return;
}

QCoro::Task<qint64> GroupMain::record() const { co_return 0; }

void KORV_GROUP_PROVIDER::recordToUserPool(const User&) {}
