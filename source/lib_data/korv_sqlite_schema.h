#pragma once
// Table names and CREATE statements of the main database, shared by the
// helper's create hook, upgrade steps, initialisers and reset.
#include <vector>

#include <QString>
#include <QStringList>

namespace korv_schema {

inline const QString kNavigation = QStringLiteral("korv_navigation");
inline const QString kBadge = QStringLiteral("korv_badge");
inline const QString kRoom = QStringLiteral("korv_room");
inline const QString kUser = QStringLiteral("korv_user");
inline const QString kMessagePool = QStringLiteral("korv_messagepool");
inline const QString kBoxPool = QStringLiteral("korv_boxpool");
inline const QString kBoxResponsePool = QStringLiteral("korv_boxresponsepool");
inline const QString kUserPool = QStringLiteral("korv_userpool");
inline const QString kSchedulePool = QStringLiteral("korv_schedulepool");
inline const QString kSchedulePersonal = QStringLiteral("korv_schedule_personal");
inline const QString kChatEventPool = QStringLiteral("korv_chateventpool");
inline const QString kEmotionPool = QStringLiteral("korv_emotionpool");
inline const QString kGroupPool = QStringLiteral("korv_grouppool");
inline const QString kInterestGroupPool = QStringLiteral("korv_interestgrouppool");
inline const QString kChatTranslationPool = QStringLiteral("korv_chattranslationpool");
inline const QString kChatOutbox = QStringLiteral("korv_chat_outbox");
inline const QString kLocalMeta = QStringLiteral("korv_local_meta");
inline const QString kSchoolMeal = QStringLiteral("korv_school_meal");
inline const QString kSchoolTimetable = QStringLiteral("korv_school_timetable");
inline const QString kSchoolSchedule = QStringLiteral("korv_school_schedule");
inline const QString kUserPoolTrigger = QStringLiteral("update_modifyDate");

// CREATE TABLE IF NOT EXISTS statement of a table of the create hook, the
// school tables or korv_local_meta; empty for an unknown name.
QString createTableSql(const QString& table);
// The same statement without IF NOT EXISTS (the on-demand initialisers).
QString createTableStrictSql(const QString& table);
QString createUserPoolTriggerSql();
// Index statements of a table (outbox, school tables); empty for none.
QStringList createIndexSql(const QString& table);

// Every table the helper's row operations accept: the tables above and the
// legacy student-record pools.
bool isKnownTable(const QString& table);

struct LegacyEdrTable {
    const char* table;
    const char* keyColumn;
    const char* initialiser;
};
const std::vector<LegacyEdrTable>& legacyEdrTables();

}  // namespace korv_schema
