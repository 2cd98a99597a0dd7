#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>

#include "fake_box_card_sink.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/box_cards/lib_korv_BoxCardWidget.h"
#include "library_widgets/box_cards/lib_korv_BoxRCVCardWidget.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"

namespace box_card_test {

using namespace std::chrono_literals;

class BoxCardWidgetTest : public ::testing::Test {
protected:
    void SetUp() override {
        signInAs(QStringLiteral("me"));
        lib_korv_ui::setKorvPlatform(lib_korv_ui::KorvPlatform::desktopLinux);
    }
    void TearDown() override { KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User()); }

    BoxCardConfig sentConfig(BoxFacts box) {
        BoxCardConfig c;
        c.box = std::move(box);
        c.width = 250;
        c.scale = 1;
        return c;
    }

    korvtest::TestClock clock;
    FakeBoxCardSink sink;
};

TEST_F(BoxCardWidgetTest, TagsFitHalfTheNominalWidth) {
    struct Case {
        QList<double> widths;
        double width;
        int shown;
    };
    const QList<Case> cases = {
        {{60, 60, 60, 60, 60}, 250, 3}, {{60, 60}, 250, 2}, {{60, 60, 60}, 200, 2}, {{150}, 200, 1}, {{}, 200, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(fitKorvTagWidths(c.widths, c.width), c.shown) << c.width;
    const KorvTagRow row = createKorvTagWidges({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"}, 250, 1);
    EXPECT_EQ(row.shown.size() + row.hidden, 10);
    EXPECT_GT(row.hidden, 0);
    EXPECT_EQ(row.shown.first().text, QStringLiteral("#a "));
}

TEST_F(BoxCardWidgetTest, SentCardSizesDatesAndBadges) {
    BoxFacts box = messageBox("me");
    box.scheduledclosedate = clock.now() + 48h;
    box.receiverUserCodes = {"a", "b"};
    box.responseList = {response("me", "DONE", "r1"), response("me", "WORKING", "r2"), response("me", "READ", "temporary_3")};
    BoxCardWidget card(sentConfig(box));
    BoxCardLook look = card.look();
    EXPECT_EQ(look.ownResponses, 2);
    EXPECT_TRUE(look.statusColumn);
    EXPECT_EQ(look.dateLines.size(), 2);
    EXPECT_EQ(look.dateLines[0].second, korv_localization::getLocalizedLabel(QStringLiteral("created_2")));
    EXPECT_GE(card.sizeHint().height(), int(50 + 86 + 110));
    EXPECT_EQ(card.sizeHint().width(), 250 + 5);

    BoxCardConfig sorted = sentConfig(box);
    sorted.sortType = BoxSortType::responseDateDesc;
    BoxCardWidget sortedCard(sorted);
    ASSERT_EQ(sortedCard.look().dateLines.size(), 1);
    EXPECT_EQ(sortedCard.look().dateLines[0].second, korv_localization::getLocalizedLabel(QStringLiteral("edited_2")));

    BoxFacts history = box;
    history.type = QStringLiteral("STUDENT_HISTORY");
    EXPECT_EQ(BoxCardWidget(sentConfig(history)).look().headerIcon, QStringLiteral("history_edu"));

    BoxFacts locked = box;
    locked.status = QStringLiteral("LOCKED");
    EXPECT_EQ(BoxCardWidget(sentConfig(locked)).look().lockIcon, QStringLiteral("lock"));
    BoxFacts quiet = box;
    quiet.notifyOnResponse = false;
    EXPECT_TRUE(BoxCardWidget(sentConfig(quiet)).look().notificationsOff);
    quiet.usercode = QStringLiteral("other");
    EXPECT_FALSE(BoxCardWidget(sentConfig(quiet)).look().notificationsOff);
}

TEST_F(BoxCardWidgetTest, KeptLookFollowsTheDeadlineAndTheConfiguration) {
    BoxFacts box = messageBox("me");
    box.scheduledclosedate = clock.now() + 1h;
    box.receiverUserCodes = {"a", "b", "c"};
    box.responseList = {response("a", "DONE"), response("b", "READ")};
    BoxCardWidget card(sentConfig(box));
    const BoxCardLook before = card.look();
    ASSERT_TRUE(before.deadlineText.has_value());
    EXPECT_EQ(before.status.kind, BoxStatusView::Kind::gauge);
    EXPECT_EQ(card.look().deadlineText, before.deadlineText);

    // The deadline passes while the card is shown: the next paint tells so.
    clock.advance(2h);
    const BoxCardLook after = card.look();
    ASSERT_TRUE(after.deadlineText.has_value());
    EXPECT_TRUE(after.deadlineText->startsWith(korv_localization::getLocalizedLabel(QStringLiteral("box_deadline_title"))));
    EXPECT_EQ(after.status.kind, BoxStatusView::Kind::text);
    EXPECT_EQ(after.status.text, korv_localization::getLocalizedLabel(QStringLiteral("box_deadline_elapsed_title")));

    // A new configuration shows at once; hover and focus are read at paint time.
    BoxCardConfig renamed = sentConfig(box);
    renamed.box.title = QStringLiteral("Renamed");
    renamed.isSelected = true;
    card.setConfig(renamed);
    EXPECT_EQ(card.look().title, QStringLiteral("Renamed"));
    EXPECT_TRUE(card.look().selected);
    card.show();
    card.setFocus();
    ASSERT_TRUE(korvtest::waitUntil([&] { return card.hasFocus(); }));
    EXPECT_TRUE(card.look().focused);
}

TEST_F(BoxCardWidgetTest, MenusOpenThroughTheKitContextMenu) {
    BoxFacts box = messageBox("owner");
    sink.pooledBox = box;
    BoxRCVCardConfig rc;
    rc.userResponse = response("me", "READ");
    rc.hasJumpToOriginalMessage = true;
    BoxRCVCardWidget received(rc);
    received.resize(received.sizeHint());
    received.show();
    QSignalSpy jumped(&received, &BoxRCVCardWidget::jumpRequested);
    received.showContextMenu(received.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(lib_korv_ui::korvContextMenu().isOpen());
    QWidget* popup = lib_korv_ui::korvContextMenu().openPopup();
    ASSERT_NE(popup, nullptr);
    QTest::keyClick(popup, Qt::Key_Return);  // the first row: go to the message
    ASSERT_TRUE(korvtest::waitUntil([&] { return !lib_korv_ui::korvContextMenu().isOpen(); }));
    EXPECT_EQ(jumped.count(), 1);

    // The sent card's rows come from its menu rules; Escape closes without acting.
    BoxCardWidget sent(sentConfig(messageBox("me")));
    sent.resize(sent.sizeHint());
    sent.show();
    sent.showContextMenu(sent.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(korvtest::waitUntil([] { return lib_korv_ui::korvContextMenu().isOpen(); }));
    QTest::keyClick(lib_korv_ui::korvContextMenu().openPopup(), Qt::Key_Escape);
    ASSERT_TRUE(korvtest::waitUntil([] { return !lib_korv_ui::korvContextMenu().isOpen(); }));
    EXPECT_TRUE(sink.changes.isEmpty());
}

TEST_F(BoxCardWidgetTest, ShowingTheApproversCardChangesNothingAndOpeningMarksRead) {
    BoxFacts box = approvalBox("owner", "me");
    box.responseList = {response("me", "UNREAD", "r1"), response("me", "DONE", "r2")};
    BoxCardWidget card(sentConfig(box));
    card.resize(card.sizeHint());
    card.show();
    card.grab();
    card.repaint();
    EXPECT_TRUE(sink.changes.isEmpty());
    QSignalSpy opened(&card, &BoxCardWidget::opened);
    card.setFocus();
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(opened.count(), 1);
    EXPECT_TRUE(korvtest::waitUntil([&] { return !sink.changes.isEmpty(); }));
    EXPECT_EQ(sink.changes, QStringList{"response r1 READ"});

    BoxRCVCardConfig rc;
    rc.userResponse = response("me", "UNREAD", "r1");
    sink.pooledBox = box;
    sink.changes.clear();
    BoxRCVCardWidget received(rc);
    received.resize(received.sizeHint());
    received.show();
    received.grab();
    EXPECT_TRUE(sink.changes.isEmpty());
    QTest::mouseDClick(&received, Qt::LeftButton, {}, received.rect().center());
    EXPECT_TRUE(korvtest::waitUntil([&] { return !sink.changes.isEmpty(); }));
    EXPECT_EQ(sink.changes, QStringList{"response r1 READ"});
}

TEST_F(BoxCardWidgetTest, GesturesFollowThePlatform) {
    BoxCardWidget card(sentConfig(messageBox("me")));
    card.resize(card.sizeHint());
    QSignalSpy tapped(&card, &BoxCardWidget::tapped);
    QSignalSpy opened(&card, &BoxCardWidget::opened);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(tapped.count(), 1);
    EXPECT_EQ(opened.count(), 0);
    QTest::mouseDClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened.count(), 1);

    lib_korv_ui::setKorvPlatform(lib_korv_ui::KorvPlatform::android);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(opened.count(), 2);
    lib_korv_ui::setKorvPlatform(lib_korv_ui::KorvPlatform::desktopLinux);

    BoxRCVCardConfig rc;
    rc.userResponse = response("me", "READ");
    BoxRCVCardWidget empty(rc);  // its box never reached the pool
    EXPECT_EQ(empty.sizeHint(), QSize(0, 0));
    EXPECT_FALSE(empty.look().has_value());
}

TEST_F(BoxCardWidgetTest, Snapshots) {
    BoxFacts sent = messageBox("me");
    sent.title = QStringLiteral("현장체험학습 참가 동의서 (Field trip consent form)");
    sent.tags = {QStringLiteral("trip"), QStringLiteral("grade3"), QStringLiteral("consent"), QStringLiteral("urgent")};
    sent.scheduledclosedate = clock.now() + 30h;
    sent.receiverUserCodes = {"a", "b", "c"};
    sent.responseList = {response("a", "DONE"), response("b", "READ")};
    sent.desc = QStringLiteral("Please return the form by Friday. 금요일까지 제출해 주세요.");
    sent.insertdate = clock.now() - 72h;
    sent.moditydate = clock.now() - 2h;
    const QImage list = korvtest::snapshotInBothThemes(QStringLiteral("box_card_sent_list"), [&] {
        auto* w = new BoxCardWidget(sentConfig(sent));
        w->resize(w->sizeHint());
        return w;
    });
    EXPECT_FALSE(list.isNull());
    korvtest::snapshotInBothThemes(QStringLiteral("box_card_sent_chat"), [&] {
        BoxCardConfig c = sentConfig(sent);
        c.isChatItem = true;
        auto* w = new BoxCardWidget(c);
        w->resize(w->sizeHint());
        return w;
    });
    korvtest::snapshotInBothThemes(QStringLiteral("box_card_sent_review_selected"), [&] {
        BoxCardConfig c = sentConfig(sent);
        c.isReview = true;
        c.isSelected = true;
        auto* w = new BoxCardWidget(c);
        w->resize(w->sizeHint());
        return w;
    });
    BoxFacts received = messageBox("owner");
    received.title = QStringLiteral("Lunch survey");
    received.scheduledclosedate = clock.now() - 1h;
    received.responseList = {response("me", "READ")};
    received.insertdate = clock.now() - 30h;
    received.moditydate = clock.now() - 3h;
    sink.pooledBox = received;
    korvtest::snapshotInBothThemes(QStringLiteral("box_card_received_list"), [&] {
        BoxRCVCardConfig c;
        c.userResponse = response("me", "READ");
        auto* w = new BoxRCVCardWidget(c);
        w->resize(w->sizeHint());
        return w;
    });
    BoxFacts approval = approvalBox("owner", "me");
    approval.title = QStringLiteral("Budget approval");
    approval.insertdate = clock.now() - 50h;
    approval.moditydate = clock.now() - 1h;
    sink.pooledBox = approval;
    korvtest::snapshotInBothThemes(QStringLiteral("box_card_received_chat_approval"), [&] {
        BoxRCVCardConfig c;
        c.userResponse = response("me", "UNREAD");
        c.isChatItem = true;
        auto* w = new BoxRCVCardWidget(c);
        w->resize(w->sizeHint());
        return w;
    });
}

}  // namespace box_card_test
