#include "lib_data/korv_sqlite_schema.h"

#include <vector>

#include <QHash>

namespace korv_schema {

namespace {

// Column lists as the tables are created.
const QHash<QString, QString>& columnDefinitions() {
    static const QHash<QString, QString> defs{
        {kNavigation, QStringLiteral("id INTEGER PRIMARY KEY, roomcode TEXT NOT NULL")},
        {kBadge, QStringLiteral("id INTEGER PRIMARY KEY, count INTEGER NOT NULL")},
        {kRoom, QStringLiteral("roomcode INTEGER PRIMARY KEY, type TEXT NOT NULL, lastread TEXT NOT NULL, "
                               "data TEXT NOT NULL, state TEXT NOT NULL")},
        {kUser, QStringLiteral("usercode TEXT NOT NULL, data TEXT NOT NULL, "
                               "login_status TEXT NOT NULL DEFAULT 'confirmed', "
                               "data_load_complete INTEGER NOT NULL DEFAULT 0")},
        {kMessagePool, QStringLiteral("msgcode INTEGER PRIMARY KEY, roomcode TEXT NOT NULL, type TEXT NOT NULL, "
                                      "data TEXT NOT NULL")},
        {kBoxPool, QStringLiteral("boxcode INTEGER PRIMARY KEY, groupcode TEXT NOT NULL, usercode TEXT NOT NULL, "
                                  "type TEXT NOT NULL, data TEXT NOT NULL")},
        {kBoxResponsePool, QStringLiteral("responsecode INTEGER PRIMARY KEY, boxcode INTEGER NOT NULL, "
                                          "groupcode TEXT NOT NULL, usercode TEXT NOT NULL, data TEXT NOT NULL")},
        {kUserPool, QStringLiteral("usercode TEXT NOT NULL, data TEXT NOT NULL, "
                                   "insertDate DATETIME DEFAULT CURRENT_TIMESTAMP, "
                                   "modifyDate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kSchedulePool, QStringLiteral("code INTEGER PRIMARY KEY, data TEXT NOT NULL, "
                                       "modifydate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kSchedulePersonal, QStringLiteral("id INTEGER PRIMARY KEY AUTOINCREMENT, "
                                           "schedule_id INTEGER NOT NULL UNIQUE, "
                                           "reminder_enabled INTEGER DEFAULT 1, "
                                           "reminder_offsets TEXT DEFAULT '[]', memo TEXT DEFAULT '', "
                                           "created_at TEXT NOT NULL, updated_at TEXT NOT NULL")},
        {kChatEventPool, QStringLiteral("code TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                        "updated_at DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kEmotionPool, QStringLiteral("code INTEGER PRIMARY KEY, data TEXT NOT NULL, "
                                      "modifydate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kGroupPool, QStringLiteral("groupcode TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                    "modifydate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kInterestGroupPool, QStringLiteral("groupcode TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                            "modifydate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kChatTranslationPool, QStringLiteral("transkey TEXT PRIMARY KEY, data TEXT NOT NULL, "
                                              "modifydate DATETIME DEFAULT CURRENT_TIMESTAMP")},
        {kChatOutbox, QStringLiteral("client_msg_id TEXT PRIMARY KEY, tempcode TEXT NOT NULL, "
                                     "usercode TEXT NOT NULL, roomcode TEXT NOT NULL, groupcode TEXT NOT NULL, "
                                     "payload TEXT NOT NULL, state TEXT NOT NULL, "
                                     "attempt_count INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
                                     "created_at INTEGER NOT NULL, updated_at INTEGER NOT NULL")},
        {kLocalMeta, QStringLiteral("key TEXT PRIMARY KEY, value TEXT NOT NULL")},
        {kSchoolMeal, QStringLiteral("meal_code TEXT PRIMARY KEY, nice_sc TEXT, nice_sd TEXT, group_code TEXT, "
                                     "mlsv_ymd TEXT, mmeal_sc TEXT, modifydate TEXT, state TEXT, data TEXT")},
        {kSchoolTimetable, QStringLiteral("nk_hash TEXT PRIMARY KEY, nice_sc TEXT, nice_sd TEXT, group_code TEXT, "
                                          "school_year TEXT, sem TEXT, all_ti_ymd TEXT, grade TEXT, class_n TEXT, "
                                          "dept TEXT, per TEXT, modifydate TEXT, state TEXT, data TEXT")},
        {kSchoolSchedule, QStringLiteral("nk_hash TEXT PRIMARY KEY, nice_sc TEXT, nice_sd TEXT, aa_ymd TEXT, "
                                         "modifydate TEXT, state TEXT, data TEXT")},
    };
    return defs;
}

}  // namespace

QString createTableSql(const QString& table) {
    const QString columns = columnDefinitions().value(table);
    if (columns.isEmpty()) return QString();
    return QStringLiteral("CREATE TABLE IF NOT EXISTS ") + table + QStringLiteral(" (") + columns +
           QLatin1Char(')');
}

QString createTableStrictSql(const QString& table) {
    const QString columns = columnDefinitions().value(table);
    if (columns.isEmpty()) return QString();
    return QStringLiteral("CREATE TABLE ") + table + QStringLiteral(" (") + columns + QLatin1Char(')');
}

QString createUserPoolTriggerSql() {
    return QStringLiteral(
        "CREATE TRIGGER update_modifyDate AFTER UPDATE ON korv_userpool FOR EACH ROW "
        "BEGIN UPDATE korv_userpool SET modifyDate = CURRENT_TIMESTAMP WHERE userCode = OLD.userCode; END");
}

QStringList createIndexSql(const QString& table) {
    if (table == kChatOutbox) {
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_chat_outbox_tempcode ON korv_chat_outbox "
                               "(tempcode, roomcode)"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_chat_outbox_state ON korv_chat_outbox "
                               "(usercode, state, created_at)")};
    }
    if (table == kSchoolMeal) {
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_sml_nice_ymd ON korv_school_meal "
                               "(nice_sc, nice_sd, mlsv_ymd)")};
    }
    if (table == kSchoolTimetable) {
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_stt_nice_ymd ON korv_school_timetable "
                               "(nice_sc, nice_sd, all_ti_ymd)"),
                QStringLiteral("CREATE INDEX IF NOT EXISTS idx_stt_group_ymd ON korv_school_timetable "
                               "(group_code, all_ti_ymd)")};
    }
    if (table == kSchoolSchedule) {
        return {QStringLiteral("CREATE INDEX IF NOT EXISTS idx_raz_nice_ymd ON korv_school_schedule "
                               "(nice_sc, nice_sd, aa_ymd)")};
    }
    return {};
}

const std::vector<LegacyEdrTable>& legacyEdrTables() {
    static const std::vector<LegacyEdrTable> tables{
        {"korv_edrmainpool", "edrcode", "initializeEdrMainPoolTable"},
        {"korv_edrtabpool", "edrtabcode", "initializeEdrTabPoolTable"},
        {"korv_edrsectionpool", "edrsectioncode", "initializeEdrSectionPoolTable"},
        {"korv_edractivitypool", "edractivitycode", "initializeEdrActivityPoolTable"},
        {"korv_edractivitycontentpool", "edractivitycontentcode", "initializeEdrActivityContentPoolTable"},
        {"korv_edrfinalpool", "edrfinalcode", "initializeEdrFinalPoolTable"},
        {"korv_edrpermissionpool", "edrpermissioncode", "initializeEdrPermissionPoolTable"},
        {"korv_edruserpool", "edrusercode", "initializeEdrUserPoolTable"},
    };
    return tables;
}

bool isKnownTable(const QString& table) {
    if (columnDefinitions().contains(table)) return true;
    for (const auto& legacy : legacyEdrTables()) {
        if (table == QLatin1String(legacy.table)) return true;
    }
    return false;
}

}  // namespace korv_schema
