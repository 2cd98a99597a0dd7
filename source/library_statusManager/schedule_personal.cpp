// Personal reminder settings per schedule (korv_schedule_personal).
#include <QMap>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/json_read.h"

namespace schedule_personal_detail {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString offsetsText(const QList<int>& offsets) {
    QStringList parts;
    for (int m : offsets) parts << QString::number(m);
    return parts.join(QLatin1Char(','));
}

QDateTime dateOf(const korv::Json& row, const char* key) {
    const korv::Json* v = korv::json::member(row, key);
    if (v && v->is_string()) {
        const QDateTime t = QDateTime::fromString(QString::fromStdString(v->get<std::string>()), Qt::ISODateWithMs);
        if (t.isValid()) return t;
    }
    return QDateTime::currentDateTime();
}

// The main database; throws in a sub-window or without one.
QCoro::Task<korv::sqlite::Database*> mainDatabase() {
    KorvDatabaseHelper* helper = KORV_INTERFACE_PROVIDER::instance().databaseHelper();
    if (!helper) throw std::runtime_error("no database");
    co_return co_await helper->database();
}

}  // namespace schedule_personal_detail

namespace spsd = schedule_personal_detail;

SchedulePersonal SchedulePersonal::copyWith(std::optional<bool> enabled, std::optional<QList<int>> offsets) const {
    SchedulePersonal copy = *this;
    if (enabled) copy.reminderEnabled = *enabled;
    if (offsets) copy.reminderOffsets = *offsets;
    copy.updatedAt = QDateTime::currentDateTime();
    return copy;
}

korv::Json SchedulePersonal::toMap() const {
    korv::Json row = korv::Json::object();
    row["schedule_id"] = scheduleId;
    row["reminder_enabled"] = reminderEnabled ? 1 : 0;
    row["reminder_offsets"] = (QLatin1Char('[') + spsd::offsetsText(reminderOffsets) + QLatin1Char(']')).toStdString();
    row["memo"] = memo.toStdString();
    row["created_at"] = createdAt.toString(Qt::ISODateWithMs).toStdString();
    row["updated_at"] = updatedAt.toString(Qt::ISODateWithMs).toStdString();
    return row;
}

SchedulePersonal SchedulePersonal::fromMap(const korv::Json& row) {
    const korv::Json* scheduleId = korv::json::member(row, "schedule_id");
    if (!scheduleId || !scheduleId->is_number_integer()) throw korv::RecordParseError("schedule_id is not an integer");
    SchedulePersonal out(scheduleId->get<qint64>());
    if (const korv::Json* id = korv::json::member(row, "id"); id && !id->is_null()) {
        if (!id->is_number_integer()) throw korv::RecordParseError("id is not an integer");
        out.id = id->get<qint64>();
    }
    const korv::Json* offsets = korv::json::member(row, "reminder_offsets");
    const std::string offsetsText = !offsets || offsets->is_null() ? std::string("[]")
                                    : offsets->is_string()         ? offsets->get<std::string>()
                                                                   : std::string();
    const korv::Json list = korv::Json::parse(offsetsText, nullptr, false);
    if (list.is_array()) {
        for (const korv::Json& m : list) {
            if (!m.is_number_integer()) {
                out.reminderOffsets.clear();
                break;
            }
            out.reminderOffsets << m.get<int>();
        }
    }
    const korv::Json* enabled = korv::json::member(row, "reminder_enabled");
    out.reminderEnabled = !enabled || enabled->is_null() || (enabled->is_number_integer() && enabled->get<int>() == 1);
    const korv::Json* memo = korv::json::member(row, "memo");
    if (memo && memo->is_string()) out.memo = QString::fromStdString(memo->get<std::string>());
    out.createdAt = spsd::dateOf(row, "created_at");
    out.updatedAt = spsd::dateOf(row, "updated_at");
    return out;
}

std::map<int, QString> SchedulePersonal::reminderOptions() {
    static const std::pair<int, const char*> kOptions[] = {
        {0, "schedule_reminder_on_time"}, {5, "schedule_reminder_5min"},     {15, "schedule_reminder_15min"},
        {30, "schedule_reminder_30min"},  {60, "schedule_reminder_1hour"},   {300, "schedule_reminder_5hour"},
        {1440, "schedule_reminder_1day"}, {2880, "schedule_reminder_2day"}, {10080, "schedule_reminder_1week"}};
    std::map<int, QString> out;
    for (const auto& [minutes, key] : kOptions) out[minutes] = korv_localization::getLocalizedLabel(QString::fromLatin1(key));
    return out;
}

QString SchedulePersonal::getOffsetLabel(int minutes) {
    const auto options = reminderOptions();
    if (const auto it = options.find(minutes); it != options.end()) return it->second;
    QMap<QString, QString> params;
    params.insert(QStringLiteral("n"), QString::number(minutes));
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("schedule_reminder_n_min"), params);
}

// ---------------------------------------------------------------- provider

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::loadAllPersonalSettings() {
    try {
        korv::sqlite::Database* db = co_await spsd::mainDatabase();
        korv::sqlite::Statement stmt = db->prepare("SELECT * FROM korv_schedule_personal");
        _personal.clear();
        while (stmt.step()) {
            const SchedulePersonal record = SchedulePersonal::fromMap(korv::sqlite::readRow(stmt));
            _personal.insert(record.scheduleId, record);
        }
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Loaded ") + QString::number(_personal.size()) +
                       QStringLiteral(" personal settings"));
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Load error: ") + spsd::errorText(std::current_exception()));
    }
}

std::optional<SchedulePersonal> SCHEDULE_INTERFACE_PROVIDER::getPersonal(qint64 scheduleId) const {
    const auto it = _personal.constFind(scheduleId);
    if (it == _personal.constEnd()) return std::nullopt;
    return *it;
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::savePersonal(SchedulePersonal record) {
    try {
        korv::sqlite::Database* db = co_await spsd::mainDatabase();
        const korv::Json row = record.toMap();
        const auto text = [&row](const char* key) { return row[key].get<std::string>(); };
        korv::sqlite::Statement find = db->prepare("SELECT id FROM korv_schedule_personal WHERE schedule_id = ?");
        find.bindInt64(1, record.scheduleId);
        if (find.step()) {
            db->execute("UPDATE korv_schedule_personal SET schedule_id = ?, reminder_enabled = ?, reminder_offsets = ?, "
                        "memo = ?, created_at = ?, updated_at = ? WHERE schedule_id = ?",
                        record.scheduleId, record.reminderEnabled ? 1 : 0, text("reminder_offsets"), text("memo"),
                        text("created_at"), text("updated_at"), record.scheduleId);
        } else {
            db->execute("INSERT INTO korv_schedule_personal (schedule_id, reminder_enabled, reminder_offsets, memo, "
                        "created_at, updated_at) VALUES (?, ?, ?, ?, ?, ?)",
                        record.scheduleId, record.reminderEnabled ? 1 : 0, text("reminder_offsets"), text("memo"),
                        text("created_at"), text("updated_at"));
        }
        const qint64 scheduleId = record.scheduleId;
        QStringList offsets;
        for (int m : record.reminderOffsets) offsets << QString::number(m);
        _personal.insert(scheduleId, std::move(record));
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Saved: scheduleId=") + QString::number(scheduleId) +
                       QStringLiteral(", offsets=[") + offsets.join(QStringLiteral(", ")) + QLatin1Char(']'));
        emit changed();
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Save error: ") + spsd::errorText(std::current_exception()));
    }
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::deletePersonal(qint64 scheduleId, std::function<bool()> mayDelete,
                                                              bool notify) {
    try {
        if (mayDelete && !mayDelete()) co_return;
        korv::sqlite::Database* db = co_await spsd::mainDatabase();
        if (mayDelete && !mayDelete()) co_return;
        db->execute("DELETE FROM korv_schedule_personal WHERE schedule_id = ?", scheduleId);
        if (mayDelete && !mayDelete()) co_return;
        _personal.remove(scheduleId);
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Deleted: scheduleId=") + QString::number(scheduleId));
        if (notify) emit changed();
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[SCHEDULE_PERSONAL] Delete error: ") + spsd::errorText(std::current_exception()));
    }
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::toggleReminder(qint64 scheduleId, bool enabled) {
    SchedulePersonal record(scheduleId);
    if (const auto held = getPersonal(scheduleId)) {
        record = held->copyWith(enabled, std::nullopt);
    } else {
        record.reminderEnabled = enabled;
    }
    co_await savePersonal(std::move(record));
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::setReminderOffsets(qint64 scheduleId, QList<int> offsets) {
    SchedulePersonal record(scheduleId);
    if (const auto held = getPersonal(scheduleId)) {
        record = held->copyWith(std::nullopt, offsets);
    } else {
        record.reminderOffsets = offsets;
        record.reminderEnabled = !offsets.isEmpty();
    }
    co_await savePersonal(std::move(record));
}

QCoro::Task<void> SCHEDULE_INTERFACE_PROVIDER::rescheduleNotificationForSchedule() { co_return; }
