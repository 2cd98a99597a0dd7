#include <gtest/gtest.h>

#include <QColor>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/box_status/box_status_resolver.h"
#include "support/test_clock.h"

namespace box_resolver_test {

using namespace box_status_resolver;
using korv::Json;
using namespace std::chrono_literals;

QString L(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

const QString kMe = QStringLiteral("7");

BoxResponseFacts resp(const QString& user, const QString& status, const QString& rescode = QStringLiteral("r")) {
    BoxResponseFacts r;
    r.usercode = user;
    r.status = status;
    r.rescode = rescode;
    return r;
}

Json fillable() { return Json::array({Json{{"bnecessity", "Y"}, {"type", "text"}}}); }

class BoxStatusResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        User me;
        me.userCode = kMe;
        me.groupCode = QStringLiteral("100");
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    }
    void TearDown() override { KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User()); }

    // A message box of someone else, with fillable items and a deadline an
    // hour away unless told otherwise.
    BoxFacts messageBox(const QList<BoxResponseFacts>& responses = {}) {
        BoxFacts b;
        b.boxcode = QStringLiteral("b1");
        b.usercode = QStringLiteral("owner");
        b.type = QStringLiteral("BOXMESSAGE");
        b.contents = fillable();
        b.scheduledclosedate = clock.now() + 1h;
        b.responseList = responses;
        return b;
    }

    korvtest::TestClock clock;
};

TEST_F(BoxStatusResolverTest, FoldTakesTheLeastAdvancedUnfinishedAnswerOfTheSignedInUser) {
    BoxResponseFacts commented = resp(kMe, "READ");
    commented.tcomment = QStringLiteral("  see me ");
    BoxResponseFacts blankAnswers = resp(kMe, "READ");
    blankAnswers.response = Json::array({Json{{"value", "   "}}, Json{{"value", Json::array()}}, Json{{"other", 1}}});
    BoxResponseFacts zeroAnswer = resp(kMe, "READ");
    zeroAnswer.response = Json::array({Json{{"value", 0}}});
    BoxResponseFacts deleted = resp(kMe, "UNREAD");
    deleted.del_yn = QStringLiteral("Y");

    struct Case {
        const char* name;
        QList<BoxResponseFacts> responses;
        QString folded;
        int done;
        int total;
    };
    const QList<Case> cases = {
        {"done and read", {resp(kMe, "DONE"), resp(kMe, "READ")}, "READ", 1, 2},
        {"all done", {resp(kMe, "DONE"), resp(kMe, "DONE")}, "DONE", 2, 2},
        {"nothing of mine", {resp("other", "WORKING")}, "UNREAD", 0, 0},
        {"teacher comment promotes read", {commented}, "WORKING", 0, 1},
        {"blank answers stay read", {blankAnswers}, "READ", 0, 1},
        {"a zero is an answer", {zeroAnswer}, "WORKING", 0, 1},
        {"reject locked cancelled fold as read",
         {resp(kMe, "REJECT"), resp(kMe, "LOCKED"), resp(kMe, "CANCELLED"), resp(kMe, "DONE")}, "READ", 1, 4},
        {"temporary and deleted are ignored", {resp(kMe, "UNREAD", "temporary_1"), deleted, resp(kMe, "DONE")}, "DONE", 1, 1},
        {"working then unread", {resp(kMe, "WORKING"), resp(kMe, "UNREAD")}, "UNREAD", 0, 2},
        {"unread then working", {resp(kMe, "UNREAD"), resp(kMe, "WORKING")}, "UNREAD", 0, 2},
    };
    for (const Case& c : cases) {
        const MyBoxProgress p = foldMyBoxResponses(c.responses);
        EXPECT_EQ(p.foldedStatus, c.folded) << c.name;
        EXPECT_EQ(p.doneCount, c.done) << c.name;
        EXPECT_EQ(p.totalCount, c.total) << c.name;
    }
}

TEST_F(BoxStatusResolverTest, ProgressCountsReceiversWhoNeverAnsweredAndTheOwnerOnlyWithoutReceivers) {
    BoxFacts box = messageBox({resp("a", "DONE"), resp("b", "READ"), resp("owner", "DONE")});
    box.receiverUserCodes = {"a", "b", "c", "a"};
    const BoxProgress p = BoxProgress::of(box);
    EXPECT_EQ(p.receiverCount, 3);
    EXPECT_EQ(p.readCount, 2);
    EXPECT_EQ(p.unreadCount, 1);
    EXPECT_EQ(p.doneCount, 1);
    ASSERT_TRUE(boxSenderStatus(box, 0xFF123456).has_value());
    EXPECT_EQ(boxSenderStatus(box, 0xFF123456)->labelText, QStringLiteral("1/3 ") + L("response"));
    EXPECT_EQ(boxSenderStatus(box, 0xFF123456)->labelColor, kStatusBlack);

    BoxFacts ownerOnly = messageBox({resp(kMe, "DONE")});
    ownerOnly.usercode = kMe;
    EXPECT_EQ(BoxProgress::of(ownerOnly).receiverCount, 1);

    BoxFacts temporaryOnly = messageBox({resp("a", "DONE", "temporary_x")});
    temporaryOnly.receiverUserCodes = {"a"};
    EXPECT_TRUE(BoxProgress::of(temporaryOnly).hasResponses);
    EXPECT_EQ(BoxProgress::of(temporaryOnly).doneCount, 0);
}

TEST_F(BoxStatusResolverTest, StatusFilterTable) {
    struct Case {
        QStringList statuses;
        const char* filter;
        bool expected;
    };
    const QList<Case> cases = {
        {{}, "UNREAD", true},          {{}, "DONE", false},           {{"DONE", "WORKING"}, "WORKING", true},
        {{"DONE"}, "WORKING", false},  {{"UNREAD", "READ"}, "READ", true}, {{"UNREAD"}, "READ", false},
        {{"REJECT"}, "REJECT", true},  {{"READ"}, "UNREAD", false},   {{"DONE", "DONE"}, "DONE", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(matchesUserStatusFilter(c.statuses, QString::fromLatin1(c.filter)), c.expected)
            << c.statuses.join(',').toStdString() << " / " << c.filter;
    }
}

TEST_F(BoxStatusResolverTest, ReceiverLabelTable) {
    const QRgb warn = 0xFF990000;
    BoxFacts informational = messageBox({resp(kMe, "READ")});
    informational.contents = Json::array({Json{{"type", "text"}}});
    BoxFacts review = messageBox({resp(kMe, "READ")});
    review.type = QStringLiteral("FORM_BOXMESSAGE");
    BoxFacts reviewUnread = review;
    reviewUnread.responseList = {resp(kMe, "UNREAD")};
    BoxFacts elapsed = messageBox({resp(kMe, "UNREAD")});
    elapsed.scheduledclosedate = clock.now() - 1min;
    BoxFacts elapsedClosed = elapsed;
    elapsedClosed.status = QStringLiteral("CLOSED");
    BoxFacts elapsedForm = elapsed;
    elapsedForm.type = QStringLiteral("PRIVATE_FORM");
    BoxFacts elapsedDone = elapsed;
    elapsedDone.responseList = {resp(kMe, "DONE")};
    BoxFacts referencePicture = messageBox({resp(kMe, "READ")});
    referencePicture.contents = Json::array({Json{{"bnecessity", "Y"}, {"type", "image"}, {"acceptsinput", "Y"}}});
    BoxFacts acceptingPicture = referencePicture;
    acceptingPicture.contents[0]["acceptsinput"] = 1;

    struct Case {
        const char* name;
        BoxFacts box;
        bool line;
        QString text;
        QRgb color;
    };
    const QList<Case> cases = {
        {"read with fillable items", messageBox({resp(kMe, "READ")}), false, L("response_request"), kStatusRed},
        {"read without fillable items", informational, false, L("read"), kStatusBlack},
        {"reference picture is not fillable", referencePicture, false, L("read"), kStatusBlack},
        {"picture accepting input is fillable", acceptingPicture, false, L("response_request"), kStatusRed},
        {"line mode progress suffix",
         messageBox({resp(kMe, "DONE"), resp(kMe, "WORKING"), resp(kMe, "WORKING")}), true, L("writing") + "\n1/3", kStatusGreen},
        {"single response has no suffix", messageBox({resp(kMe, "WORKING")}), true, L("writing"), kStatusGreen},
        {"done in line mode", messageBox({resp(kMe, "DONE"), resp(kMe, "DONE")}), true, L("submit_complete_line"), kStatusBlue},
        {"no response is unread", messageBox(), false, L("unread"), kStatusRed},
        {"form review read", review, false, L("document_reviewed"), kStatusBlue},
        {"form review unread", reviewUnread, false, L("unread"), kStatusRed},
        {"deadline passed", elapsed, false, L("box_deadline_elapsed_title"), warn},
        {"deadline passed but closed", elapsedClosed, false, L("unread"), kStatusRed},
        {"form types never elapse", elapsedForm, false, L("unread"), kStatusRed},
        {"done receivers keep their label", elapsedDone, false, L("submit_complete"), kStatusBlue},
    };
    for (const Case& c : cases) {
        const BoxStatusLabel label = boxReceiverStatus(c.box, warn, c.line);
        EXPECT_EQ(label.labelText, c.text) << c.name;
        EXPECT_EQ(label.labelColor, c.color) << c.name;
    }
    // Responses handed in take the place of the box's own list.
    EXPECT_EQ(boxReceiverStatus(messageBox(), warn, false, QList<BoxResponseFacts>{resp(kMe, "DONE")}).labelText,
              L("submit_complete"));
}

TEST_F(BoxStatusResolverTest, SenderLabelNeedsResponsesUnlessTheDeadlineLabelApplies) {
    BoxFacts box = messageBox();
    box.usercode = kMe;
    box.receiverUserCodes = {"a", "b"};
    EXPECT_FALSE(boxSenderStatus(box, 1).has_value());
    box.scheduledclosedate = clock.now() - 1s;
    ASSERT_TRUE(boxSenderStatus(box, 0xFF990000).has_value());
    EXPECT_EQ(boxSenderStatus(box, 0xFF990000)->labelColor, 0xFF990000u);

    BoxFacts readOnly = messageBox({resp("a", "READ"), resp("b", "UNREAD")});
    readOnly.contents = Json::array();
    readOnly.receiverUserCodes = {"a", "b"};
    EXPECT_EQ(boxSenderStatus(readOnly, 1)->labelText, QStringLiteral("1/2 ") + L("read"));
    readOnly.responseList = {resp("a", "READ"), resp("b", "DONE")};
    EXPECT_EQ(boxSenderStatus(readOnly, 1)->labelText, L("all_read"));

    BoxFacts complete = messageBox({resp("a", "DONE")});
    complete.receiverUserCodes = {"a"};
    EXPECT_EQ(boxSenderStatus(complete, 1)->labelText, L("response_complete"));
    EXPECT_EQ(boxSenderStatus(complete, 1)->labelColor, kStatusBlue);
}

TEST_F(BoxStatusResolverTest, DeadlineAttentionFollowsOwnerAndReceiverProgress) {
    BoxFacts received = messageBox({resp(kMe, "DONE"), resp(kMe, "READ")});
    EXPECT_TRUE(boxNeedsDeadlineAttention(received));
    EXPECT_FALSE(boxNeedsDeadlineAttention(messageBox()));  // no response record
    EXPECT_FALSE(boxNeedsDeadlineAttention(received, QList<BoxResponseFacts>{resp(kMe, "DONE")}));
    BoxFacts closed = received;
    closed.status = QStringLiteral("CLOSED");
    EXPECT_FALSE(boxNeedsDeadlineAttention(closed));
    BoxFacts approved = received;
    approved.hasApproval = true;
    approved.approvalInfo = BoxApprovalFacts{};
    approved.approvalInfo->approval_status = QStringLiteral("APPROVED");
    EXPECT_FALSE(boxNeedsDeadlineAttention(approved));

    BoxFacts sent = messageBox({resp("a", "DONE")});
    sent.usercode = kMe;
    sent.receiverUserCodes = {"a", "b"};
    EXPECT_TRUE(boxNeedsDeadlineAttention(sent));
    sent.responseList << resp("b", "DONE");
    EXPECT_FALSE(boxNeedsDeadlineAttention(sent));
}

TEST_F(BoxStatusResolverTest, DeadlineColoursFollowTheSchemeAndReachReadableContrast) {
    StatusScheme light;
    light.error = 0xFFB3261E;
    light.errorContainer = 0xFFF9DEDC;
    light.primary = 0xFF90CAF9;  // too light on the card background
    StatusScheme dark = light;
    dark.dark = true;
    EXPECT_EQ(boxDeadlineWarningColor(light), light.error);
    EXPECT_EQ(boxDeadlineWarningColor(dark), *light.errorContainer);
    dark.errorContainer.reset();
    EXPECT_EQ(boxDeadlineWarningColor(dark), light.error);

    EXPECT_EQ(boxDeadlineAttentionColor(light, false, false), light.primary);
    EXPECT_EQ(boxDeadlineAttentionColor(light, false, true), light.error);
    // Already readable: unchanged.
    light.error = 0xFF8C1D18;
    EXPECT_EQ(boxDeadlineAttentionColor(light, true, true), light.error);
    // Too light: darkened until the ratio reaches 4.5, hue and alpha kept.
    const QRgb adjusted = boxDeadlineAttentionColor(light, true, false);
    EXPECT_NE(adjusted, light.primary);
    const double bg = relativeLuminance(kCardInfoBackground);
    const double fg = relativeLuminance(adjusted);
    EXPECT_GE((bg + 0.05) / (fg + 0.05), 4.5);
    EXPECT_EQ(qAlpha(adjusted), 0xFF);
    EXPECT_NEAR(QColor::fromRgba(adjusted).hslHueF(), QColor::fromRgba(light.primary).hslHueF(), 0.01);
}

}  // namespace box_resolver_test
