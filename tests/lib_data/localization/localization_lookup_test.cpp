#include <gtest/gtest.h>

#include <QWidget>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/localization/label_table.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "platform/preference_store.h"
#include "support/gtest_qt.h"

// Lets QString appear in assertion messages.
#include "support/temp_dir.h"

using namespace korv_localization;

namespace {

class LookupTest : public ::testing::Test {
protected:
    void SetUp() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(dir.file(QStringLiteral("prefs.ini"))));
        detail::setPlatformLocaleOverride(LocaleValue{QStringLiteral("ko"), QStringLiteral("KR")});
        detail::resetLanguageState();
    }
    void TearDown() override {
        NotificationsProvider::setContext(nullptr);
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
        detail::setPlatformLocaleOverride(std::nullopt);
        detail::resetLanguageState();
    }
    static void platform(const QString& language) {
        setCachedLocale(LocaleValue{language, QString()});
    }
    korvtest::TempDir dir;
};

}  // namespace

TEST_F(LookupTest, LanguageChoiceAndFallback) {
    struct Case {
        const char* platform;  // cached platform language, none forced
        const char* key;
        QString expected;
    };
    const QList<Case> cases{
        {"en", "text_reader_find", "Find in document"},
        {"fr", "text_reader_empty", "Ce fichier est vide."},
        // Outside the text reader French has no texts: English, never the raw key.
        {"fr", "cancel", "Cancel"},
        {"de", "debug_jump_top", "Back to top"},
        {"pt", "cancel", "Cancel"},
        {"ja", "text_reader_source", "原文表示"},
        {"uz", "debug_jump_top", "Yuqoriga"},
        // A full interface table shows a key it lacks as the key itself.
        {"uz", "text_reader_empty", "text_reader_empty"},
        {"ru", "debug_jump_log", "debug_jump_log"},
        {"ru", "box_self_info_title", "box_self_info_title"},
        {"ko", "no_such_key", "no_such_key"},
        {"pt", "no_such_key", "no_such_key"},
        {"en", "hour_suffix", ""},
        {"ko", "hour_suffix", "시"},
        {"iw", "cancel", "Cancel"},
    };
    for (const Case& c : cases) {
        platform(QString::fromLatin1(c.platform));
        EXPECT_EQ(getLocalizedLabel(QString::fromLatin1(c.key)), c.expected) << c.platform << " " << c.key;
    }
}

TEST_F(LookupTest, TestArgumentOverridesForcedLanguage) {
    applyForcedLanguage(QStringLiteral("ko"));
    EXPECT_EQ(getLocalizedLabel("cancel"), "취소");
    EXPECT_EQ(getLocalizedLabel("cancel", "ja"), "キャンセル");
    EXPECT_EQ(getLocalizedLabel("text_reader_source", "de"), "Quelltext");
    EXPECT_EQ(getLocalizedLabel("cancel", "th"), "Cancel");
    EXPECT_EQ(getLocalizedLabel("cancel", ""), "취소");
    EXPECT_EQ(getLocalizedLabels({"yes", "no"}), (QStringList{"예", "아니요"}));
}

TEST_F(LookupTest, CurrentLanguageCode) {
    EXPECT_EQ(currentLangCode(), "en");  // nothing cached, and it does not consult the UI
    EXPECT_FALSE(cachedLocale().has_value());
    platform("iw");
    EXPECT_EQ(currentLangCode(), "he");
    platform("mo");
    EXPECT_EQ(currentLangCode(), "ro");
    platform("drh");
    EXPECT_EQ(currentLangCode(), "khk");
    EXPECT_EQ(normalizeLanguageCode("tnf"), "prs");
    EXPECT_EQ(normalizeLanguageCode("ko"), "ko");
    applyForcedLanguage(QStringLiteral("xx"));
    EXPECT_EQ(currentLangCode(), "xx");  // unchecked, and it reads English
    EXPECT_EQ(getLocalizedLabel("cancel"), "Cancel");
}

TEST_F(LookupTest, FirstLookupTakesTheUiContextOrEnglish) {
    EXPECT_EQ(getLocalizedLabel("cancel"), "Cancel");  // no context registered yet
    EXPECT_EQ(cachedLocale(), (LocaleValue{"en", ""}));

    detail::resetLanguageState();
    QWidget screen;
    screen.setLocale(QLocale(QLocale::Japanese, QLocale::Japan));
    NotificationsProvider::setContext(&screen);
    EXPECT_EQ(getLocalizedLabel("cancel"), "キャンセル");
    EXPECT_EQ(cachedLocale(), (LocaleValue{"ja", ""}));

    // A platform language the app does not declare resolves to English.
    detail::resetLanguageState();
    screen.setLocale(QLocale(QLocale::Portuguese, QLocale::Brazil));
    EXPECT_EQ(getLocalizedLabel("cancel", "ko"), "취소");  // the step runs with a test code too
    EXPECT_EQ(cachedLocale(), (LocaleValue{"en", ""}));
}

TEST_F(LookupTest, ForcedLanguagePreference) {
    setKorvPreferString("app_language", "", "", "vi");
    loadForcedLanguage();
    EXPECT_EQ(forcedLanguageCode(), QStringLiteral("vi"));
    EXPECT_EQ(currentLangCode(), "vi");
    EXPECT_FALSE(languageApplied());

    applyForcedLanguage(std::nullopt);  // follow the platform again
    EXPECT_TRUE(languageApplied());
    EXPECT_FALSE(forcedLanguageCode().has_value());
    EXPECT_EQ(cachedLocale(), (LocaleValue{"ko", "KR"}));
    loadForcedLanguage();  // a language has been applied: the stored one no longer wins
    EXPECT_EQ(currentLangCode(), "ko");

    setForcedLanguage(QStringLiteral("ja"));
    EXPECT_EQ(getKorvPreferString("app_language", "", ""), "ja");
    EXPECT_EQ(getLocalizedLabel("cancel"), "キャンセル");
    setForcedLanguage(QString());
    EXPECT_EQ(getKorvPreferString("app_language", "", "", "unset"), "");
    EXPECT_EQ(getLocalizedLabel("cancel"), "취소");

    // Without an open store nothing is stored, but the window still switches.
    KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    setForcedLanguage(QStringLiteral("en"));
    EXPECT_EQ(getLocalizedLabel("cancel"), "Cancel");
}

TEST_F(LookupTest, PlaceholdersAreFilledInOnePass) {
    platform("en");
    using Params = QMap<QString, QString>;
    EXPECT_EQ(getLocalizedLabelWithParams("guardian_of_multiple", {{"name", "Jin"}, {"count", "2"}}),
              "Guardian of Jin and 2 more");
    EXPECT_EQ(getLocalizedLabelWithParams("guardian_of_multiple", {{"name", "Jin"}}),
              "Guardian of Jin and {count} more");
    EXPECT_EQ(getLocalizedLabelWithParams("guardian_of_multiple", {}), getLocalizedLabel("guardian_of_multiple"));
    EXPECT_EQ(getLocalizedLabelWithParams("missing_{n}", {{"n", "1"}}), "missing_1");

    struct Case {
        QString text;
        Params params;
        QString expected;
    };
    const QList<Case> cases{
        {"{a}-{a}", {{"a", "x"}}, "x-x"},
        // A value that holds a placeholder is inserted literally, whatever the order.
        {"{a} {b}", {{"a", "{b}"}, {"b", "B"}}, "{b} B"},
        {"{b} {a}", {{"a", "{b}"}, {"b", "B"}}, "B {b}"},
        {"{A} {a}", {{"a", "x"}}, "{A} x"},
        {"{{a}} {a", {{"a", "x"}}, "{x} {a"},
        {"$e and ${start}", {{"e", "x"}, {"start", "y"}}, "$e and $y"},
        {"no braces", {{"a", "x"}}, "no braces"},
    };
    for (const Case& c : cases) EXPECT_EQ(fillPlaceholders(c.text, c.params), c.expected) << c.text;
}

TEST_F(LookupTest, MergeKeepsFirstPlaceAndLaterText) {
    const LabelSection first{{"ko", {{"a", "1"}, {"b", "2"}}}, {"en", {{"a", "A"}}}};
    const LabelSection second{{"zh", {{"z", "Z"}}}, {"ko", {{"c", "3"}, {"a", "x"}, {"a", "y"}}}};
    const LabelTable table = mergeAll({first, second});
    EXPECT_EQ(table.languages(), (QStringList{"ko", "en", "zh"}));
    EXPECT_EQ(table.language("ko")->keys(), (QStringList{"a", "b", "c"}));
    EXPECT_EQ(*table.language("ko")->find("a"), "y");
    EXPECT_EQ(table.language("fr"), nullptr);

    const SectionLanguage parsed = parseSectionFile("xx", "k1\tline\\none\\ttab \\\\ end \nk2\t\n k3\t lead\nno tab\n");
    const auto& entries = parsed.entries;
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].second, "line\none\ttab \\ end ");
    EXPECT_EQ(entries[1].second, "");
    EXPECT_EQ(entries[2], (std::pair<QString, QString>{" k3", " lead"}));
}

TEST_F(LookupTest, LabelsAcrossLanguagesAndQuarantinedBodies) {
    platform("ko");
    const QStringList copies = textsInEveryLanguage("photo_crop");
    EXPECT_TRUE(copies.contains("자르기"));
    EXPECT_TRUE(copies.contains("Crop"));
    EXPECT_FALSE(copies.contains(""));
    EXPECT_TRUE(textsInEveryLanguage("hour_suffix").contains("시"));
    EXPECT_FALSE(textsInEveryLanguage("hour_suffix").contains(""));  // the empty English text

    EXPECT_EQ(quarantinedBodyText("plain text"), "plain text");
    EXPECT_EQ(quarantinedBodyText("@moderation.filtered"), "부적절한 표현이 감지되었습니다.");
    // A body may name only a moderation text; other keys stay the user's words.
    EXPECT_EQ(quarantinedBodyText("@cancel"), "@cancel");
    EXPECT_EQ(quarantinedBodyText("@moderation.unknown_key"), "@moderation.unknown_key");
}

TEST_F(LookupTest, TextsThatCallersJoinOrCompare) {
    // Pairs that must read the same, and fragments whose blanks callers rely on.
    for (const QString& code : interfaceLanguages()) {
        EXPECT_EQ(getLocalizedLabel("box_deadline_elapsed_desc", code),
                  getLocalizedLabel("box_deadline_action_blocked", code))
            << code;
    }
    struct Case {
        const char* language;
        const char* key;
        QString text;
    };
    const QList<Case> cases{
        {"en", "share_sent_to_n_rooms", " rooms — sent."},
        {"ko", "share_sent_to_n_rooms", "개 방으로 보냈어요."},
        {"vi", "minutes_ago_suffix", " phút trước"},
        {"en", "self_prefix", "(Me) "},
        {"ja", "leave_group_confirm", "から退出しますか?"},
        {"en", "leave_group_members_unit", ""},
        {"en", "board_count_suffix", ""},
        {"ko", "board_delete_input_placeholder", "삭제하겠습니다."},
        {"en", "admin_search_condition", "Conditions: "},
        {"en", "admin_year_start_keep_note", "   (existing rooms kept)\n"},
        {"ko", "aud_reach_explain_sep", "·"},
        {"en", "board_sync_failed_msg", "Sync failed: $e"},
        {"en", "box_date_range_format_days", "${start}–${end} (${count} days)"},
        {"ru", "box_ai_apply_now", "Применить сразу"},
        {"ja", "box_ai_item_count", "Reviewing {count} input fields."},
        {"uz", "rsv_menu_title", "Xona tekshiruvi"},
        {"mn", "rsv_menu_title", "Өрөө шалгах"},
        {"km", "schedule_current_room", "បន្ទប់នេះ"},
        {"ru", "schedule_current_room", "Этот чат"},
        {"ko", "interest_group_registered", "관심그룹 등록"},
        {"en", "update_failed", "Update failed"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(getLocalizedLabel(QString::fromLatin1(c.key), QString::fromLatin1(c.language)), c.text)
            << c.language << " " << c.key;
    }
    setCachedLocale(LocaleValue{"ko", ""});
    EXPECT_EQ(getLocalizedLabelWithParams("box_deadline_in_days", {{"days", "3"}}), "3일 남음");
    EXPECT_EQ(getLocalizedLabelWithParams("media_room_title", {{"room", "1-2"}}), "1-2 · 미디어");
}
