// The schedule record in Korea's zone on the test clock: its JSON read and
// written back byte for byte, its date predicates, and the texts and tags
// every schedule view shows, in Korean and English.
#include <gtest/gtest.h>

#include <QDateTime>

#include "lib_data/localization/korv_localization.h"
#include "models/korv_schedule.h"
#include "models/korv_schedule_text.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"

using korv::Json;
using namespace std::chrono_literals;

namespace {

korv::TimePoint kst(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return korv::TimePoint(std::chrono::milliseconds(QDateTime(QDate(y, mo, d), QTime(h, mi, s)).toMSecsSinceEpoch()));
}

KorvSchedule parse(const char* json) { return KorvSchedule::fromJson(Json::parse(json)); }

class ScheduleRecord : public ::testing::Test {
protected:
    ScheduleRecord() : clock(kst(2025, 3, 5, 10, 0)) { korv_localization::applyForcedLanguage(QStringLiteral("ko")); }
    ~ScheduleRecord() override { korv_localization::applyForcedLanguage(std::nullopt); }
    void inEnglish() { korv_localization::applyForcedLanguage(QStringLiteral("en")); }

    korvtest::ScopedTimeZone zone{"KST-9"};
    korvtest::TestClock clock;
};

}  // namespace

TEST_F(ScheduleRecord, ReadsAndWritesItsJsonByteForByte) {
    struct Case {
        const char* label;
        const char* in;
        const char* out;
        const char* copied = nullptr;  // when reading the written form normalises again
    } cases[] = {
        {"a full record keeps its values and the key order",
         R"({"is_deleted":false,"title":"회의","id":7,"usercode":"u1","paren_type":"CHAT","parent_code":900,"groupcode":"100","origin_code":55,"start":"2025-04-22T13:30:00","end":"2025-04-22T15:00:00","location":"강당","description":"준비물","updated_at":"2025-04-20T01:02:03.000004Z"})",
         R"({"id":7,"usercode":"u1","paren_type":"CHAT","parent_code":900,"groupcode":"100","origin_code":55,"title":"회의","start":"2025-04-22T13:30:00.000","end":"2025-04-22T15:00:00.000","allday":false,"updated_at":"2025-04-20T01:02:03.000004Z","location":"강당","description":"준비물","is_deleted":false})"},
        {"start and end both at midnight: the end closes the day",
         R"({"start":"2025-04-22T00:00:00","end":"2025-04-22T00:00:00","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T00:00:00.000","end":"2025-04-22T23:59:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"same time of day: one hour later",
         R"({"start":"2025-04-22T13:30:00","end":"2025-04-22T13:30:00","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T13:30:00.000","end":"2025-04-22T14:30:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"an end earlier the same day moves one hour and may stay before the start",
         R"({"start":"2025-04-22T13:30:00","end":"2025-04-22T12:00:00","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T13:30:00.000","end":"2025-04-22T13:00:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})",
         // The end still lies before the start, so a copy moves it once more.
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T13:30:00.000","end":"2025-04-22T14:00:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"an end on an earlier day closes the start's day",
         R"({"start":"2025-04-22T13:30:00","end":"2025-04-21T18:00:00","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T13:30:00.000","end":"2025-04-22T23:59:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"an end at midnight of a later day closes that day",
         R"({"start":"2025-04-22T09:00:00","end":"2025-04-24T00:00:00","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T09:00:00.000","end":"2025-04-24T23:59:00.000","allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"a start in UTC is shifted to local time, an unparsable end is no end",
         R"({"start":"2025-04-22T00:00:00Z","end":"soon","title":"t","usercode":"u"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T09:00:00.000","end":null,"allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"codes as texts, parent_type read when paren_type is absent, deletion by the number 1, allday read back",
         R"({"start":"2025-04-22","id":"123","parent_code":"abc","origin_code":" 55 ","parent_type":"CHAT","is_deleted":1,"allday":true,"title":"t","usercode":"u","updated_at":"2025-04-20 10:00:00"})",
         R"({"id":123,"usercode":"u","paren_type":"CHAT","parent_code":null,"groupcode":null,"origin_code":55,"title":"t","start":"2025-04-22T00:00:00.000","end":null,"allday":true,"updated_at":"2025-04-20T10:00:00.000","location":null,"description":null,"is_deleted":true})"},
        {"paren_type wins over parent_type; the text 1 deletes nothing; allday 1; no user code reads empty; no title reads the label",
         R"({"start":"2025-04-22T08:00:00","paren_type":"ROOM","parent_type":"CHAT","is_deleted":"1","allday":1})",
         R"({"id":null,"usercode":"","paren_type":"ROOM","parent_code":null,"groupcode":null,"origin_code":null,"title":"제목 없음","start":"2025-04-22T08:00:00.000","end":null,"allday":true,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"a range found by its text in the message",
         R"({"start":"2025-04-22T15:00:00","title":"회의","usercode":"u","message":"내일 3시 회의","textrange":{"text":"3시"}})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"회의","start":"2025-04-22T15:00:00.000","end":null,"allday":false,"updated_at":null,"location":null,"description":null,"textrange":{"start":3,"end":5},"is_deleted":false})"},
        {"a range given as the JSON text of its offsets",
         R"({"start":"2025-04-22T15:00:00","title":"t","usercode":"u","textrange":"{\"start\":1,\"end\":4}"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T15:00:00.000","end":null,"allday":false,"updated_at":null,"location":null,"description":null,"textrange":{"start":1,"end":4},"is_deleted":false})"},
        {"a range text missing from the message, and bad range JSON, give no range",
         R"({"start":"2025-04-22T15:00:00","title":"t","usercode":"u","message":"내일 회의","textrange":{"text":"3시","start":1,"end":2}})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T15:00:00.000","end":null,"allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
        {"a range that is not JSON",
         R"({"start":"2025-04-22T15:00:00","title":"t","usercode":"u","textrange":"{oops"})",
         R"({"id":null,"usercode":"u","paren_type":null,"parent_code":null,"groupcode":null,"origin_code":null,"title":"t","start":"2025-04-22T15:00:00.000","end":null,"allday":false,"updated_at":null,"location":null,"description":null,"is_deleted":false})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const KorvSchedule s = parse(c.in);
        EXPECT_EQ(s.toJson().dump(), c.out);
        // Written and read again, the record stays the same.
        EXPECT_EQ(s.copy().toJson().dump(), c.copied ? c.copied : c.out);
    }
}

TEST_F(ScheduleRecord, RefusesMapsWithoutAUsableStartOrWithWrongKinds) {
    for (const char* bad : {R"({"title":"t"})", R"({"start":null})", R"({"start":"tomorrow"})",
                            R"({"start":"2025-04-22","end":5})", R"({"start":"2025-04-22","paren_type":1})"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse(bad), korv::RecordParseError);
    }
    try {
        parse(R"({"title":"t"})");
    } catch (const korv::RecordParseError& e) {
        EXPECT_STREQ(e.what(), "Missing 'start' in schedule JSON");
    }
}

TEST_F(ScheduleRecord, PastTodayAndDayCountsFollowTheClock) {
    // Today is 2025-03-05, 10:00.
    KorvSchedule untimed = parse(R"({"start":"2025-03-05T00:01:00","title":"t"})");
    KorvSchedule timed = parse(R"({"start":"2025-03-05T00:02:00","title":"t"})");
    EXPECT_FALSE(untimed.checkPastSchedule());
    EXPECT_TRUE(untimed._checkIsTodaySchedule(korv::nowMicros()));
    EXPECT_TRUE(timed.checkPastSchedule());

    // The past flag sticks on the object; a copy judges afresh.
    KorvSchedule ended = parse(R"({"start":"2025-03-05T08:00:00","end":"2025-03-05T09:00:00","title":"t"})");
    EXPECT_TRUE(ended.checkPastSchedule());
    EXPECT_TRUE(ended._checkIsTodayTerminatedSchedule(korv::nowMicros()));
    ended.setEnd(kst(2025, 3, 5, 18));
    EXPECT_TRUE(ended.isPastSchedule());
    EXPECT_FALSE(ended.copy().isPastSchedule());

    // An end exactly now is over.
    KorvSchedule endsNow = parse(R"({"start":"2025-03-05T09:00:00","end":"2025-03-05T10:00:00","title":"t"})");
    EXPECT_TRUE(endsNow.checkPastSchedule());

    const korv::TimePoint now = korv::nowMicros();
    EXPECT_EQ(parse(R"({"start":"2025-03-06T00:00:00","title":"t"})").daysUntilStart(now), 1);
    EXPECT_EQ(parse(R"({"start":"2025-03-06T23:30:00","title":"t"})").daysUntilStart(now), 1);
    EXPECT_EQ(parse(R"({"start":"2025-03-05T23:30:00","title":"t"})").daysUntilStart(now), std::nullopt);
    const KorvSchedule running = parse(R"({"start":"2025-03-04T09:00:00","end":"2025-03-08T09:00:00","title":"t"})");
    EXPECT_EQ(running.daysUntilEnd(now), 3);
    EXPECT_TRUE(running._isOngoingOnToday(now));
    EXPECT_FALSE(running._checkIsTodaySchedule(now));
    EXPECT_EQ(endsNow.durationPassedSinceCompletion(now + 90s), 90s);
    EXPECT_EQ(running.durationPassedSinceCompletion(now), 0s);

    const KorvScheduleEvent event = parse(R"({"start":"2025-03-06T09:00:00","title":"t"})").toEvent();
    EXPECT_EQ(event.end, kst(2025, 3, 6, 23, 59, 59));
    EXPECT_TRUE(event.allDay);
}

TEST_F(ScheduleRecord, SetDataCopiesEverythingButThePastMemoryAndTakeOverKeepsTheRange) {
    KorvSchedule held = parse(R"({"start":"2025-03-01T09:00:00","title":"old","textrange":{"start":1,"end":2}})");
    ASSERT_TRUE(held.checkPastSchedule());
    const KorvSchedule incoming = parse(R"({"id":5,"start":"2025-03-09T09:00:00","title":"new","textrange":{"start":7,"end":9}})");
    KorvSchedule merged = held;
    merged.takeOver(incoming);
    EXPECT_EQ(merged.title(), QStringLiteral("new"));
    EXPECT_EQ(merged.textRange(), (KorvScheduleTextRange{1, 2}));
    held.setData(incoming);
    EXPECT_EQ(held.textRange(), (KorvScheduleTextRange{7, 9}));
    EXPECT_TRUE(held.isPastSchedule());  // the memory belongs to the object
}

TEST_F(ScheduleRecord, ShareTextReadsTitleDateLinePlaceAndDescription) {
    const KorvSchedule full = parse(
        R"({"start":"2025-03-05T14:00:00","end":"2025-03-05T15:30:00","title":"회의","location":"강당","description":"준비물"})");
    EXPECT_EQ(full.toShareMessage(), QStringLiteral("회의\n\n기간: 3월 5일 오후 2시 ~ 3월 5일 오후 3시 30분\n장소: 강당\n설명: 준비물"));
    const KorvSchedule untitled = parse(R"({"start":"2025-03-05T14:00:00","title":""})");
    EXPECT_EQ(untitled.toShareMessage(), QStringLiteral("날짜: 3월 5일 오후 2시"));
}

TEST_F(ScheduleRecord, SubtitlesPickTheirPatternsInTheCurrentLanguage) {
    struct Case {
        const char* json;
        const char* korean;
        const char* english;
    } cases[] = {
        {R"({"start":"2025-03-05T14:00:00","end":"2025-03-05T15:30:00"})", "3월 5일 오후 2시 ~ 3월 5일 오후 3시 30분",
         "Mar 5, 2 PM ~ Mar 5, 3:30 PM"},
        {R"({"start":"2025-03-05T00:00:00","end":"2025-03-07T23:59:00","allday":true})", "3월 5일 ~ 3월 7일",
         "Mar 5 ~ Mar 7"},
        {R"({"start":"2026-01-02T09:15:00"})", "2026년 1월 2일 오전 9시 15분", "Jan 2, 2026, 9:15 AM"},
        {R"({"start":"2025-03-05T00:30:00"})", "3월 5일", "Mar 5"},
        {R"({"start":"2025-03-05T09:00:00"})", "3월 5일 오전 9시", "Mar 5, 9 AM"},
        {R"({"start":"2025-03-05T09:05:00"})", "3월 5일 오전 9시 5분", "Mar 5, 9:05 AM"},
        // An all-day schedule of one day shows the hour without minutes.
        {R"({"start":"2025-03-05T09:30:00","allday":true})", "3월 5일 오전 9시", "Mar 5, 9 AM"},
        // Ends at midnight of a later day: read as 23:59 of it, shown as a date.
        {R"({"start":"2025-03-05T09:00:00","end":"2025-03-07T00:00:00","allday":true})", "3월 5일 오전 9시 ~ 3월 7일",
         "Mar 5, 9 AM ~ Mar 7"},
        // An end in another year takes the patterns with year; the start keeps its own.
        {R"({"start":"2025-12-30T10:00:00","end":"2026-01-02T18:00:00"})", "12월 30일 오전 10시 ~ 2026년 1월 2일 오후 6시",
         "Dec 30, 10 AM ~ Jan 2, 2026, 6 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const KorvSchedule s = parse(c.json);
        korv_localization::applyForcedLanguage(QStringLiteral("ko"));
        EXPECT_EQ(formatScheduleSubtitle(s), QString::fromUtf8(c.korean));
        inEnglish();
        EXPECT_EQ(formatScheduleSubtitle(s), QString::fromUtf8(c.english));
    }
}

TEST_F(ScheduleRecord, RelativeDurationsCountDaysHoursAndMinutes) {
    EXPECT_EQ(formatRelativeDuration(24h + 2h + 5min), QStringLiteral("1일 2시간 5분 전"));
    EXPECT_EQ(formatRelativeDuration(48h + 30s), QStringLiteral("2일 전"));
    EXPECT_EQ(formatRelativeDuration(59s), QStringLiteral("방금 전"));
    inEnglish();
    EXPECT_EQ(formatRelativeDuration(24h + 2h + 5min), QStringLiteral("1d 2h 5min ago"));
}

TEST_F(ScheduleRecord, TagsFollowTheScheduleAgainstNow) {
    using Tone = ScheduleTagTone;
    struct Case {
        const char* label;
        const char* json;
        std::optional<ScheduleTag> tag;
    } cases[] = {
        {"ended 5 days 23 hours ago", R"({"start":"2025-02-27T11:00:00"})",
         ScheduleTag{QStringLiteral("5일 23시간 전 종료"), Tone::ended}},
        {"ended 6 days ago", R"({"start":"2025-02-27T10:00:00"})", std::nullopt},
        {"ended 59 seconds ago", R"({"start":"2025-03-05T09:00:00","end":"2025-03-05T09:59:01"})",
         ScheduleTag{QStringLiteral("방금 전 종료"), Tone::ended}},
        {"starts in 1 hour 5 minutes", R"({"start":"2025-03-05T11:05:00"})",
         ScheduleTag{QStringLiteral("1 시간  5분 전"), Tone::imminent}},
        {"starts in 2 hours", R"({"start":"2025-03-05T12:00:00"})", ScheduleTag{QStringLiteral("2시간 전"), Tone::imminent}},
        {"starts in 30 seconds", R"({"start":"2025-03-05T10:00:30"})", ScheduleTag{QStringLiteral("지금"), Tone::imminent}},
        {"starts in 12 hours or more", R"({"start":"2025-03-05T22:00:00"})", ScheduleTag{QStringLiteral("🕒 오늘"), Tone::calm}},
        {"in progress, 40 seconds left", R"({"start":"2025-03-05T09:00:00","end":"2025-03-05T10:00:40"})",
         ScheduleTag{QStringLiteral("🕒 진행 중 종료"), Tone::urgent}},
        {"in progress, 1 hour 5 minutes left", R"({"start":"2025-03-05T09:00:00","end":"2025-03-05T11:05:00"})",
         ScheduleTag{QStringLiteral("🕒 진행 중 1 시간  5분 남음"), Tone::urgent}},
        {"all day to 23:59 with 12 hours or more left",
         R"({"start":"2025-03-05T00:00:00","end":"2025-03-05T23:59:00","allday":true})",
         ScheduleTag{QStringLiteral("🕒 진행 중"), Tone::urgent}},
        {"started today without end", R"({"start":"2025-03-05T00:00:00"})", ScheduleTag{QStringLiteral("🕒 오늘"), Tone::calm}},
        {"started yesterday, ends in 2 days", R"({"start":"2025-03-04T09:00:00","end":"2025-03-07T09:00:00"})",
         ScheduleTag{QStringLiteral("진행 중 (D-2)"), Tone::urgent}},
        {"started yesterday, ends in 3 days", R"({"start":"2025-03-04T09:00:00","end":"2025-03-08T09:00:00"})",
         ScheduleTag{QStringLiteral("진행 중 (D-3)"), Tone::calm}},
        {"started yesterday, ends tomorrow", R"({"start":"2025-03-04T09:00:00","end":"2025-03-06T09:00:00"})",
         ScheduleTag{QStringLiteral("⏰ 내일 종료"), Tone::urgent}},
        {"started yesterday, ends tonight", R"({"start":"2025-03-04T09:00:00","end":"2025-03-05T20:00:00"})",
         ScheduleTag{QStringLiteral("⏰ 오늘 종료"), Tone::urgent}},
        {"tomorrow without end", R"({"start":"2025-03-06T09:00:00"})", ScheduleTag{QStringLiteral("내일"), Tone::imminent}},
        {"tomorrow with an end", R"({"start":"2025-03-06T09:00:00","end":"2025-03-06T10:00:00"})",
         ScheduleTag{QStringLiteral("📅 내일 시작"), Tone::imminent}},
        {"in 3 days", R"({"start":"2025-03-08T09:00:00"})", ScheduleTag{QStringLiteral("D-3"), Tone::calm}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(buildScheduleTag(parse(c.json)), c.tag);
    }
    inEnglish();
    EXPECT_EQ(buildScheduleTag(parse(R"({"start":"2025-03-05T11:05:00"})")),
              (ScheduleTag{QStringLiteral("1h  5min before"), Tone::imminent}));
    EXPECT_EQ(scheduleTagColor(Tone::imminent), QColor::fromRgba(0xFFFF4081));
}
