#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSet>

#include "common/codes.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"
#include "common/random_word_kor.h"

namespace {

TEST(Codes, RandomCodesStayInRangeAndNeverRepeat) {
    QSet<int> seen;
    for (int i = 0; i < 30000; ++i) {
        const int code = generateRandomCode();
        ASSERT_GE(code, 10000);
        ASSERT_LE(code, 99999);
        ASSERT_FALSE(seen.contains(code)) << "code " << code << " issued twice";
        seen.insert(code);
    }
}

TEST(Codes, TemporaryCodes) {
    EXPECT_TRUE(isTemporaryCode("temporary_code_12345"));
    EXPECT_TRUE(isTemporaryCode("x_temporary_code"));
    EXPECT_FALSE(isTemporaryCode("temporary_boxcode_12345"));
    EXPECT_FALSE(isTemporaryCode("TEMPORARY_CODE"));
    EXPECT_FALSE(isTemporaryCode(""));
}

TEST(Codes, SleepWaitsHalfTheNumberRoundedUp) {
    korvtest::TestClock clock;
    for (const auto& [x, ms] : {std::pair{128.0, 64}, std::pair{1.0, 1}, std::pair{3.0, 2}}) {
        SCOPED_TRACE(x);
        bool done = false;
        auto task = [](double x, bool& done) -> QCoro::Task<void> {
            co_await lib_korv_data_foundation::sleep(x);
            done = true;
        }(x, done);
        clock.advance(std::chrono::milliseconds(ms - 1));
        EXPECT_FALSE(done);
        clock.advance(std::chrono::milliseconds(1));
        EXPECT_TRUE(done);
        korvtest::runTask(std::move(task));
    }
}

TEST(Codes, UniqueFileNames) {
    korvtest::TempDir dir;
    for (const char* name : {"a.txt", "a (1).txt", ".bashrc", "x.tar.gz", "noext", "passwd"}) {
        QFile f(dir.file(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir(QStringLiteral("folder"));
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"new.txt", "new.txt"},
        {"a.txt", "a (2).txt"},
        {".bashrc", ".bashrc (1)"},
        {"x.tar.gz", "x.tar (1).gz"},
        {"noext", "noext (1)"},
        {"folder", "folder (1)"},
        // A name from outside never leaves the folder.
        {"../../passwd", "passwd (1)"},
        {"..\\evil.txt", "evil.txt"},
        {"sub/..", "_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(resolveUniqueFileName(dir.path(), QString::fromLatin1(c.in)), c.out);
    }
}

TEST(Codes, TextAndListHelpers) {
    EXPECT_EQ(checkUrl("<https://a.b/(x)[y]{z}?q=\"1\"&r='2'>"), "https://a.b/xyz?q=\"1\"&r='2'");
    EXPECT_EQ(removeNewLines("a\nb\n\nc\r\n"), "a b  c\r ");
    EXPECT_EQ(formatString("abc"), "abc                 ");
    EXPECT_EQ(formatString("abcdefghijklmnopqrstuvwxy"), "abcdefghijklmnopqrstuvwxy");
    EXPECT_EQ(genStringListToCommaSequence({"a", "b c", ""}), "a,b c,");
    EXPECT_EQ(genStringListToCommaSequence({}), "");
    const QList<QVariantMap> maps{
        {{"file", "f1"}}, {{"name", "n"}}, {{"file", QVariant()}}, {{"file", 3}}};
    EXPECT_EQ(genMapDataFromList(maps), (QVariantList{"f1", QVariant(), 3}));
}

TEST(Codes, EmojiOnlyMessages) {
    const struct {
        const char* text;
        bool expected;
    } cases[] = {
        {"😀", true},
        {"😀 😀\n😀", true},
        {"😀😀😀😀", false},
        {"😀a", false},
        {"😀\t😀", false},
        {"👍🏽", true},
        {"👨‍👩‍👧‍👦👍", true},
        {"🇰🇷🇯🇵", true},
        {"1️⃣", true},
        {"❤️", true},
        {"1", false},
        {"", false},
        {" \n ", false},
        {"ㅋㅋ", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(isOnlyEmoji2(QString::fromUtf8(c.text)), c.expected);
    }
}

TEST(Codes, RandomPhrasesAreBuiltFromTheWordLists) {
    ASSERT_EQ(adjectives().size(), 256);
    ASSERT_EQ(nouns().size(), 256);
    EXPECT_EQ(QSet<QString>(adjectives().begin(), adjectives().end()).size(), 256);
    EXPECT_EQ(QSet<QString>(nouns().begin(), nouns().end()).size(), 256);
    auto matches = [](const QString& phrase) {
        for (const QString& noun : nouns()) {
            if (!phrase.endsWith(QLatin1Char(' ') + noun)) continue;
            const QString head = phrase.chopped(noun.size() + 1);
            for (const QString& a1 : adjectives())
                for (const QString& s1 : firstAdjSuffixes())
                    if (head.startsWith(a1 + s1 + QLatin1Char(' ')))
                        for (const QString& a2 : adjectives())
                            for (const QString& s2 : secondAdjSuffixes())
                                if (head == a1 + s1 + QLatin1Char(' ') + a2 + s2) return true;
        }
        return false;
    };
    for (int i = 0; i < 50; ++i) {
        const QString phrase = phraseGenerator().generatePhraseRandom();
        EXPECT_TRUE(matches(phrase)) << phrase.toStdString();
    }
}

TEST(Codes, MealCodesAndSettingsValues) {
    const QString testGroup = korv::AppSettings::instance().text(korv::AppSettings::kMealTestGroup);
    EXPECT_EQ(mealNiceSdFor(testGroup, QStringLiteral("B10")), testGroup);
    EXPECT_EQ(mealNiceScFor(testGroup, QStringLiteral("7010057")), "TEST");
    EXPECT_EQ(mealNiceSdFor("G9", QStringLiteral("B10")), "B10");
    EXPECT_EQ(mealNiceScFor("G9", QStringLiteral("7010057")), "7010057");
    EXPECT_EQ(mealNiceSdFor("G9", std::nullopt), "");
    EXPECT_EQ(mealNiceScFor("G9", std::nullopt), "");
    EXPECT_EQ(errorImageAlterUrl(),
              "https://" + korv::AppSettings::instance().text(korv::AppSettings::kServerHost) +
                  ":22319/getimage?type=user&code=0");
}

TEST(Codes, HapticPreference) {
    korvtest::TempDir dir;
    KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
        korv::PreferenceStore::open(dir.file("p.ini")));
    EXPECT_FALSE(KORV_HAPTIC_ENABLED());
    KORV_INTERFACE_PROVIDER::instance().preferenceStore()->setBool("korv_haptic_enabled__", true);
    EXPECT_TRUE(KORV_HAPTIC_ENABLED());
    KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    EXPECT_FALSE(KORV_HAPTIC_ENABLED());
}

TEST(Codes, SchoolMealNotifierNotifiesOnEveryReplacement) {
    int notified = 0;
    QObject receiver;
    QObject::connect(&schoolMealUpdateNotifier(), &SchoolMealUpdateNotifier::changed, &receiver,
                     [&notified] { ++notified; });
    const QVariantMap data{{"date", "20260302"}};
    schoolMealUpdateNotifier().setValue(data);
    schoolMealUpdateNotifier().setValue(data);
    EXPECT_EQ(notified, 2);
    EXPECT_EQ(schoolMealUpdateNotifier().value(), data);
}

}  // namespace
