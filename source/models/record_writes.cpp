// Rows the shared records write to the main database.
#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_rows.h"
#include "models/user.h"

namespace record_writes_detail {

QCoro::Task<void> upsertRoomRows(KorvDatabaseHelper::Rows rows, QString desc) {
    const QString description = QStringLiteral("recordRoomInfo.upsertBatchRawSQL(") + desc + QLatin1Char(')');
    // The session's helper: the one the room structure and its rows use.
    KorvDatabaseHelper* db = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    co_await db->upsertBatchRawSQL(description, std::move(rows), QStringLiteral("korv_room"), QStringLiteral("roomcode"));
}

}  // namespace record_writes_detail

QCoro::Task<void> RoomMain::record(std::optional<QString> desc) const {
    KorvDatabaseHelper::Rows rows;
    rows.push_back(model_room::roomRow(*this));
    auto written = record_writes_detail::upsertRoomRows(std::move(rows), desc.value_or(QStringLiteral("null")));
    co_await std::move(written);
}

QCoro::Task<void> RoomMain::recordAll(QList<RoomMainPtr> rooms, QString desc) {
    KorvDatabaseHelper::Rows rows;
    for (const RoomMainPtr& room : std::as_const(rooms)) {
        if (room) rows.push_back(model_room::roomRow(*room));
    }
    if (rows.empty()) co_return;
    co_await record_writes_detail::upsertRoomRows(std::move(rows), std::move(desc));
}

QCoro::Task<qint64> GroupMain::record() const {
    co_return co_await KorvDatabaseHelper::instance().recordGroup(groupCode,
                                                                  QString::fromStdString(toJson().dump()));
}
