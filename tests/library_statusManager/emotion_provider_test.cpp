// The reaction provider over a real database file: merge per emotion code,
// the summary of one message, the room fetch with its since-date, and the
// load of korv_emotionpool.
#include <gtest/gtest.h>

#include "library_statusManager/emotion_interface_provider.h"
#include "support/change_counter.h"
#include "support/chat_pool_fixture.h"

using korv::Json;
using korvtest::run;

namespace {

EMOTION_INTERFACE_PROVIDER& reactions() { return EMOTION_INTERFACE_PROVIDER::instance(); }

Json row(const char* code, const char* user, const char* msg, Json info, const char* del = "N",
         const char* modified = "2024-01-01 00:00:00.000Z", const char* room = "55") {
    return Json{{"emotioncode", code}, {"usercode", user},   {"parenttype", "MSG"},     {"parentcode", msg},
                {"origincode", room},  {"emotioninfo", info}, {"modifydate", modified}, {"del_yn", del}};
}
Json expr(const char* e) { return Json::array({Json{{"expression", e}}}); }

}  // namespace

class EmotionProvider : public korvtest::ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        reactions().clear();
        reactions().fetchRoom = [this](QString, std::optional<korv::TimePoint> since,
                                       QString room) -> QCoro::Task<korv::rest::Result<QList<Json>>> {
            asked << std::make_pair(room, since);
            co_return answer;
        };
    }
    void TearDown() override {
        reactions().clear();
        reactions().fetchRoom = {};
        ChatPoolTest::TearDown();
    }
    QList<std::pair<QString, std::optional<korv::TimePoint>>> asked;
    korv::rest::Result<QList<Json>> answer = korv::rest::Result<QList<Json>>::success({});
};

TEST_F(EmotionProvider, SummaryGroupsLiveReactionsByExpressionAndCountsEachUserOnce) {
    reactions().updateOrAdd({Emotion::fromJson(row("1", "7", "900", expr("👍"))),
                             Emotion::fromJson(row("2", "7", "900", expr("👍"))),
                             Emotion::fromJson(row("3", "8", "900", Json::array({Json{{"expression", "❤"}}, Json::object()}))),
                             Emotion::fromJson(row("4", "9", "900", expr("👍"), "Y")),
                             Emotion::fromJson(row("5", "9", "901", expr("👍")))});
    const auto groups = reactions().getSummaryForMSG(QStringLiteral("55"), QStringLiteral("900"));
    ASSERT_EQ(groups.size(), 2);
    EXPECT_EQ(groups[0].expression, QStringLiteral("👍"));
    EXPECT_EQ(groups[0].usercodes, QStringList{"7"});
    EXPECT_EQ(groups[0].emotioncodes, (QStringList{"1", "2"}));
    EXPECT_EQ(groups[1].usercodes, QStringList{"8"});
    EXPECT_TRUE(reactions().hasReactionUsers(QStringLiteral("55"), QStringLiteral("900")));

    // Taken back by the server's answer: gone from the summary, still pooled.
    reactions().updateOrAdd({Emotion::fromJson(row("3", "8", "900", expr("❤"), "Y"))});
    EXPECT_EQ(reactions().getSummaryForMSG(QStringLiteral("55"), QStringLiteral("900")).size(), 1);
    EXPECT_EQ(reactions().pool().size(), 5);
    EXPECT_EQ(reactions().changedRooms(), QSet<QString>{"55"});
}

TEST_F(EmotionProvider, RoomFetchAsksSinceTheNewestLiveReactionAndStoresTheAnswer) {
    korvtest::ChangeCounter notified(&reactions(), &EMOTION_INTERFACE_PROVIDER::changed);
    answer.value = {row("1", "8", "900", expr("👍"), "N", "2024-01-02 00:00:00.000Z"),
                    row("2", "8", "900", expr("❤"), "Y", "2024-01-05 00:00:00.000Z")};
    EXPECT_EQ(run(reactions().getEmotionAsList(QStringLiteral("7"), QStringLiteral("55"))).size(), 2);
    ASSERT_EQ(asked.size(), 1);
    EXPECT_FALSE(asked[0].second.has_value());  // nothing held: no since-date
    EXPECT_TRUE(korvtest::waitUntil([&] {
        korv::sqlite::Statement s = run(db->database())->prepare("SELECT COUNT(*) FROM korv_emotionpool");
        return s.step() && s.int64(0) == 2;
    }));

    // The newest live reaction of the room (the taken-back one does not count).
    answer = korv::rest::Result<QList<Json>>::failure(korv::rest::Status::refused(500));
    EXPECT_TRUE(run(reactions().getEmotionAsList(QStringLiteral("7"), QStringLiteral("55"))).isEmpty());
    EXPECT_EQ(asked[1].second, korv::parseDateTime(std::string_view("2024-01-02T00:00:00Z")));
    // A failed fetch changes nothing, notifies and empties the changed rooms.
    EXPECT_EQ(reactions().pool().size(), 2);
    EXPECT_TRUE(reactions().changedRooms().isEmpty());
    EXPECT_EQ(notified.count(), 2);
    run(reactions().getEmotionAsList(QStringLiteral("7"), QString()));
    EXPECT_FALSE(asked[2].second.has_value());

    // A new start reads the stored reactions back, oldest change first.
    reactions().clear();
    run(reactions().initEmotionPoolFromLocalDB());
    ASSERT_EQ(reactions().pool().size(), 2);
    EXPECT_EQ(reactions().pool()[0].emotioncode, QStringLiteral("1"));
}
