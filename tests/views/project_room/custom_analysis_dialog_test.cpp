// The custom analysis editor: no save before a successful read, limits by
// code point, the write-back of values it does not edit, and a failed save
// that keeps the text and says so.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "project_room_fixture.h"
#include "support/widget_snapshots.h"
#include "views/project_room/custom_analysis_dialog.h"

using project_room_test::ProjectRoomTest;

class CustomAnalysisTest : public ProjectRoomTest {
protected:
    std::unique_ptr<CustomAnalysisDialog> open() {
        auto d = std::make_unique<CustomAnalysisDialog>(QStringLiteral("55"), false);
        EXPECT_TRUE(korvtest::waitUntil([&] { return !d->isLoading(); }));
        return d;
    }
};

TEST_F(CustomAnalysisTest, AFailedReadBlocksSavingUntilAReloadSucceeds) {
    answer(QStringLiteral("GET briefing/config"), korv::Json::object(), 500);
    auto dialog = open();
    EXPECT_TRUE(dialog->loadFailed());
    run(dialog->save());
    EXPECT_EQ(hitCount(QStringLiteral("PUT briefing/config")), 0);

    answer(QStringLiteral("GET briefing/config"), korv::Json{{"customPrompt", "Keep"}, {"shareWithTeachers", true}});
    run(dialog->retry());
    EXPECT_FALSE(dialog->loadFailed());
    EXPECT_EQ(dialog->text(), QStringLiteral("Keep"));
    EXPECT_TRUE(dialog->standardOn());  // absent: on
}

TEST_F(CustomAnalysisTest, LimitsCountCodePointsAsTyped) {
    answer(QStringLiteral("GET briefing/config"), korv::Json{{"customPrompt", ""}});
    auto dialog = open();
    const struct {
        QString text;
        int length;
        bool over;
    } cases[] = {
        {QString(500, QLatin1Char('a')), 500, false},
        {QString(501, QLatin1Char('a')), 501, true},
        {QString(500, QLatin1Char('a')) + QLatin1Char(' '), 501, true},  // white space counts
        {QString::fromUtf8("😀"), 1, false},
        {QString::fromUtf8("❤️"), 2, false},
    };
    for (const auto& c : cases) {
        dialog->setText(c.text);
        EXPECT_EQ(dialog->length(), c.length);
        EXPECT_EQ(dialog->over(), c.over);
        EXPECT_EQ(dialog->saveButton()->isEnabled(), !c.over);
        EXPECT_EQ(dialog->overNotice()->isVisibleTo(dialog.get()), c.over);
    }
    dialog->setText(QString(501, QLatin1Char('a')));
    run(dialog->toggleStandard(false));
    EXPECT_EQ(dialog->limit(), 1000);
    EXPECT_FALSE(dialog->over());

    // Back on with 501: asks first; cancel keeps everything, yes clears the text.
    dialogs->answerConfirms = 1;
    run(dialog->toggleStandard(true));
    EXPECT_FALSE(dialog->standardOn());
    EXPECT_EQ(dialog->length(), 501);
    dialogs->answerConfirms = 0;
    run(dialog->toggleStandard(true));
    EXPECT_TRUE(dialog->standardOn());
    EXPECT_TRUE(dialog->text().isEmpty());
}

TEST_F(CustomAnalysisTest, SaveWritesAllThreeValuesAndAFailureKeepsTheText) {
    answer(QStringLiteral("GET briefing/config"),
           korv::Json{{"customPrompt", "old"}, {"standardOn", false}, {"shareWithTeachers", true}});
    auto dialog = open();
    dialog->setText(QStringLiteral("  역할 분담을 알려 주세요  "));

    answer(QStringLiteral("PUT briefing/config"), korv::Json::object(), 500);
    run(dialog->save());
    EXPECT_TRUE(dialog->outcome().isEmpty());
    EXPECT_FALSE(dialog->isSaving());
    EXPECT_EQ(dialog->text(), QStringLiteral("  역할 분담을 알려 주세요  "));
    EXPECT_FALSE(dialog->standardOn());
    ASSERT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size(), 1u);
    EXPECT_TRUE(dialog->saveButton()->isVisibleTo(dialog.get()));

    answer(QStringLiteral("PUT briefing/config"), korv::Json{{"ok", true}});
    run(dialog->save());
    EXPECT_EQ(dialog->outcome(), QStringLiteral("saved"));
    const auto body = rest.lastCall(QStringLiteral("api/project-room/")).body;
    EXPECT_EQ(body.dump(), R"({"customPrompt":"역할 분담을 알려 주세요","standardOn":false,"shareWithTeachers":true})");
}

TEST_F(CustomAnalysisTest, CopyNeedsSomeText) {
    answer(QStringLiteral("GET briefing/config"), korv::Json{{"customPrompt", "   "}});
    auto dialog = open();
    dialog->copyToClipboard();
    EXPECT_TRUE(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).empty());
    dialog->setText(QStringLiteral("text"));
    dialog->copyToClipboard();
    EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size(), 1u);
}

TEST_F(CustomAnalysisTest, Snapshots) {
    answer(QStringLiteral("GET briefing/config"), korv::Json{{"customPrompt", "모둠별 역할 분담을 알려 주세요"}});
    korvtest::snapshotInBothThemes(QStringLiteral("custom_analysis_dialog"), [&] {
        auto* d = new CustomAnalysisDialog(QStringLiteral("55"), false);
        EXPECT_TRUE(korvtest::waitUntil([&] { return !d->isLoading(); }));
        d->toggleHelp();
        d->resize(560, 720);
        return d;
    });
}
