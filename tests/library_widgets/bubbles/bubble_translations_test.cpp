// Text bubbles with the translation service behind them: when a bubble is
// translatable, its control, and what a tap on the control shows.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_translations.h"
#include "services/chat_message/chat_translation_service.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"
#include "platform/preference_store.h"
#include "services/pii_masking/pii_detector.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

using namespace bubbles;

namespace {

struct TranslationsTest : ::testing::Test {
    korvtest::TempDir prefsDir;  // preferences of this test only (master switch, guide mute)
    ChatTranslationBubbles& bubbles = ChatTranslationBubbles::instance();
    QStringList fetched;
    std::optional<QString> answer = QStringLiteral("See you tomorrow");

    void SetUp() override {
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(
            korv::PreferenceStore::open(prefsDir.file(QStringLiteral("prefs.ini"))));
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        setBubbleTranslations(&bubbles);
        bubbles.setFetch([this](QString msgcode, QString, std::optional<QString> source,
                                QString target) -> QCoro::Task<std::optional<QString>> {
            fetched << msgcode + QLatin1Char('|') + source.value_or(QStringLiteral("-")) + QLatin1Char('|') + target;
            co_return answer;
        });
    }
    void TearDown() override {
        for (const char* code : {"t1", "t2", "t3", "t4", "t5", "t6"}) {
            ChatTranslationService::instance().showOriginal(QString::fromLatin1(code));
            ChatTranslationService::instance().invalidate(QString::fromLatin1(code));
        }
        bubbles.setFetch({});
        setBubbleTranslations(nullptr);
        korv_localization::applyForcedLanguage(std::nullopt);
        KORV_INTERFACE_PROVIDER::instance().setPreferenceStore(nullptr);
    }
    static ChatBubbleData message(const QString& code, int daysOld, bool mine = false) {
        ChatBubbleData d;
        d.msgcode = code;
        d.roomcode = QStringLiteral("40");
        d.text = QStringLiteral("내일 봐요");
        d.isMine = mine;
        d.time = korv::nowMicros() - std::chrono::hours(24 * daysOld);
        return d;
    }
    static bool hasControl(const ChatBubbleData& d) {
        return !TextBubbleKind().metaBadgeExtra(d, BubbleContext{}).size.isEmpty();
    }
};

TEST_F(TranslationsTest, AFreshForeignMessageGetsTheControlAndATapFetchesThenTogglesBack) {
    const ChatBubbleData d = message(QStringLiteral("t1"), 1);
    EXPECT_TRUE(hasControl(d));
    EXPECT_EQ(TextBubbleKind::shownText(d, korv::nowMicros()), d.text);

    korvtest::runTask(bubbles.toggle(d.msgcode, d.text));
    EXPECT_EQ(fetched, QStringList{QStringLiteral("t1|ko|en")});
    EXPECT_EQ(TextBubbleKind::shownText(d, korv::nowMicros()), QStringLiteral("See you tomorrow"));
    korvtest::runTask(bubbles.toggle(d.msgcode, d.text));
    EXPECT_EQ(TextBubbleKind::shownText(d, korv::nowMicros()), d.text);
    // The held translation comes back without another request.
    korvtest::runTask(bubbles.toggle(d.msgcode, d.text));
    EXPECT_EQ(fetched.size(), 1);
    EXPECT_EQ(TextBubbleKind::shownText(d, korv::nowMicros()), QStringLiteral("See you tomorrow"));
}

TEST_F(TranslationsTest, OldMessagesNeedAHeldTranslationAndMineNeverTranslate) {
    const ChatBubbleData old = message(QStringLiteral("t2"), 8);
    EXPECT_FALSE(hasControl(old));
    EXPECT_FALSE(TextBubbleKind::translationGate(old, korv::nowMicros()));
    ChatTranslationService::instance().putTranslation(QStringLiteral("t2"), QStringLiteral("en"), QStringLiteral("Bye"));
    EXPECT_TRUE(TextBubbleKind::translationGate(old, korv::nowMicros()));
    EXPECT_TRUE(hasControl(old));

    ChatBubbleData mine = message(QStringLiteral("t2"), 1, true);
    EXPECT_FALSE(hasControl(mine));
    ChatTranslationService::instance().showTranslation(QStringLiteral("t2"), QStringLiteral("Bye"));
    EXPECT_EQ(TextBubbleKind::shownText(mine, korv::nowMicros()), mine.text);
}

TEST_F(TranslationsTest, AFailedFetchShowsNothingNew) {
    answer.reset();
    const ChatBubbleData d = message(QStringLiteral("t3"), 0);
    korvtest::runTask(bubbles.toggle(d.msgcode, d.text));
    EXPECT_EQ(fetched.size(), 1);
    EXPECT_FALSE(bubbles.isBusy(d.msgcode));
    EXPECT_EQ(TextBubbleKind::shownText(d, korv::nowMicros()), d.text);
}

TEST_F(TranslationsTest, TheMasterSwitchHidesTheControl) {
    const ChatBubbleData d = message(QStringLiteral("t4"), 1);
    korvtest::runTask(setKorvPreferBool(QStringLiteral("chat_auto_translate"), QString(), QString(), false));
    EXPECT_FALSE(hasControl(d));
    korvtest::runTask(setKorvPreferBool(QStringLiteral("chat_auto_translate"), QString(), QString(), true));
    EXPECT_TRUE(hasControl(d));
}

TEST_F(TranslationsTest, AFetchSpinsAndNamesItselfOnlyAfterOnePointFourSecondsAndIgnoresTapsMeanwhile) {
    korvtest::TestClock clock;
    auto pending = korv::Completer<std::optional<QString>>::create();
    bubbles.setFetch([this, pending](QString msgcode, QString, std::optional<QString>, QString) -> QCoro::Task<std::optional<QString>> {
        fetched << msgcode;
        std::optional<QString> got = co_await pending->wait();
        co_return got;
    });
    const ChatBubbleData d = message(QStringLiteral("t5"), 0);
    const double idle = TextBubbleKind().metaBadgeExtra(d, BubbleContext{}).size.width();
    QStringList changed;
    auto watch = QObject::connect(&ChatTranslationService::instance(), &ChatTranslationService::translationChanged,
                                  [&changed](const QString& code) { changed << code; });
    auto tap = korv::startDetached([](ChatTranslationBubbles& b, QString code, QString text) -> QCoro::Task<korv::Unit> {
        co_await b.toggle(code, text);
        co_return korv::Unit();
    }(bubbles, d.msgcode, d.text));
    EXPECT_TRUE(bubbles.isBusy(d.msgcode));
    EXPECT_FALSE(bubbles.isSlow(d.msgcode));
    const double spinning = TextBubbleKind().metaBadgeExtra(d, BubbleContext{}).size.width();
    EXPECT_EQ(spinning, 15);  // the dots alone
    korv::runDetached(bubbles.toggle(d.msgcode, d.text), "test");  // busy: ignored
    EXPECT_EQ(fetched.size(), 1);

    changed.clear();
    clock.advance(std::chrono::milliseconds(1399));
    EXPECT_FALSE(bubbles.isSlow(d.msgcode));
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_TRUE(bubbles.isSlow(d.msgcode));
    EXPECT_TRUE(changed.contains(d.msgcode));  // the row is laid out again for the words
    EXPECT_GT(TextBubbleKind().metaBadgeExtra(d, BubbleContext{}).size.width(), spinning);

    pending->complete(QStringLiteral("See you"));
    EXPECT_TRUE(tap->isCompleted());
    EXPECT_FALSE(bubbles.isBusy(d.msgcode));
    EXPECT_FALSE(bubbles.isSlow(d.msgcode));
    EXPECT_EQ(TextBubbleKind().metaBadgeExtra(d, BubbleContext{}).size.width(), idle);
    QObject::disconnect(watch);
}

TEST_F(TranslationsTest, TheGuideComesBeforeTheFirstServerTranslationOfARoomAndCanBeMutedForTheDay) {
    auto dialogs = korvtest::ScriptedDialogs::install();
    setKorvPreferString(QStringLiteral("trans_guide_mute_date"), QString(), QString(), QString());
    const ChatBubbleData d = message(QStringLiteral("t6"), 0);
    const auto tapIn = [&](const QString& room) {
        return korv::startDetached([](ChatTranslationBubbles& b, QString code, QString text, QString r) -> QCoro::Task<korv::Unit> {
            co_await b.toggle(code, text, r);
            co_return korv::Unit();
        }(bubbles, d.msgcode, d.text, room));
    };
    // Cancelled: nothing is fetched, and the room is not asked again this run.
    auto first = tapIn(QStringLiteral("room-a"));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->request.title, korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_title")));
    EXPECT_EQ(dialogs->shown[0]->request.checkLabel, korv_localization::getLocalizedLabel(QStringLiteral("chat_guide_mute_today")));
    dialogs->shown[0]->press(1);
    EXPECT_TRUE(first->isCompleted());
    EXPECT_TRUE(fetched.isEmpty());
    korvtest::runTask(bubbles.toggle(d.msgcode, d.text, QStringLiteral("room-a")));
    EXPECT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(fetched.size(), 1);
    ChatTranslationService::instance().showOriginal(d.msgcode);
    ChatTranslationService::instance().invalidate(d.msgcode);

    // Another room asks again; "ok" with the box ticked mutes every room today.
    auto second = tapIn(QStringLiteral("room-b"));
    ASSERT_EQ(dialogs->shown.size(), 2u);
    dialogs->shown[1]->checked = true;
    dialogs->shown[1]->press(0);
    EXPECT_TRUE(second->isCompleted());
    EXPECT_EQ(fetched.size(), 2);
    EXPECT_FALSE(ChatTranslationService::instance().shouldShowGuide(QStringLiteral("room-c")));
    setKorvPreferString(QStringLiteral("trans_guide_mute_date"), QString(), QString(), QString());
    EXPECT_TRUE(ChatTranslationService::instance().shouldShowGuide(QStringLiteral("room-c")));
    EXPECT_FALSE(ChatTranslationService::instance().shouldShowGuide(QString()));
    korvtest::ScriptedDialogs::uninstall();
}

TEST_F(TranslationsTest, ALongPressOnAHeldTranslationShowsAndHidesEveryHeldOneOfTheRoomWithoutTheServer) {
    ChatBubbleData a = message(QStringLiteral("t1"), 1), b = message(QStringLiteral("t2"), 1), other = message(QStringLiteral("t3"), 1);
    other.roomcode = QStringLiteral("41");
    for (const ChatBubbleData* d : {&a, &b, &other}) {
        ChatTranslationService::instance().putTranslation(d->msgcode, QStringLiteral("en"), QStringLiteral("Hello ") + d->msgcode);
        TextBubbleKind().metaBadgeExtra(*d, BubbleContext{});  // laid out
    }
    korvtest::runTask(bubbles.longPress(a.msgcode, a.text, a.roomcode));
    EXPECT_EQ(TextBubbleKind::shownText(a, korv::nowMicros()), QStringLiteral("Hello t1"));
    EXPECT_EQ(TextBubbleKind::shownText(b, korv::nowMicros()), QStringLiteral("Hello t2"));
    EXPECT_EQ(TextBubbleKind::shownText(other, korv::nowMicros()), other.text);
    korvtest::runTask(bubbles.longPress(b.msgcode, b.text, b.roomcode));
    EXPECT_EQ(TextBubbleKind::shownText(a, korv::nowMicros()), a.text);
    EXPECT_EQ(TextBubbleKind::shownText(b, korv::nowMicros()), b.text);
    EXPECT_TRUE(fetched.isEmpty());
}

struct ScriptedPii : PiiDetector {
    QList<PiiMatch> matches;
    bool fail = false;
    PiiDetection detectWithScore(const QString&) override {
        if (fail) throw std::runtime_error("detector down");
        PiiDetection d;
        d.matches = matches;
        return d;
    }
};

TEST_F(TranslationsTest, TextsOverTheInAppLimitGoMaskedToAWebTranslatorAfterItsGuide) {
    ScriptedPii pii;
    PiiDetector::setInstance(&pii);
    auto dialogs = korvtest::ScriptedDialogs::install();
    setKorvPreferString(QStringLiteral("trans_ext_guide_mute_date"), QString(), QString(), QString());
    QStringList handed;
    bubbles.setExternalOpen([&handed](QPointer<QWidget>, QString text, QString source, QString target) -> QCoro::Task<void> {
        handed << text + QLatin1Char('|') + source + QLatin1Char('|') + target;
        co_return;
    });
    const QString phone = QStringLiteral("010-1234-5678");
    pii.matches = {{QStringLiteral("PHONE"), phone}, {QStringLiteral("EMAIL"), QStringLiteral("mom@example.com")}};
    const QString head = QStringLiteral("내일 ") + phone + QStringLiteral(" 또는 mom@example.com 으로 연락 주세요 ");
    const QString longText = head + QString(513 - head.size(), QChar(u'가'));  // 513 units
    ASSERT_EQ(longText.size(), 513);

    auto tap = korv::startDetached([](ChatTranslationBubbles& b, QString text) -> QCoro::Task<korv::Unit> {
        co_await b.toggle(QStringLiteral("t4"), text, QStringLiteral("room-x"));
        co_return korv::Unit();
    }(bubbles, longText));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->request.title, korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_external_title")));
    dialogs->shown[0]->press(0);
    EXPECT_TRUE(tap->isCompleted());
    EXPECT_TRUE(fetched.isEmpty());
    ASSERT_EQ(handed.size(), 1);
    const QString sent = handed[0];
    EXPECT_FALSE(sent.contains(phone));
    EXPECT_FALSE(sent.contains(QStringLiteral("mom@example.com")));
    EXPECT_TRUE(sent.contains(korv_localization::getLocalizedLabel(QStringLiteral("pii_label_phone"), QStringLiteral("ko"))));
    EXPECT_TRUE(sent.contains(korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_masked_notice"), QStringLiteral("ko"))));
    EXPECT_TRUE(sent.endsWith(QStringLiteral("|ko|en"))) << sent.right(20).toStdString();

    // 512 units stay in the app (no room: no guide).
    korvtest::runTask(bubbles.toggle(QStringLiteral("t5"), longText.left(512)));
    EXPECT_EQ(fetched.size(), 1);
    EXPECT_EQ(handed.size(), 1);

    // Masking that fails hands nothing out.
    pii.fail = true;
    EXPECT_FALSE(ChatTranslationBubbles::maskForExternal(longText, QStringLiteral("ko")).has_value());
    korvtest::runTask(bubbles.toggle(QStringLiteral("t6"), longText, QStringLiteral("room-x")));
    EXPECT_EQ(handed.size(), 1);
    // Without personal data the text goes unchanged, without the notice.
    pii.fail = false;
    pii.matches.clear();
    EXPECT_EQ(ChatTranslationBubbles::maskForExternal(QStringLiteral("hello"), QStringLiteral("en")), QStringLiteral("hello"));
    // An unknown category gets the neutral word.
    pii.matches = {{QStringLiteral("CREDENTIAL"), QStringLiteral("pw1234")}};
    EXPECT_TRUE(ChatTranslationBubbles::maskForExternal(QStringLiteral("pw1234"), QStringLiteral("en"))
                    ->startsWith(korv_localization::getLocalizedLabel(QStringLiteral("chat_translate_external_masked_token"), QStringLiteral("en"))));

    bubbles.setExternalOpen({});
    korvtest::ScriptedDialogs::uninstall();
    PiiDetector::setInstance(nullptr);
    setKorvPreferString(QStringLiteral("trans_ext_guide_mute_date"), QString(), QString(), QString());
}

}  // namespace
