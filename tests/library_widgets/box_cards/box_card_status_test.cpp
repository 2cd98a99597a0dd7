#include <gtest/gtest.h>

#include "fake_box_card_sink.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/box_cards/box_card_status.h"
#include "support/test_clock.h"

namespace box_card_test {

using namespace std::chrono_literals;
using namespace box_status_resolver;
using K = BoxStatusView::Kind;

QString L(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
constexpr QRgb kWarn = 0xFF990000;

class BoxCardStatusTest : public ::testing::Test {
protected:
    void SetUp() override { signInAs(QStringLiteral("me")); }
    void TearDown() override { KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User()); }
    korvtest::TestClock clock;
    FakeBoxCardSink sink;
};

TEST_F(BoxCardStatusTest, SentListShowsGaugeLabelsAndCompletion) {
    struct Case {
        const char* name;
        QStringList receivers;
        QList<BoxResponseFacts> responses;
        bool contents;
        K kind;
        QString text;
        QRgb color;
    };
    const QList<Case> cases = {
        {"two receivers, one done: gauge", {"a", "b"}, {response("a", "DONE"), response("b", "READ")}, true, K::gauge, {}, 0},
        {"one receiver: label", {"a"}, {response("a", "READ")}, true, K::text, L("box_in_progress"), kStatusBlack},
        {"no content items: label", {"a", "b"}, {response("a", "READ")}, false, K::text, "1/2 " + L("read"), kStatusBlack},
        {"three done", {"a", "b", "c"}, {response("a", "DONE"), response("b", "DONE"), response("c", "DONE")}, true, K::text,
         "3" + L("count_unit") + "\n" + L("response_complete"), kStatusBlack},
        {"one done", {"a"}, {response("a", "DONE")}, true, K::text, L("response_complete"), kStatusBlack},
        {"responses not fetched yet", {"a", "b"}, {}, true, K::text, "...", kStatusBlack},
    };
    for (const Case& c : cases) {
        BoxFacts box = messageBox("me");
        box.receiverUserCodes = c.receivers;
        box.responseList = c.responses;
        if (!c.contents) box.contents = korv::Json::array();
        SentBoxStatus status;
        status.initApproval(box);
        const BoxStatusView v = status.buildStatus(box, BoxCardMode::list, kWarn);
        EXPECT_EQ(v.kind, c.kind) << c.name;
        if (c.kind == K::gauge) {
            EXPECT_EQ(v.gaugeTotal, 2) << c.name;
            EXPECT_EQ(v.gaugeDone, 1) << c.name;
            EXPECT_EQ(v.gaugeUnread, 0) << c.name;
            continue;
        }
        EXPECT_EQ(v.text, c.text) << c.name;
        EXPECT_EQ(v.color, c.color) << c.name;
    }
}

TEST_F(BoxCardStatusTest, SentDeadlineLocksAndSharedDocuments) {
    BoxFacts late = messageBox("me");
    late.receiverUserCodes = {"a", "b"};
    late.responseList = {response("a", "DONE"), response("b", "READ")};
    late.scheduledclosedate = clock.now() - 1min;
    SentBoxStatus s1;
    const BoxStatusView v1 = s1.buildStatus(late, BoxCardMode::list, kWarn);
    EXPECT_EQ(v1.text, L("box_deadline_elapsed_title"));
    EXPECT_EQ(v1.color, kWarn);

    BoxFacts locked = messageBox("me");
    locked.status = QStringLiteral("LOCKED");
    locked.scheduledclosedate = clock.now() + 1h;
    locked.responseList = {response("a", "READ")};
    SentBoxStatus s2;
    EXPECT_EQ(s2.buildStatus(locked, BoxCardMode::list, kWarn).text, L("locked"));
    EXPECT_EQ(s2.statusColor, kStatusRed);
    EXPECT_EQ(s2.buildStatus(locked, BoxCardMode::chat, kWarn).kind, K::pill);

    BoxFacts sharedDoc = messageBox("me", QStringLiteral("FORM_BOXMESSAGE"));
    sharedDoc.receiverUserCodes = {"a"};
    sharedDoc.responseList = {response("a", "DONE")};
    SentBoxStatus s3;
    s3.initApproval(sharedDoc);
    const BoxStatusView v3 = s3.buildStatus(sharedDoc, BoxCardMode::list, kWarn);
    EXPECT_EQ(v3.text, L("document_reviewed"));
    EXPECT_EQ(v3.color, kStatusRed);

    BoxFacts received = messageBox("other", QStringLiteral("FORM_BOXMESSAGE"));
    received.responseList = {response("me", "READ")};
    SentBoxStatus s4;
    s4.initApproval(received);
    EXPECT_EQ(s4.buildStatus(received, BoxCardMode::list, kWarn).color, kStatusBlue);
}

TEST_F(BoxCardStatusTest, SentChatPillsAndOneFetchPerBox) {
    BoxFacts mine = messageBox("me");
    mine.receiverUserCodes = {"a", "b", "c", "d", "e"};
    mine.responseList = {response("a", "DONE"), response("b", "DONE"), response("c", "READ")};
    SentBoxStatus s;
    const BoxStatusView pill = s.buildStatus(mine, BoxCardMode::chat, kWarn);
    EXPECT_EQ(pill.kind, K::pill);
    EXPECT_EQ(pill.text, "2/5 " + L("response"));

    BoxFacts notForMe = messageBox("other");
    notForMe.receiverUserCodes = {"x"};
    EXPECT_EQ(SentBoxStatus().buildStatus(notForMe, BoxCardMode::chat, kWarn).kind, K::none);

    BoxFacts empty = messageBox("me");
    EXPECT_TRUE(s.takeFetchTurn(empty));
    EXPECT_FALSE(s.takeFetchTurn(empty));
    BoxFacts other = empty;
    other.boxcode = QStringLiteral("b2");
    EXPECT_TRUE(s.takeFetchTurn(other));
    EXPECT_TRUE(s.takeFetchTurn(empty));
}

TEST_F(BoxCardStatusTest, ApprovalLabelsFollowTheUsersPartInTheApproval) {
    // The current approver of a form box sees the request with the step reached.
    BoxFacts form = approvalBox("owner", "me");
    form.responseList = {response("me", "UNREAD", "r1"), response("me", "DONE", "r2"), response("x", "UNREAD", "r3")};
    SentBoxStatus s;
    s.initApproval(form);
    EXPECT_TRUE(s.isMyApprovalTurn);
    EXPECT_EQ(s.nextApproverCode, QStringLiteral("a3"));
    BoxStatusView v = s.buildStatus(form, BoxCardMode::list, kWarn);
    EXPECT_EQ(v.text, "1/3\n" + L("approval_request"));
    EXPECT_EQ(v.color, kStatusRed);
    EXPECT_EQ(s.buildStatus(form, BoxCardMode::chat, kWarn).text, "1/3\n" + L("approval_request_line"));

    // Drawing and creating the card changed nothing; opening marks only the user's unread answers.
    EXPECT_TRUE(sink.changes.isEmpty());
    const QList<BoxResponseFacts> toMark = s.responsesToMarkRead(form);
    ASSERT_EQ(toMark.size(), 1);
    EXPECT_EQ(toMark.first().rescode, QStringLiteral("r1"));

    // On a plain message box the same user only sees the approval in progress.
    BoxFacts message = approvalBox("owner", "me");
    message.type = QStringLiteral("BOXMESSAGE");
    SentBoxStatus m;
    m.initApproval(message);
    EXPECT_EQ(m.buildStatus(message, BoxCardMode::list, kWarn).color, kApprovalBlue);

    // Someone with no part in the approval sees "...".
    BoxFacts outsider = approvalBox("owner", "someone");
    outsider.approvalInfo->isapprovaltarget = false;
    SentBoxStatus o;
    o.initApproval(outsider);
    EXPECT_EQ(o.buildStatus(outsider, BoxCardMode::list, kWarn).text, QStringLiteral("..."));

    // Approved: red "complete" for the owner, blue "done" for an approver.
    for (const char* owner : {"me", "owner"}) {
        BoxFacts approved = approvalBox(QString::fromLatin1(owner), "a3");
        approved.approvalInfo->approval_status = QStringLiteral("APPROVED");
        SentBoxStatus a;
        a.initApproval(approved);
        const BoxStatusView av = a.buildStatus(approved, BoxCardMode::list, kWarn);
        const bool isOwner = QString::fromLatin1(owner) == QStringLiteral("me");
        EXPECT_EQ(av.text, isOwner ? L("approval_complete") : L("approval_done")) << owner;
        EXPECT_EQ(av.color, isOwner ? kStatusRed : kApprovalBlue) << owner;
    }
}

TEST_F(BoxCardStatusTest, ReceivedStatusTable) {
    BoxFacts readBox = messageBox("owner");
    readBox.scheduledclosedate = clock.now() + 1h;
    BoxFacts elapsed = readBox;
    elapsed.scheduledclosedate = clock.now() - 1min;
    BoxFacts locked = readBox;
    locked.status = QStringLiteral("LOCKED");
    BoxFacts informational = readBox;
    informational.contents = korv::Json::array({korv::Json{{"type", "text"}}});
    BoxFacts review = messageBox("owner", QStringLiteral("FORM_BOXMESSAGE"));
    BoxFacts approved = approvalBox("owner", "a3");
    approved.approvalInfo->approval_status = QStringLiteral("APPROVED");
    BoxFacts ownApproved = approvalBox("me", "a3");
    ownApproved.approvalInfo->approval_status = QStringLiteral("APPROVED");
    BoxFacts rejected = approvalBox("owner", "a3");
    rejected.approvalInfo->approval_status = QStringLiteral("REJECTED");

    struct Case {
        const char* name;
        BoxFacts box;
        QList<BoxResponseFacts> mine;
        bool chat;
        QString text;
        QRgb color;
    };
    const QList<Case> cases = {
        {"read with fillable items", readBox, {response("me", "READ")}, false, L("response_request"), kStatusRed},
        {"deadline passed", elapsed, {response("me", "READ")}, false, L("box_deadline_elapsed_title"), kWarn},
        {"lock shown: own status only", locked, {response("me", "READ")}, false, L("read"), kStatusBlack},
        {"done and working", readBox, {response("me", "DONE"), response("me", "WORKING")}, false, L("writing"), kStatusGreen},
        {"done and working in chat", readBox, {response("me", "DONE"), response("me", "WORKING")}, true, L("writing") + "\n1/2",
         kStatusGreen},
        {"cancelled folds as read", readBox, {response("me", "CANCELLED")}, false, L("response_request"), kStatusRed},
        {"informational", informational, {response("me", "READ")}, false, L("read"), kStatusBlack},
        {"shared document read", review, {response("me", "WORKING")}, false, L("document_reviewed"), kStatusBlue},
        {"shared document unread", review, {response("me", "UNREAD")}, false, L("unread"), kStatusRed},
        {"approved for a receiver", approved, {response("me", "DONE")}, false, L("approval_done"), kApprovalBlue},
        {"approved for the owner", ownApproved, {response("me", "DONE")}, false, L("approval_complete"), kStatusRed},
        {"rejected", rejected, {response("me", "DONE")}, false, L("rejected"), kStatusBlack},
    };
    for (Case c : cases) {
        ReceivedBoxStatus s;
        s.init(c.box, c.chat);
        const QString s0 = c.mine.first().status;
        const BoxStatusLabel l = s.statusText(c.box, s0, c.mine, c.chat, kWarn);
        EXPECT_EQ(l.labelText, c.text) << c.name;
        EXPECT_EQ(l.labelColor, c.color) << c.name;
    }
}

TEST_F(BoxCardStatusTest, ReceivedApprovalTurnShowsTheStepAndMarksNothingUntilOpened) {
    BoxFacts box = approvalBox("owner", "me");
    box.responseList = {response("me", "UNREAD", "r1")};
    ReceivedBoxStatus s;
    EXPECT_TRUE(s.init(box, false));  // form box with approval: refresh from the server
    EXPECT_EQ(s.statusText(box, "UNREAD", {}, false, kWarn).labelText, "1/3\n" + L("approval_request"));
    EXPECT_TRUE(sink.changes.isEmpty());
    ASSERT_EQ(s.responsesToMarkRead(box).size(), 1);

    BoxFacts first = approvalBox("owner", "me");
    first.approvalSequence = {QStringLiteral("me"), QStringLiteral("a2")};
    first.approvalInfo->approval_order = 0;
    ReceivedBoxStatus chat;
    chat.init(first, true);
    EXPECT_EQ(chat.statusText(first, "UNREAD", {}, true, kWarn).labelText,
              L("approval_pending_line") + "\n" + L("approval_request_line"));
}

TEST_F(BoxCardStatusTest, OwnResponsesComeFromTheGroupThenTheBoxThenThePool) {
    BoxFacts box = messageBox("owner");
    sink.poolResponses = {response("me", "DONE", "pool")};
    EXPECT_EQ(ReceivedBoxStatus::myResponsesForFold(box, {}).first().rescode, QStringLiteral("pool"));
    box.responseList = {response("me", "READ", "box"), response("x", "DONE", "other")};
    EXPECT_EQ(ReceivedBoxStatus::myResponsesForFold(box, {}).first().rescode, QStringLiteral("box"));
    BoxResponseFacts deleted = response("me", "READ", "gone");
    deleted.del_yn = QStringLiteral("Y");
    const auto group = ReceivedBoxStatus::myResponsesForFold(box, {deleted, response("me", "WORKING", "group")});
    ASSERT_EQ(group.size(), 1);
    EXPECT_EQ(group.first().rescode, QStringLiteral("group"));

    EXPECT_EQ(ReceivedBoxStatus::cornerBadgeIcon(box, "READ"), QStringLiteral("reply"));
    EXPECT_FALSE(ReceivedBoxStatus::cornerBadgeIcon(box, "DONE").has_value());
}

}  // namespace box_card_test
