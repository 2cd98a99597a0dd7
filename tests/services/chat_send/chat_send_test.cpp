#include <gtest/gtest.h>

#include "lib_data/chat_outbox/chat_outbox.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "send_fixture.h"
#include "services/chat_send/chat_message_send.h"
#include "services/chat_send/chat_record_post.h"
#include "services/chat_send/outgoing_message_builder.h"
#include "services/chat_send/send_result.h"

namespace {

using chatsendtest::SendTest;
using korv::Json;
using korvtest::run;

SendMessageOptions typed(const QString& t) {
    SendMessageOptions o;
    o.message = t;
    return o;
}

TEST_F(SendTest, ATextLandsOnceUnderTheServersCodeAndSettlesTheOutbox) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    const SendResult r = run(apiQaivSendMessage(nullptr, me(), room, typed(QStringLiteral("  hello  "))));
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 1);
    const korvtest::RestCall post = routes.lastCall(QStringLiteral("setchatonly"));
    EXPECT_EQ(post.text("message"), QStringLiteral("hello"));
    EXPECT_TRUE(isValidClientMsgId(post.text("client_msg_id")));
    const ChatMessagePtr pooled = pool().find(*r.msgcode);
    ASSERT_TRUE(pooled);
    EXPECT_FALSE(pooled->isFailed);
    EXPECT_EQ(pooled->optimisticTempCode.value_or(QString()), post.text("tempcode"));
    EXPECT_TRUE(unsent().isEmpty());
}

TEST_F(SendTest, TheGroupAccountSendsOnlyWhenItsCallerSaysSoAndIsNeverSuccessWithoutAnAnswer) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"), {"1", "7", "8"});
    User account = me();
    account.userCode = QStringLiteral("1");

    const SendResult refused = run(apiQaivSendMessage(nullptr, account, room, typed(QStringLiteral("notice"))));
    EXPECT_EQ(refused.status, SendStatus::aborted);
    EXPECT_EQ(refused.reason, QStringLiteral("not_authorized"));
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);

    // The token here is user 7's: the server refuses the post, and that is a failure.
    SendMessageOptions asAccount = typed(QStringLiteral("notice"));
    asAccount.asGroupAccount = true;
    const SendResult posted = run(apiQaivSendMessage(nullptr, account, room, asAccount));
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 1);
    EXPECT_EQ(posted.status, SendStatus::failure);
    EXPECT_EQ(posted.reason, QStringLiteral("send_failed"));
}

TEST_F(SendTest, TheGatesStopBeforeAnythingIsPosted) {
    KorvChatDataPtr notMine = groupRoom(QStringLiteral("5"), {"8", "9"});
    KorvChatDataPtr local = groupRoom(QStringLiteral("0"));
    struct Case {
        KorvChatDataPtr room;
        SendMessageOptions options;
        SendStatus status;
        QString reason;
    };
    SendMessageOptions empty = typed(QStringLiteral("   "));
    const QList<Case> cases{
        {notMine, empty, SendStatus::failure, QStringLiteral("not_member")},
        {groupRoom(QStringLiteral("6")), empty, SendStatus::aborted, QStringLiteral("empty_message")},
        {local, typed(QStringLiteral("hi")), SendStatus::aborted, QStringLiteral("invalid_room_code")},
    };
    for (const Case& c : cases) {
        const SendResult r = run(apiQaivSendMessage(nullptr, me(), c.room, c.options));
        EXPECT_EQ(r.status, c.status) << c.reason.toStdString();
        EXPECT_EQ(r.reason, c.reason);
    }
    EXPECT_EQ(ui.kicked, 1);
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);
}

TEST_F(SendTest, StoredMentionsTravelWithTheMessage) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    provider().roomStructure();  // the room's members come from the held room
    auto message = std::make_shared<ChatMessage>(std::nullopt, QStringLiteral("@8 look"),
                                                 mintTemporaryMessageCode(), QString(), QStringLiteral("Me"),
                                                 QStringLiteral("5"), QString(), QStringLiteral("7"));
    message->mentions = {8, 7, 42};
    const Json answer = run(apiChatMessage_Record(nullptr, me(), room, message));
    ASSERT_EQ(routes.count(QStringLiteral("setchatonly")), 1);
    // Members other than the sender stay; the stranger goes.
    EXPECT_EQ(routes.lastCall(QStringLiteral("setchatonly")).text("mentions"), QStringLiteral("8"));
    EXPECT_FALSE(answer["result"].empty());
}

TEST_F(SendTest, AnImageWithoutExtensionIsTypedByItsContent) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    const QString path = writePng(QStringLiteral("camera_shot"));
    const Json record{{"file", path.toStdString()},
                      {"infomation", Json{{"content_type", "IMAGE"}, {"filename", "camera_shot"}, {"filesize", 100}}}};
    SendMessageOptions o;
    o.attachmentImageFiles = QList<Json>{record};
    const SendResult r = run(apiQaivSendMessage(nullptr, me(), room, o));
    ASSERT_TRUE(r.isSuccess()) << r.toString().toStdString();
    EXPECT_EQ(server.requestsTo(QStringLiteral("/upload_multiple_content")).size(), 1);
    const Json images = Json::parse(routes.lastCall(QStringLiteral("setchatonly")).text("attachedimages").toStdString());
    ASSERT_EQ(images.size(), 1u);
    const ChatMessagePtr sent = pool().find(*r.msgcode);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->message(), korv_localization::getLocalizedLabel(QStringLiteral("photo")));
    EXPECT_EQ(sent->msgAttachmentImages.first()["infomation"]["extension"], "png");
}

TEST_F(SendTest, AFailedSendResentUnderItsTemporaryCodeIsStoredOnce) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    routes.enqueue(QStringLiteral("setchatonly"), korvtest::Response::json(Json::object(), 500));
    const SendResult first = run(apiQaivSendMessage(nullptr, me(), room, typed(QStringLiteral("again"))));
    ASSERT_EQ(first.reason, QStringLiteral("send_failed"));
    const QList<ChatOutboxEntry> waiting = unsent();
    ASSERT_EQ(waiting.size(), 1);

    SendMessageOptions resend = typed(QStringLiteral("again"));
    resend.resendTempCode = waiting.first().tempcode;
    const SendResult second = run(apiQaivSendMessage(nullptr, me(), room, resend));
    EXPECT_TRUE(second.isSuccess());
    const QList<korvtest::RestCall> posts = routes.calls(QStringLiteral("setchatonly"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].text("client_msg_id"), posts[1].text("client_msg_id"));
    EXPECT_EQ(posts[0].text("tempcode"), posts[1].text("tempcode"));
    EXPECT_TRUE(unsent().isEmpty());
}

TEST_F(SendTest, TheSocketsEchoBeforeTheAnswerLeavesOneMessage) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    routes.setAnswer(QStringLiteral("setchatonly"), [](const korvtest::RestCall& c) {
        return korvtest::Response::json(Json::array({Json{{"tempcode", c.text("tempcode").toStdString()},
                                                          {"code", "777"},
                                                          {"utctime", "2026-01-02 03:04:05.000Z"}}}));
    });
    // The echo pooled the server's copy while the post was on its way.
    pool().append(msg(777, QStringLiteral("5"), QStringLiteral("7"), QStringLiteral("echo")));
    const SendResult r = run(apiQaivSendMessage(nullptr, me(), room, typed(QStringLiteral("echo"))));
    ASSERT_TRUE(r.isSuccess());
    int copies = 0;
    for (const ChatMessagePtr& m : pool().list()) copies += m->roomcode == QLatin1String("5") ? 1 : 0;
    EXPECT_EQ(copies, 1);
    EXPECT_EQ(pool().find(QStringLiteral("777"))->message(), QStringLiteral("echo"));
}

TEST_F(SendTest, RefusalsFailTheSendAndTheOutboxEntryForGood) {
    for (const char* refusal : {"NOTICE_ONLY", "KICKED_USER_BLOCKED"}) {
        KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
        routes.enqueue(QStringLiteral("setchatonly"), korvtest::Response::json(Json{{"error", refusal}}, 403));
        const SendResult r = run(apiQaivSendMessage(nullptr, me(), room, typed(QStringLiteral("hi"))));
        EXPECT_EQ(r.reason, QStringLiteral("send_failed")) << refusal;
        bool found = false;
        for (const ChatOutboxEntry& e : unsent()) {
            if (e.last_error == QString::fromLatin1(refusal)) {
                found = true;
                EXPECT_EQ(e.state, ChatOutboxState::failed);
            }
        }
        EXPECT_TRUE(found) << refusal;
    }
    EXPECT_EQ(ui.kicked, 1);
}

TEST_F(SendTest, TwoMessagesBuiltInOneMillisecondGetTwoCodes) {
    // The test clock stands still: both codes come from the same millisecond.
    const QString a = mintTemporaryMessageCode();
    const QString b = mintTemporaryMessageCode();
    EXPECT_NE(a, b);
    EXPECT_TRUE(a.startsWith(QStringLiteral("temporary_code_")));
}

TEST_F(SendTest, AttachmentListsAndTheirLabels) {
    const QList<Json> content{Json{{"file", "/x/a.pdf"}, {"infomation", Json{{"filename", " report.pdf "}}}}};
    const OutgoingAttachments asImages = _resolveOutgoingAttachments(content, QList<Json>{}, QStringLiteral("IMAGE"));
    EXPECT_EQ(asImages.images, content);
    const OutgoingAttachments docs = _resolveOutgoingAttachments(content, std::nullopt, QStringLiteral("DOCUMENT"));
    EXPECT_FALSE(docs.images);
    EXPECT_EQ(docs.documents, content);
    const QString document = korv_localization::getLocalizedLabel(QStringLiteral("document"));
    EXPECT_EQ(attachmentLabelFor(QStringLiteral("DOCUMENT"), content), document + QStringLiteral(": report.pdf"));
    EXPECT_EQ(attachmentLabelFor(QStringLiteral("DOCUMENT"), {Json{{"file", "/x/b"}}}), document);
}

TEST_F(SendTest, OnlyAValidClientMessageIdIsAttached) {
    for (const QString& id : {QStringLiteral("bad id!"), QStringLiteral("ok-id_1.2")}) {
        korv::rest::FormFields fields{{QStringLiteral("usercode"), QStringLiteral("7")},
                                      {QStringLiteral("roomcode"), QStringLiteral("5")},
                                      {QStringLiteral("client_msg_id"), id}};
        run(HttpChatHelper().setChatOnly(fields));
        const bool attached = routes.lastCall(QStringLiteral("setchatonly")).request.body.contains("client_msg_id");
        EXPECT_EQ(attached, isValidClientMsgId(id)) << id.toStdString();
    }
}

TEST_F(SendTest, SummariesOfAShare) {
    const auto ok = SendResult::success(QStringLiteral("1"), QStringLiteral("5"));
    const auto failed = SendResult::failure(QStringLiteral("x"), QStringLiteral("5"));
    const auto aborted = SendResult::aborted(QStringLiteral("y"), QStringLiteral("5"));
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    struct Case {
        QList<SendResult> results;
        QString summary;
    };
    const QList<Case> cases{{{}, QStringLiteral("Sent (0)")},
                            {{ok, ok, aborted}, QStringLiteral("2 succeeded · 1 aborted")},
                            {{aborted}, QStringLiteral("1 aborted")},
                            {{ok, failed}, QStringLiteral("1 succeeded · 1 failed")}};
    for (const Case& c : cases) EXPECT_EQ(ShareReport(c.results).summary(), c.summary);
    EXPECT_EQ(ok.toString(), QStringLiteral("SendResult(SendStatus.success, room=5, msg=1, reason=null)"));
    korv_localization::applyForcedLanguage(std::nullopt);
}

}  // namespace
