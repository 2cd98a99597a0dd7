// Dates and times found in free Korean text, read against a fixed "now".
#include <gtest/gtest.h>

#include <chrono>

#include "services/schedule/schedule_parser.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

QDateTime at(int y, int mo, int d, int h, int mi) { return QDateTime(QDate(y, mo, d), QTime(h, mi)); }

korv::TimePoint pointOf(const QDateTime& local) {
    return korv::TimePoint(std::chrono::duration_cast<korv::Micros>(std::chrono::milliseconds(local.toMSecsSinceEpoch())));
}

class ScheduleParserTest : public ::testing::Test {
protected:
    ScheduleParserTest() : clock(pointOf(at(2025, 4, 20, 10, 0))) {}
    korvtest::TestClock clock;
    ScheduleParser parser;
};

struct Row {
    const char* text;
    QList<std::pair<QDateTime, QDateTime>> expected;
};

TEST_F(ScheduleParserTest, ReadsDatesTimesAndRangesAsWritten) {
    const Row rows[] = {
        {"4월 22일 오후 2시 회의", {{at(2025, 4, 22, 14, 0), at(2025, 4, 22, 15, 0)}}},
        // Without a marker the hours stay as written; the end takes the start's marker.
        {"4월 22일 2시~4시", {{at(2025, 4, 22, 2, 0), at(2025, 4, 22, 4, 0)}}},
        {"4월 22일 오후 2시~4시", {{at(2025, 4, 22, 14, 0), at(2025, 4, 22, 16, 0)}}},
        {"4월 22일 오전 10시부터 ~ 오후 1시 30분", {{at(2025, 4, 22, 10, 0), at(2025, 4, 22, 13, 30)}}},
        // The month-day shape inside the full date gives the same candidate once.
        {"2025년 4월 22일 14:30", {{at(2025, 4, 22, 14, 30), at(2025, 4, 22, 15, 30)}}},
        // "25.4" inside the date would be month 25: no date.
        {"2025.4.22 오후 2시", {{at(2025, 4, 22, 14, 0), at(2025, 4, 22, 15, 0)}}},
        // A month outside 1-12 or a day beyond its month is no date.
        {"2월 30일 오후 2시", {}},
        {"13월 5일 3시", {}},
        {"4월 31일", {}},
        {"4월 22일", {{at(2025, 4, 22, 12, 0), at(2025, 4, 22, 13, 0)}}},
        {"4월 22일 오전 12시", {{at(2025, 4, 22, 0, 0), at(2025, 4, 22, 1, 0)}}},
        // No-break and ideographic spaces count as spaces.
        {"4월\u00a022일\u3000오후 2시", {{at(2025, 4, 22, 14, 0), at(2025, 4, 22, 15, 0)}}},
        // Two dates on one line, one time after the second: both get it.
        {"4월 22일, 4월 23일 9시", {{at(2025, 4, 22, 9, 0), at(2025, 4, 22, 10, 0)}, {at(2025, 4, 23, 9, 0), at(2025, 4, 23, 10, 0)}}},
        {"4월 18일 3시", {}},
        {"1월 5일", {}},
        {"4월 22일 미정", {}},
        {"아직 4월 22일", {}},
        {"2025.4.22부터 3일간", {}},
        {"2025.4.2부터 3일간", {}},
        // "부터 … 까지" without "~" is no range: the first time counts.
        {"4월 22일 2시부터 4시까지", {{at(2025, 4, 22, 2, 0), at(2025, 4, 22, 3, 0)}}},
        {"", {}},
        {"0000년 0월 0일", {}},
    };
    for (const Row& row : rows) {
        const QString text = QString::fromUtf8(row.text);
        QList<std::pair<QDateTime, QDateTime>> got;
        for (const auto& s : parser.parse(text)) {
            EXPECT_TRUE(s.title.isEmpty());
            got.append({s.start, s.end});
        }
        EXPECT_EQ(got, row.expected) << row.text;
    }
}

TEST_F(ScheduleParserTest, QuestionsFilterLinesAndKeysWork) {
    const QString question = QStringLiteral("4월 22일 오후 2시 가능?");
    EXPECT_TRUE(parser.parse(question, std::nullopt, true).isEmpty());
    EXPECT_EQ(parser.parse(question).size(), 1);

    // The same date on two lines is two schedules; blank lines do not count.
    const auto twoLines = parser.parse(QStringLiteral("4월 22일 3시\n\n  \n4월 22일 3시"));
    ASSERT_EQ(twoLines.size(), 2);
    EXPECT_EQ(twoLines[0].toString(), QStringLiteral(": 2025-04-22 03:00 ~ 2025-04-22 04:00"));

    // A later reference drops dates before it.
    EXPECT_TRUE(parser.parse(QStringLiteral("4월 22일 3시"), at(2025, 5, 1, 0, 0)).isEmpty());
}

TEST_F(ScheduleParserTest, ContextsAreDateLinesWithOneNeighbourEachSide) {
    const QString text = QStringLiteral("안내\r\n4월 22일 오후 2시\n장소: 강당\n기타\n01012345678\n");
    EXPECT_EQ(parser.extractScheduleContexts(text), QStringLiteral("안내\n4월 22일 오후 2시\n장소: 강당"));
    EXPECT_EQ(parser.extractScheduleContexts(QStringLiteral("\n  \n")), QString());
    EXPECT_EQ(parser.extractScheduleContexts(QStringLiteral("날짜 없음\n그냥 글")), QString());
    // A neighbour chosen for the line above is not tested itself.
    EXPECT_EQ(parser.extractScheduleContexts(QStringLiteral("4월 22일\n4월 23일\n끝")),
              QStringLiteral("4월 22일\n4월 23일"));

    const QString found = korvtest::runTask(ScheduleParser::extractScheduleContextsInBackground(text));
    EXPECT_EQ(found, QStringLiteral("안내\n4월 22일 오후 2시\n장소: 강당"));
}

}  // namespace
