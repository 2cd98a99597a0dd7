// The chat-event store over a real database file: merging, queries, the rows
// of korv_chateventpool, loading them back, removal and application to messages.
#include <gtest/gtest.h>

#include <QObject>

#include "common/korv_time_text.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "support/chat_pool_fixture.h"
#include "support/change_counter.h"

using korv::Json;
using korvtest::run;

namespace {

CHAT_EVENT_INTERFACE_PROVIDER& events() {
    return CHAT_EVENT_INTERFACE_PROVIDER::instance();
}

ChatEvent storeEvent(const char* chatNo, const char* room, const char* kind, const char* at,
                     std::optional<qint64> no, const char* text = "new text") {
    Json row{{"CHAT_NO", chatNo},   {"ROOM_CODE", room}, {"EVENT_TYPE", kind},
             {"NEW_MESSAGE", text}, {"USER_CODE", "8"},  {"INSERT_DATE", at}};
    if (no) row["NO"] = *no;
    return ChatEvent::fromJson(row);
}

QStringList chatNos(const QList<ChatEvent>& list) {
    QStringList out;
    for (const ChatEvent& e : list) out << e.chatNo;
    return out;
}

}  // namespace

class ChatEventStore : public korvtest::ChatPoolTest {};

TEST_F(ChatEventStore, MergeKeepsTheLatestStatePerMessage) {
    struct Case {
        const char* name;
        std::optional<qint64> heldNo;
        const char* heldAt;
        std::optional<qint64> newNo;
        const char* newAt;
        bool replaced;
    };
    const Case cases[] = {
        {"same sort, same time", 5, "2024-01-01T10:00:00Z", 6, "2024-01-01T10:00:00Z", true},
        {"same sort, older", 5, "2024-01-01T10:00:00Z", 6, "2024-01-01T09:00:00Z", false},
        {"unnumbered never replaces numbered", 5, "2024-01-01T10:00:00Z", std::nullopt,
         "2024-01-01T11:00:00Z", false},
        {"numbered replaces newer unnumbered", std::nullopt, "2024-01-01T10:00:00Z", 3,
         "2024-01-01T09:00:00Z", true},
        {"both unnumbered, later", std::nullopt, "2024-01-01T10:00:00Z", std::nullopt,
         "2024-01-01T10:00:01Z", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events().clear();
        events().updateOrAdd({storeEvent("100", "55", "E", c.heldAt, c.heldNo, "held")});
        events().updateOrAdd({storeEvent("100", "55", "E", c.newAt, c.newNo, "incoming")});
        ASSERT_EQ(events().events().size(), 1);
        EXPECT_EQ(*events().events()[0].newMessage,
                  c.replaced ? QStringLiteral("incoming") : QStringLiteral("held"));
        // Rooms of losing events still count as touched.
        EXPECT_EQ(events().touchedRooms(), QSet<QString>{QStringLiteral("55")});
    }

    events().clear();
    korvtest::ChangeCounter notified(&CHAT_EVENT_INTERFACE_PROVIDER::instance(), &CHAT_EVENT_INTERFACE_PROVIDER::changed);
    events().updateOrAdd({storeEvent("1", "55", "E", "2024-01-01T10:00:00Z", 1),
                          storeEvent("2", "", "D", "2024-01-03T10:00:00Z", 2),
                          storeEvent("3", "56", "P", "2024-01-02T10:00:00Z", 3)});
    EXPECT_EQ(chatNos(events().events()), (QStringList{"2", "3", "1"}));  // newest first
    EXPECT_EQ(events().touchedRooms(), (QSet<QString>{"55", "56"}));      // no empty room code
    EXPECT_EQ(notified.count(), 1);
    events().updateOrAdd({storeEvent("4", "55", "X", "2023-12-31T10:00:00Z", 4)});
    EXPECT_EQ(chatNos(events().getEventsForRoom(QStringLiteral("55"))),
              (QStringList{"4", "1"}));  // oldest first
    EXPECT_EQ(chatNos(events().getEventsForMessage(QStringLiteral("3"))), QStringList{"3"});
    EXPECT_TRUE(events().hasEventForMsgCode(QStringLiteral("3")));
    EXPECT_FALSE(events().hasEventForMsgCode(QString()));
    events().updateOrAdd({});
    EXPECT_TRUE(events().touchedRooms().isEmpty());
}

TEST_F(ChatEventStore, RowsRoundTripWithBoundValues) {
    // Texts that would break a statement built as SQL text.
    const char* hostile = "it's'); DROP TABLE korv_chateventpool; --";
    const ChatEvent synthetic =
        storeEvent("100", "55", "P", "2024-01-01T10:00:00Z", std::nullopt, hostile);
    const ChatEvent numbered = storeEvent("101", "55", "E", "2024-01-01 19:00:00", 9, "first");
    EXPECT_TRUE(run(events().recordChatEvents({synthetic, numbered}, QStringLiteral("test"))));
    const ChatEvent later = storeEvent("101", "55", "E", "2024-01-01 20:00:00", 10, "second");
    EXPECT_TRUE(run(events().recordChatEvents({later}, QStringLiteral("test"))));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool")), 2);
    EXPECT_FALSE(text(QStringLiteral("SELECT data FROM korv_chateventpool WHERE code = '100'"))
                     .contains("\"NO\""));
    EXPECT_TRUE(run(events().recordChatEvents({}, QStringLiteral("test"))));

    // A row that is not an event is skipped; the others load, most recent write first.
    sql().exec(QStringLiteral(
        "INSERT INTO korv_chateventpool (code, data, updated_at) VALUES ('102', '{\"CHAT_NO\":1', "
        "'2000-01-01T00:00:00.000')"));
    events().clear();
    run(events().initChatEventPoolFromLocalDB());
    ASSERT_EQ(chatNos(events().events()), (QStringList{"101", "100"}));
    EXPECT_EQ(*events().events()[0].newMessage, QStringLiteral("second"));
    EXPECT_EQ(events().events()[0].no, 10);
    EXPECT_EQ(*events().events()[1].newMessage, QString::fromUtf8(hostile));
    EXPECT_FALSE(events().events()[1].no.has_value());
    EXPECT_EQ(events().events()[1].toJson(), synthetic.toJson());
    EXPECT_FALSE(events().events()[0].insertDateIsUtc);

    // Loaded once: a second call does not read the table again.
    sql().exec(QStringLiteral("DELETE FROM korv_chateventpool"));
    run(events().initChatEventPoolFromLocalDB());
    EXPECT_EQ(events().events().size(), 2);

    // A sub-window writes nothing and still reports success.
    provider().setSubWindow(true);
    EXPECT_TRUE(run(events().recordChatEvents({synthetic}, QStringLiteral("test"))));
    provider().setSubWindow(false);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM korv_chateventpool")), 0);
}

TEST_F(ChatEventStore, EmptyTableKeepsMergedEvents) {
    events().updateOrAdd({storeEvent("100", "55", "E", "2024-01-01T10:00:00Z", std::nullopt)});
    run(events().initChatEventPoolFromLocalDB());
    EXPECT_EQ(chatNos(events().events()), QStringList{"100"});
}

TEST_F(ChatEventStore, RemovingARoomDeletesItsRowsByMessageCode) {
    const QList<ChatEvent> held{storeEvent("100", "55", "E", "2024-01-01T10:00:00Z", 7),
                                storeEvent("101", "55", "D", "2024-01-01T11:00:00Z", std::nullopt),
                                storeEvent("200", "56", "E", "2024-01-01T12:00:00Z", 8)};
    events().updateOrAdd(held);
    ASSERT_TRUE(run(events().recordChatEvents(held, QStringLiteral("test"))));
    korvtest::ChangeCounter notified(&CHAT_EVENT_INTERFACE_PROVIDER::instance(), &CHAT_EVENT_INTERFACE_PROVIDER::changed);

    run(events().removeEventsForRoom(QStringLiteral("57")));
    EXPECT_EQ(notified.count(), 0);

    run(events().removeEventsForRoom(QStringLiteral("55")));
    EXPECT_EQ(notified.count(), 1);
    EXPECT_EQ(events().touchedRooms(), QSet<QString>{QStringLiteral("55")});
    EXPECT_EQ(chatNos(events().events()), QStringList{"200"});
    EXPECT_EQ(text(QStringLiteral("SELECT group_concat(code) FROM korv_chateventpool")),
              QStringLiteral("200"));
}

TEST_F(ChatEventStore, RoomApplicationRecordsOnlyShownChanges) {
    QList<QStringList> recorded;
    message_pool_detail::setRecorder(
        [&](QList<ChatMessagePtr> list, QString tag, bool) -> QCoro::Task<bool> {
            // Applying records each message on its own; the batch is the store's.
            if (tag.startsWith(QStringLiteral("recordChatMessages("))) recorded << codesOf(list);
            co_return true;
        });
    // 100: an edit that keeps the text (only the edit mark changes); 101: a deletion.
    events().updateOrAdd({storeEvent("100", "55", "E", "2024-06-01T10:00:00Z", 1, "hi"),
                          storeEvent("101", "55", "D", "2024-06-01T10:00:00Z", 2)});
    const ChatMessagePtr same = msg(100, QStringLiteral("55"));
    const ChatMessagePtr gone = msg(101, QStringLiteral("55"));
    const ChatMessagePtr pooledCopy = msg(101, QStringLiteral("55"));
    pool().append(pooledCopy);

    run(events().applyChatEventsToRoomMessages(QStringLiteral("55"), {same, gone}));
    EXPECT_TRUE(same->isEdited);
    EXPECT_TRUE(gone->isDeleted);
    EXPECT_TRUE(pooledCopy->isDeleted);
    ASSERT_EQ(recorded.size(), 1);
    EXPECT_EQ(recorded[0], (QStringList{"101", "101"}));  // the given message, then the pool's copy
}

TEST_F(ChatEventStore, SliceFilterKeepsInFlightChanges) {
    events().updateOrAdd({storeEvent("1", "55", "E", "2024-01-01T10:00:00Z", 5),
                          storeEvent("2", "55", "E", "2024-01-01T10:00:00Z", std::nullopt, "same"),
                          storeEvent("3", "55", "P", "2024-01-01T10:00:00Z", std::nullopt)});
    const QHash<QString, PoolEntryMark> pinned = events().slicePoolMarks();
    // While the slice is on its way, message 3 changes from a socket signal.
    events().updateOrAdd({storeEvent("3", "55", "X", "2024-01-01T10:05:00Z", std::nullopt)});

    const auto result = events().filterSliceEvents(
        {
            storeEvent("1", "55", "E", "2024-01-01T08:00:00Z", 4),          // older than the held number
            storeEvent("2", "55", "E", "2024-01-01T10:00:01Z", 8, "same"),  // repeats the socket-made event
            storeEvent("3", "55", "E", "2024-01-01T09:00:00Z", 9),          // would undo the in-flight change
            storeEvent("3", "55", "D", "2024-01-01T09:30:00Z", 10),         // deletions always pass
            storeEvent("4", "55", "E", "2024-01-01T11:00:00Z", 11),
        },
        pinned, false, {});
    EXPECT_EQ(chatNos(result.toStore), (QStringList{"3", "4"}));
    EXPECT_EQ(result.toStore[0].eventType, QStringLiteral("D"));
    EXPECT_EQ(chatNos(result.confirmations), QStringList{"2"});
    // Only the row behind the in-flight change holds the watermark.
    EXPECT_EQ(result.earliestDropped, korv::parseDateTime(std::string_view("2024-01-01T09:00:00Z")));
}
