#pragma once
// A stored session as a previous run leaves it: the login user, groups,
// rooms, messages and pool users, written with the storage code's batch
// writer in one transaction.
#include <QString>

#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_rows.h"
#include "models/user.h"
#include "support/task_runner.h"

namespace korvtest {

struct ColdStartSeed {
    int groups = 5;
    int rooms = 500;
    int messages = 20000;
    int poolUsers = 5000;
    QString userCode = QStringLiteral("7");
    qint64 firstMessageCode = 100000;
};

// Room i is "<5000 + i>" of group "<100 + i % groups>"; even rooms are public ("1"),
// odd ones personal ("2"). Messages go round the rooms.
inline void seedColdStart(KorvDatabaseHelper& helper, const ColdStartSeed& seed) {
    using korv::Json;
    runTask(helper.initNewTables(KorvDatabaseHelper::kCheckAll));
    runTask(helper.initializeUserPoolTable());
    korv::sqlite::Database& db = helper.openDB();
    korv::sqlite::Transaction tx(db);
    const auto write = [&](const char* table, const char* unique, KorvDatabaseHelper::Rows rows) {
        if (!runTask(helper.insertBatchRawSQL(QString::fromLatin1(table), QString::fromLatin1(unique), std::move(rows), &db,
                                              false, false)))
            throw std::runtime_error(std::string("seed failed: ") + table);
    };
    User me;
    me.userCode = seed.userCode;
    me.groupCode = QStringLiteral("0");
    me.userName = QStringLiteral("Me");
    write("korv_user", "usercode", {Json{{"usercode", seed.userCode.toStdString()}, {"data", me.toJson().dump()}}});

    KorvDatabaseHelper::Rows groups, rooms, messages, users;
    for (int g = 0; g < seed.groups; ++g) {
        const QString code = QString::number(100 + g);
        GroupMain group(code, QString(), QString(), QStringLiteral("Group ") + code);
        groups.push_back(Json{{"groupcode", code.toStdString()}, {"data", group.toJson().dump()}});
    }
    write("korv_grouppool", "groupcode", std::move(groups));
    for (int i = 0; i < seed.rooms; ++i) {
        const std::string type = i % 2 == 0 ? "1" : "2";
        RoomMain room = RoomMain::fromJson(Json{{"roomcode", std::to_string(5000 + i)},
                                                {"groupcode", std::to_string(100 + i % seed.groups)},
                                                {"roomtype", type},
                                                {"roomname", "Room " + std::to_string(i)},
                                                {"lastread", "0"}});
        rooms.push_back(model_room::roomRow(room));
    }
    write("korv_room", "roomcode", std::move(rooms));
    for (int i = 0; i < seed.messages; ++i) {
        const qint64 code = seed.firstMessageCode + i;
        const std::string room = std::to_string(5000 + i % std::max(seed.rooms, 1));
        const ChatMessage m = ChatMessage::fromJson(Json{{"code", code},
                                                         {"roomcode", room},
                                                         {"usercode", "8"},
                                                         {"message", "stored message " + std::to_string(i)},
                                                         {"insertdate", "2024-05-01T01:02:03Z"}});
        const Json data = m.toJson();
        messages.push_back(Json{{"msgcode", code}, {"roomcode", room}, {"type", data.value("type", Json(""))},
                                {"data", data.dump()}});
    }
    write("korv_messagepool", "msgcode", std::move(messages));
    for (int i = 0; i < seed.poolUsers; ++i) {
        User u;
        u.groupCode = QString::number(100 + i % seed.groups);
        u.userCode = QString::number(1000 + i);
        u.userName = QStringLiteral("Member ") + QString::number(i);
        users.push_back(Json{{"usercode", (u.groupCode + QLatin1Char('/') + u.userCode).toStdString()},
                             {"data", u.toJson().dump()}});
    }
    write("korv_userpool", "usercode", std::move(users));
    tx.commit();
}

}  // namespace korvtest
