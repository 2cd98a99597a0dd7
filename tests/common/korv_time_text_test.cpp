#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "support/gtest_qt.h"
#include "support/scoped_time_zone.h"

namespace {


struct ParseCase {
    const char* text;
    const char* tz;
    const char* utc;  // nullptr: does not parse
    bool isUtc;
};

TEST(KorvTimeText, ParsesServerAndStoredForms) {
    const ParseCase cases[] = {
        {"2024-03-05 07:08:09Z", "KST-9", "2024-03-05 07:08:09.000Z", true},
        {"2024-03-05T07:08:09.123456Z", "UTC0", "2024-03-05 07:08:09.123456Z", true},
        {"2024-03-05T07:08:09.1234567z", "UTC0", "2024-03-05 07:08:09.123456Z", true},
        {"2024-03-05 16:08:09+09:00", "UTC0", "2024-03-05 07:08:09.000Z", true},
        {"2024-03-05 16:08:09 +0900", "UTC0", "2024-03-05 07:08:09.000Z", true},
        {"2024-03-05 02:08:09-05", "KST-9", "2024-03-05 07:08:09.000Z", true},
        {"20240305T070809,5Z", "UTC0", "2024-03-05 07:08:09.500Z", true},
        // Without a zone the text is local time.
        {"2024-03-05 16:08:09", "KST-9", "2024-03-05 07:08:09.000Z", false},
        {"2024-03-05 16:08", "KST-9", "2024-03-05 07:08:00.000Z", false},
        {"2024-03-05", "KST-9", "2024-03-04 15:00:00.000Z", false},
        {"2024-03-05 16:08:09", "UTC0", "2024-03-05 16:08:09.000Z", false},
        {"2024-13-01", "UTC0", nullptr, false},
        {"2024-02-30 10:00:00", "UTC0", nullptr, false},
        {"2024-03-05 7:08:09", "UTC0", nullptr, false},
        {"2024-03-05 07:08:09Zx", "UTC0", nullptr, false},
        {"yesterday", "UTC0", nullptr, false},
        {"", "UTC0", nullptr, false},
    };
    for (const auto& c : cases) {
        korvtest::ScopedTimeZone tz(c.tz);
        const auto parsed = korv::parseDateTimeText(std::string_view(c.text));
        SCOPED_TRACE(c.text);
        if (!c.utc) {
            EXPECT_FALSE(parsed.has_value());
            continue;
        }
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(korv::formatUtcText(parsed->instant), QString::fromLatin1(c.utc));
        EXPECT_EQ(parsed->isUtc, c.isUtc);
        EXPECT_EQ(korv::parseDateTime(QString::fromLatin1(c.text)), parsed->instant);
    }
}

TEST(KorvTimeText, FormatsUtcAndLocalWallTime) {
    korvtest::ScopedTimeZone tz("KST-9");
    const auto t = *korv::parseDateTime(std::string_view("2024-03-05T07:08:09.010500Z"));
    EXPECT_EQ(korv::formatUtcText(t), QStringLiteral("2024-03-05 07:08:09.010500Z"));
    EXPECT_EQ(korv::formatPlainDateTime(t, false), QStringLiteral("2024-03-05 16:08:09.010500"));
    EXPECT_EQ(korv::formatIsoDateTime(korv::truncateToSeconds(t), true), QStringLiteral("2024-03-05T07:08:09.000Z"));
    EXPECT_EQ(korv::localUtcOffsetMinutes(t), 540);
    // Times before the epoch truncate downwards.
    const auto before = *korv::parseDateTime(std::string_view("1969-12-31T23:59:59.500Z"));
    EXPECT_EQ(korv::formatUtcText(korv::truncateToSeconds(before)), QStringLiteral("1969-12-31 23:59:59.000Z"));
}

}  // namespace
