// Who reacted with what: the sheet's sections from the reaction groups, the
// take-back of the signed-in user's reaction, and the bottom row's source.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/reaction_sheet.h"
#include "support/task_runner.h"

using namespace bubbles;

namespace {

struct FakeReactions : BubbleReactionSource {
    QList<EmotionGroup> groups;
    QStringList calls;
    bool fail = false;
    QList<EmotionGroup> summaryFor(const QString&, const QString&) const override { return groups; }
    QCoro::Task<void> setEmotionAsList(QString method, QString user, QString msg, QString json, QString room,
                                       QString del, QString code) override {
        calls << QStringList{method, user, msg, json, room, del, code}.join(QLatin1Char('|'));
        if (fail) throw std::runtime_error("server refused");
        co_return;
    }
};

EmotionGroup group(const QString& expression, QStringList users, QStringList codes) {
    EmotionGroup g;
    g.expression = expression;
    g.usercodes = std::move(users);
    g.emotioncodes = std::move(codes);
    return g;
}

struct Signals {
    QList<QPair<std::string, QString>> sent;
    ReactionSheetContext context(FakeReactions* source) {
        ReactionSheetContext c;
        c.roomcode = QStringLiteral("40");
        c.msgcode = QStringLiteral("501");
        c.groupCode = QStringLiteral("g7");
        c.myUsercode = QStringLiteral("u1");
        c.source = source;
        c.sendSignal = [this](const korv::Json& payload, const QString& room) { sent << qMakePair(payload.dump(), room); };
        return c;
    }
};

TEST(ReactionSheet, SectionsCountMoreThanThreeUsersAndMarkOnlyMyRow) {
    const QList<EmotionGroup> groups{
        group(QStringLiteral("👍"), {"u1", "u2", "u3", "u4"}, {"e1", "e2", "e3", "e4"}),
        group(QStringLiteral("✅"), {"u2", "u3", "u5"}, {"e5", "e6", "e7"}),
        group(QStringLiteral("😢"), {}, {}),  // every record withdrawn
    };
    const QList<ReactionSheetSection> sections = reactionSheetSections(groups, QStringLiteral("g7"), QStringLiteral("u1"));
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].countLabel,
              korv_localization::getLocalizedLabelWithParams(QStringLiteral("person_count"), {{QStringLiteral("count"), QStringLiteral("4")}}));
    EXPECT_TRUE(sections[1].countLabel.isEmpty());
    EXPECT_EQ(sections[0].rows.size(), 4);
    EXPECT_TRUE(sections[0].rows[0].mine);
    for (int i = 1; i < 4; ++i) EXPECT_FALSE(sections[0].rows[i].mine);
    // Users the pool does not know are drawn from its placeholder record.
    EXPECT_FALSE(sections[1].rows[2].name.isEmpty());

    FakeReactions source;
    Signals recorder;
    BubbleReactionSheetPanel panel(recorder.context(&source), sections);
    const auto buttons = panel.findChildren<QPushButton*>(QStringLiteral("reaction_cancel"));
    ASSERT_EQ(buttons.size(), 1);
    bool finished = false;
    QObject::connect(&panel, &BubbleReactionSheetPanel::finished, [&finished] { finished = true; });
    buttons[0]->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return finished; }));
    EXPECT_EQ(source.calls, QStringList{QStringLiteral("modify|u1|501|[{\"expression\":\"👍\"}]|40|Y|e1")});
}

TEST(ReactionSheet, TakeBackSendsTheSignalOnlyAfterTheChangeAndTheEmptyCodeForAShortList) {
    FakeReactions source;
    Signals recorder;
    const QList<ReactionSheetSection> sections = reactionSheetSections(
        {group(QStringLiteral("❤️"), {"u2", "u1"}, {"e9"})}, QStringLiteral("g7"), QStringLiteral("u1"));
    const ReactionSheetRow mine = sections[0].rows[1];
    EXPECT_TRUE(mine.emotioncode.isEmpty());
    korvtest::runTask(takeBackReaction(recorder.context(&source), sections[0], mine));
    ASSERT_EQ(source.calls.size(), 1);
    EXPECT_TRUE(source.calls[0].endsWith(QStringLiteral("|Y|")));
    ASSERT_EQ(recorder.sent.size(), 1);
    EXPECT_EQ(recorder.sent[0].first, R"({"method":"EMOTION","groupcode":"g7","roomcode":"40","usercode":"u1"})");
    EXPECT_EQ(recorder.sent[0].second, QStringLiteral("40"));

    source.fail = true;
    EXPECT_THROW(korvtest::runTask(takeBackReaction(recorder.context(&source), sections[0], mine)), std::runtime_error);
    EXPECT_EQ(recorder.sent.size(), 1);
}

TEST(ReactionSheet, TheBottomRowCountsOnlyGroupsWithUsers) {
    FakeReactions source;
    source.groups = {group(QStringLiteral("👍"), {"u1", "u2"}, {"e1", "e2"}), group(QStringLiteral("😆"), {}, {})};
    ProviderBottomSource bottom;
    EXPECT_TRUE(bottom.reactions(QStringLiteral("40"), QStringLiteral("501")).isEmpty());  // no provider yet
    setBubbleReactionSource(&source);
    const QList<BubbleReaction> reactions = bottom.reactions(QStringLiteral("40"), QStringLiteral("501"));
    setBubbleReactionSource(nullptr);
    ASSERT_EQ(reactions.size(), 1);
    EXPECT_EQ(reactions[0].emoji, QStringLiteral("👍"));
    EXPECT_EQ(reactions[0].count, 2);
}

}  // namespace
