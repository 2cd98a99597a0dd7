// Text bubbles with the translation service behind them: when a bubble is
// translatable, its control, and what a tap on the control shows.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_translations.h"
#include "services/chat_message/chat_translation_service.h"
#include "support/task_runner.h"

using namespace bubbles;

namespace {

struct TranslationsTest : ::testing::Test {
    ChatTranslationBubbles& bubbles = ChatTranslationBubbles::instance();
    QStringList fetched;
    std::optional<QString> answer = QStringLiteral("See you tomorrow");

    void SetUp() override {
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
        setBubbleTranslations(&bubbles);
        bubbles.setFetch([this](QString msgcode, QString, std::optional<QString> source,
                                QString target) -> QCoro::Task<std::optional<QString>> {
            fetched << msgcode + QLatin1Char('|') + source.value_or(QStringLiteral("-")) + QLatin1Char('|') + target;
            co_return answer;
        });
    }
    void TearDown() override {
        for (const char* code : {"t1", "t2", "t3"}) {
            ChatTranslationService::instance().showOriginal(QString::fromLatin1(code));
            ChatTranslationService::instance().invalidate(QString::fromLatin1(code));
        }
        bubbles.setFetch({});
        setBubbleTranslations(nullptr);
        korv_localization::applyForcedLanguage(std::nullopt);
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

}  // namespace
