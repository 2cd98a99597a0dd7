#pragma once
// A signed-in session with a real main database and preference file in a
// temporary folder, and every chat pool and chat sync store reset around each
// test.
#include <memory>

#include <gtest/gtest.h>

#include "common/korv_json.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/chat_remote.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_structure.h"
#include "models/verified_ranges.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "platform/async.h"

namespace korvtest {

template <class T>
T run(QCoro::Task<T> task) {
    return runTask(std::move(task));
}

class ChatPoolTest : public SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        resetChatState();
        db = std::make_unique<KorvDatabaseHelper>(dir.file(QStringLiteral("app")));
        provider().setDatabaseHelper(db.get());
        openPreferences();
    }
    void TearDown() override {
        resetChatState();
        provider().setDatabaseHelper(nullptr);
        provider().setPreferenceStore(nullptr);
        provider().setSubWindow(false);
        SessionTest::TearDown();
    }

    static KORV_INTERFACE_PROVIDER& provider() { return KORV_INTERFACE_PROVIDER::instance(); }
    static MessagePool& pool() { return provider().chatMessagePool(); }

    void openPreferences() {
        provider().setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
    }

    static void resetChatState() {
        auto& p = provider();
        p.chatMessagePool().clear();
        p.publicUserChatData().clear();
        p.personalUserChatData().clear();
        p.groupPublicChatData().clear();
        p.roomStructure().clear();
        p.missingMessagesListener = {};
        storedRoomInfoList().clear();
        chat_sync_detail::resetForTesting();
        room_structure_detail::resetForTesting();
        clearVerifiedRangesInMemory();
        ChatRemote::setInstance(nullptr);
        message_pool_detail::setRecorder({});
        CHAT_EVENT_INTERFACE_PROVIDER::instance().clear();
        ChatOutboxService::instance().setRepository(nullptr);
        ChatOutboxService::instance().clearForLogout();
    }

    // A message as the server sends it.
    static ChatMessagePtr msg(qint64 code, const QString& room, const QString& user = QStringLiteral("8"),
                              const QString& text = QStringLiteral("hi"), bool blocked = false) {
        korv::Json map = {{"code", code},
                          {"roomcode", room.toStdString()},
                          {"usercode", user.toStdString()},
                          {"message", text.toStdString()},
                          {"insertdate", "2024-05-01T01:02:03Z"}};
        if (blocked) map["isblocked"] = true;
        return std::make_shared<ChatMessage>(ChatMessage::fromJson(map));
    }
    static ChatMessagePtr tempMsg(const QString& code, const QString& room) {
        auto m = msg(0, room, QStringLiteral("7"));
        m->msgcode = code;
        return m;
    }
    static QStringList codesOf(const QList<ChatMessagePtr>& list) {
        QStringList out;
        for (const auto& m : list) out << m->msgcode;
        return out;
    }

    // A chat context of a held room, filed in the session's lists.
    static KorvChatDataPtr addChat(const QString& room, const QString& type = QStringLiteral("2"),
                                   const QString& group = QStringLiteral("100")) {
        const RoomMainPtr r = holdRoom({{"roomcode", room.toStdString()},
                                        {"groupcode", group.toStdString()},
                                        {"roomtype", type.toStdString()},
                                        {"lastread", "0"}});
        auto cd = KorvChatData::create({.groupCode = group, .roomInfo = r, .roomType = type});
        (type == QLatin1String("1") ? provider().publicUserChatData() : provider().personalUserChatData()) << cd;
        return cd;
    }

    korv::sqlite::Database& sql() { return db->openDB(); }
    qint64 count(const QString& sqlText) {
        korv::sqlite::Statement s = sql().prepare(sqlText);
        return s.step() ? s.int64(0) : -1;
    }
    QString text(const QString& sqlText) {
        korv::sqlite::Statement s = sql().prepare(sqlText);
        return s.step() ? s.text(0) : QString();
    }

    TempDir dir;
    std::unique_ptr<KorvDatabaseHelper> db;
};

}  // namespace korvtest
