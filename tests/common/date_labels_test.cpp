#include <gtest/gtest.h>

#include <ctime>

#include <QWidget>

#include "common/date_labels.h"
#include "lib_data/localization/korv_localization.h"
#include "support/gtest_qt.h"
#include "support/test_clock.h"
#include "utils/navigator_key.h"

using korv_localization::LocaleValue;

namespace {

QString L(const char* key) {
    return korv_localization::getLocalizedLabel(QString::fromLatin1(key));
}

QDateTime local(int y, int mo, int d, int h, int mi, int s = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s), Qt::LocalTime);
}

class DateLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        hadTz = qEnvironmentVariableIsSet("TZ");
        oldTz = qgetenv("TZ");
        setZone("Asia/Seoul");
        useLocale(LocaleValue{"ko", "KR"});
        setNow(local(2026, 3, 2, 15, 5));
    }
    void TearDown() override {
        if (hadTz) {
            qputenv("TZ", oldTz);
        } else {
            qunsetenv("TZ");
        }
        tzset();
        korv_localization::detail::resetLanguageState();
        navigatorKey().attach(nullptr);
    }
    static void setZone(const char* zone) {
        qputenv("TZ", zone);
        tzset();
    }
    // No forced language; the platform locale is the given one.
    static void useLocale(const LocaleValue& locale) {
        korv_localization::applyForcedLanguage(std::nullopt);
        korv_localization::setCachedLocale(locale);
    }
    void setNow(const QDateTime& t) {
        clock.setWallClock(korv::TimePoint(korv::Micros(t.toMSecsSinceEpoch() * 1000)));
    }

    korvtest::TestClock clock;
    bool hadTz = false;
    QByteArray oldTz;
};

TEST_F(DateLabelTest, ChatBubbleTimeAndWholeMinuteRepeat) {
    struct Case {
        QDateTime time;
        std::optional<QDateTime> previous;
        QString expected;
    };
    const Case cases[] = {
        {local(2026, 3, 2, 21, 5), std::nullopt, L("pm") + " 9:05"},
        {local(2026, 3, 2, 0, 30), std::nullopt, L("am") + " 12:30"},
        {local(2026, 3, 2, 12, 0), std::nullopt, L("pm") + " 12:00"},
        {local(2026, 3, 2, 11, 59), std::nullopt, L("am") + " 11:59"},
        {local(2026, 3, 2, 10, 5, 40), local(2026, 3, 2, 10, 5, 1), "pass"},
        // Same minute field an hour or a day apart is another minute.
        {local(2026, 3, 2, 10, 5), local(2026, 3, 2, 9, 5), L("am") + " 10:05"},
        {local(2026, 3, 2, 10, 5), local(2026, 3, 1, 10, 5), L("am") + " 10:05"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(korvChatTimeFormat(c.time, c.previous), c.expected);
    }
}

TEST_F(DateLabelTest, ChatListAndDaySeparator) {
    setNow(local(2026, 3, 2, 10, 0));
    EXPECT_EQ(korvChatListTimeFormat(local(2026, 3, 2, 9, 7)), L("am") + " 09:07");
    EXPECT_EQ(korvChatListTimeFormat(local(2026, 3, 2, 0, 10)), L("am") + " 12:10");
    EXPECT_EQ(korvChatListTimeFormat(local(2026, 3, 2, 13, 5)), L("pm") + " 01:05");
    EXPECT_EQ(korvChatListTimeFormat(local(2026, 3, 1, 11, 0)), L("yesterday"));  // 23 hours ago
    EXPECT_EQ(korvChatListTimeFormat(local(2026, 3, 1, 9, 0)), "03. 01");         // 25 hours ago
    EXPECT_EQ(korvChatListTimeFormat(local(2025, 12, 31, 23, 0)), "2025. 12. 31");
    EXPECT_EQ(korvChatDateFormat(local(2026, 1, 5, 8, 0)), "01월 05일");
    EXPECT_EQ(korvChatDateFormat(local(2025, 12, 31, 8, 0)), "2025년 12월 31일");
}

TEST_F(DateLabelTest, OneInstantReadsInEachTimeZone) {
    const QDateTime instant = QDateTime(QDate(2026, 3, 2), QTime(1, 0), Qt::UTC);
    setZone("Asia/Seoul");
    EXPECT_EQ(korvChatTimeFormat(instant), L("am") + " 10:00");
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-03-02T01:00:00Z"),
              "2026년 3월 2일 오전 10시 0분");
    setZone("America/New_York");
    EXPECT_EQ(korvChatTimeFormat(instant), L("pm") + " 8:00");
    EXPECT_EQ(korvChatDateFormat(instant), "03월 01일");
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-03-02T01:00:00Z"),
              "2026년 3월 1일 오후 8시 0분");
    setZone("Europe/Paris");
    useLocale(LocaleValue{"fr", "FR"});
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-03-02T01:00:00Z"), "2/3/2026 02:00");
}

TEST_F(DateLabelTest, ServerTextsWithoutOffsetAreUtcForCompactAndRelativeButLocalForAdmin) {
    setZone("Asia/Seoul");
    setNow(local(2026, 3, 2, 23, 30));
    // 10:00 UTC is 19:00 in Seoul.
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02 10:00:00"), "오후 7시");
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T10:00:00+09:00"), "오전 10시");
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-03-02 10:00:00"),
              "2026년 3월 2일 오전 10시 0분");
    EXPECT_EQ(GetDateTimeFromString("2026-03-02 10:00:00"), local(2026, 3, 2, 10, 0));
    EXPECT_EQ(GetDateTimeFromString("2026-03-02T10:00:00Z"), local(2026, 3, 2, 19, 0));
    setNow(local(2026, 3, 2, 19, 5));
    EXPECT_EQ(getRelativeTimeString("2026-03-02 10:00:00"), "5" + L("min_ago"));

    EXPECT_EQ(getLocalTimeFormatString(std::nullopt), "Invalid date format");
    EXPECT_EQ(getLocalTimeFormatString("yesterday-ish"), "Invalid date format");
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-13-45 10:00"), "Invalid date format");
    EXPECT_EQ(getRelativeTimeString("not a date"), "");
    EXPECT_EQ(GetDateTimeFromString("not a date"), local(2026, 3, 2, 19, 5));
}

TEST_F(DateLabelTest, RelativeLabels) {
    setZone("UTC");
    setNow(QDateTime(QDate(2026, 3, 2), QTime(12, 0), Qt::UTC));
    useLocale(LocaleValue{"en", "US"});
    const struct {
        const char* text;
        QString expected;
    } cases[] = {
        {"2026-03-02T11:59:30Z", L("just_now_2")},
        {"2026-03-02T12:10:00Z", L("just_now_2")},  // future
        {"2026-03-02T11:55:00Z", "5" + L("min_ago")},
        {"2026-03-02T20:55:00+09:00", "5" + L("min_ago")},
        {"2026-03-02T09:00:00Z", "3" + L("hr_ago")},
        {"2026-03-01T06:00:00Z", L("yesterday_2")},
        {"2026-02-27T12:00:00Z", "3" + L("days_ago")},
        // A week or more: the compact label (US row; the default "M/d" is ignored).
        {"2026-02-22T15:05:00Z", "Feb 22 03:05 " + L("pm")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(getRelativeTimeString(QString::fromLatin1(c.text)), c.expected);
    }
}

TEST_F(DateLabelTest, FullLabelPerCountry) {
    setZone("UTC");
    const QString text = QStringLiteral("2026-03-02T15:05:00Z");
    const QString ruMonth = QLocale(QStringLiteral("ru")).monthName(3, QLocale::ShortFormat);
    const QString thMonth = QLocale(QStringLiteral("th")).monthName(3, QLocale::ShortFormat);
    const QString kmMonth = QLocale(QStringLiteral("km")).monthName(3, QLocale::ShortFormat);
    const QString kmPm = QLocale(QStringLiteral("km")).pmText();
    const struct {
        LocaleValue locale;
        QString expected;
    } cases[] = {
        {{"ko", "KR"}, "2026년 3월 2일 오후 3시 5분"},
        {{"en", "US"}, "Mar 2, 2026 03:05 {pm}"},  // the label of the locale's language
        {{"ja", "JP"}, "2026年3月2日 15:05"},
        {{"vi", "VN"}, "2/3/2026 15:05"},
        {{"fr", "FR"}, "2/3/2026 15:05"},
        {{"fr", "FX"}, "2/3/2026 15:05"},  // deprecated region code
        {{"mn", "MN"}, "2026-3-2 15:05"},
        {{"en", "GB"}, "2 Mar 2026 15:05"},
        {{"th", "TH"}, "2 " + thMonth + " 2026 15:05"},
        // Rowless known countries use the language's own forms.
        {{"ru", "RU"}, "2 " + ruMonth + " 2026 г. 15:05"},
        {{"km", "KH"}, "2 " + kmMonth + " 2026 3:05 " + kmPm},
        // A country without a row falls back to the language's country...
        {{"ko", "CA"}, "2026년 3월 2일 오후 3시 5분"},
        // ...or to English when the language has none.
        {{"de", "DE"}, "Mar 2, 2026 03:05 PM"},
        {{"pt", ""}, "Mar 2, 2026 03:05 PM"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.locale.languageCode + "_" + c.locale.countryCode).toStdString());
        useLocale(c.locale);
        EXPECT_EQ(getLocalTimeFormatStringForAdmin(text), QString(c.expected).replace("{pm}", L("pm")));
    }
    // A forced language ignores the locale's country and uses its own.
    korv_localization::applyForcedLanguage(QStringLiteral("ja"));
    korv_localization::setCachedLocale(LocaleValue{"ja", "US"});
    EXPECT_EQ(getLocalTimeFormatStringForAdmin(text), "2026年3月2日 15:05");
}

TEST_F(DateLabelTest, CompactLabel) {
    setZone("Asia/Seoul");
    setNow(local(2026, 3, 2, 18, 0));
    // KR has a row: the caller's default format has no effect.
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:05:00Z", "yyyy.MM.dd"), "오후 3시 5분");
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:00:00Z"), "오후 3시");
    EXPECT_EQ(getLocalTimeFormatString("2026-02-27T06:05:00Z"), "2월 27일 오후 3시 5분");
    EXPECT_EQ(getLocalTimeFormatString("2025-02-27T06:05:00Z"), "2025년 2월 27일 오후 3시 5분");

    useLocale(LocaleValue{"en", "US"});
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:00:00Z"), "03 " + L("pm"));
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:07:00Z"), "03:07 " + L("pm"));

    // A forced language has no country row: the default format applies, with
    // the year dropped in the same year and the date dropped today.
    korv_localization::applyForcedLanguage(QStringLiteral("ko"));
    EXPECT_EQ(getLocalTimeFormatString("2026-02-27T06:05:00Z", "yyyy-MM-dd HH:mm"), "02 - 27 15:5");
    EXPECT_EQ(getLocalTimeFormatString("2025-02-27T06:05:00Z", "yyyy-MM-dd HH:mm"),
              "2025-02-27 15:5");
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:05:00Z", "MM월 dd일 HH:mm"), "15:5");
    // Without a default format the language's country decides.
    EXPECT_EQ(getLocalTimeFormatString("2026-03-02T06:05:00Z"), "오후 3시 5분");
}

TEST_F(DateLabelTest, PatternTokenRemoval) {
    using detail::_cleanupSeparators;
    using detail::_removeTokenWithSeparator;
    EXPECT_EQ(_removeTokenWithSeparator("yyyy년 M월 d일", "yyyy"), "M월 d일");
    EXPECT_EQ(_removeTokenWithSeparator("MMM d, yyyy", "yyyy"), "MMM d");
    EXPECT_EQ(_removeTokenWithSeparator("yyyy/MM/dd", "yyyy"), "MM / dd");
    EXPECT_EQ(_removeTokenWithSeparator("M월 d일 HH:mm", "d"), "M월 HH:mm");
    EXPECT_EQ(_removeTokenWithSeparator("yyyy", "y.y"), "yyyy");  // the token is literal text
    EXPECT_EQ(_cleanupSeparators("  , M /d   ,"), "M / d");
    EXPECT_EQ(_cleanupSeparators("- yyyy.MM -"), "yyyy . MM");
}

TEST_F(DateLabelTest, LocaleComesFromTheNavigatorWhenNoneIsCached) {
    setZone("UTC");
    korv_localization::setCachedLocale(std::nullopt);
    QWidget root;
    root.setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    navigatorKey().attach(&root);
    EXPECT_EQ(getLocalTimeFormatStringForAdmin("2026-03-02T15:05:00Z"), "2026年3月2日 15:05");
    EXPECT_EQ(korv_localization::cachedLocale(), (LocaleValue{"ja", "JP"}));
    EXPECT_EQ(korv_localization::currentLangCode(), "ja");
}

TEST_F(DateLabelTest, RemainingMinutesAndFileStamp) {
    setZone("Asia/Seoul");
    setNow(local(2026, 3, 2, 10, 2, 3));
    EXPECT_EQ(expiredRemainTime_Detail(local(2026, 3, 2, 9, 46, 4)), 45);  // 15 min 59 s
    EXPECT_EQ(expiredRemainTime_Detail(local(2026, 3, 2, 9, 1, 0)), -1);
    EXPECT_EQ(expiredRemainTime_Detail(local(2026, 3, 2, 10, 2, 3)), 60);
    EXPECT_EQ(getFileNameTimeStamp(), "20260302_100203");
    setZone("America/New_York");
    EXPECT_EQ(getFileNameTimeStamp(), "20260301_200203");
}

}  // namespace
