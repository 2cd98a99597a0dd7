#include <gtest/gtest.h>

#include <functional>

#include <stdexcept>

#include "lib_data/localization/korv_localization.h"
#include "services/chat_bubble/cif_bubble_bridge.h"
#include "services/chat_bubble/reply_preview_resolver.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/chat_bubble/bubble_test_messages.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"

using bubbletest::serverFile;
using bubbletest::textMessage;
using korv::Json;

namespace reply_bridge_test {

class ReplyAndBridgeTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        ReplyBoxTitleSink::install(nullptr);
        korv_localization::detail::resetLanguageState();
        SessionTest::TearDown();
    }
};

class FixedBoxTitles : public ReplyBoxTitleSink {
public:
    bool fail = false;
    std::optional<QString> boxTitle(const QString& code) override {
        if (fail) throw std::runtime_error("pool not loaded");
        return code == QLatin1String("b1") ? std::optional<QString>(QStringLiteral("Field trip form")) : std::nullopt;
    }
};

TEST_F(ReplyAndBridgeTest, FormatsSizes) {
    const QList<QPair<Json, QString>> cases{
        {0, ""},          {-5, ""},          {1023, "1023b"},          {1024, "1.0Kb"}, {1048575, "1024.0Kb"},
        {1048576, "1.0Mb"}, {"2048", "2.0Kb"}, {"two kb", ""},          {1536.9, "1.5Kb"}, {nullptr, ""},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(ReplyPreviewResolver::formatSize(value), text) << value.dump();
}

TEST_F(ReplyAndBridgeTest, PreviewsByWhatTheParentHolds) {
    ChatMessage files = textMessage(QString());
    Json first = serverFile("DOCUMENT", "a1.pdf", "a.pdf");
    first["infomation"]["filesize"] = 2048;
    files.msgAttachmentDocuments << first << serverFile("DOCUMENT", "b.pdf", "b.pdf");
    files.msgAttachmentArchives << serverFile("ARCHIVE", "c.zip", "c.zip");
    ReplyData r = ReplyPreviewResolver::resolve(QStringLiteral("480"), files, std::nullopt, QStringLiteral("Kim"));
    EXPECT_EQ(r.previewText, QStringLiteral("a.pdf +2 · 2.0Kb"));
    EXPECT_EQ(r.kind, MessageType::document);

    ChatMessage mixed = textMessage(QString());
    mixed.msgAttachmentImages << serverFile("IMAGE", "i", "i.jpg");
    mixed.msgAttachmentDocuments << serverFile("DOCUMENT", "d.pdf", "d.pdf");
    EXPECT_EQ(ReplyPreviewResolver::_kindOf(mixed), MessageType::mixed);

    ChatMessage image = textMessage(QString());
    Json picture = serverFile("IMAGE", "i", "i.jpg");
    picture["thumb_w128"] = "";
    image.msgAttachmentImages << picture << picture;
    r = ReplyPreviewResolver::resolve(QStringLiteral("1"), image, std::nullopt, QString());
    EXPECT_EQ(r.kind, MessageType::image);
    EXPECT_EQ(r.previewText, QStringLiteral("Photo"));
    EXPECT_EQ(r.thumbUrl, QStringLiteral("https://api.test:22319/getimage?type=chat&code=i"));

    ChatMessage linked = textMessage(QStringLiteral("read this"));
    linked.msglinkDatas << Json{{"url", "https://news.example.com/a"}, {"title", "News"}};
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", linked, std::nullopt, {}).previewText, QStringLiteral("News"));

    ChatMessage translated = textMessage(QStringLiteral("안녕하세요"), QStringLiteral("611"));
    ChatTranslationService::instance().showTranslation(QStringLiteral("611"), QStringLiteral("Hello"));
    EXPECT_EQ(ReplyPreviewResolver::resolve("611", translated, std::nullopt, {}).previewText, QStringLiteral("Hello"));
    ChatTranslationService::instance().showOriginal(QStringLiteral("611"));
}

TEST_F(ReplyAndBridgeTest, HiddenParentsShowNoContent) {
    ChatMessage parent = textMessage(QStringLiteral("rude words"));
    parent.msgAttachmentImages << serverFile("IMAGE", "i", "i.jpg");
    parent.isProtected = true;
    ReplyData r = ReplyPreviewResolver::resolve(QStringLiteral("1"), parent, std::nullopt, QString());
    EXPECT_EQ(r.previewText, QStringLiteral("Inappropriate content was detected."));
    EXPECT_FALSE(r.thumbUrl);
    EXPECT_EQ(r.kind, MessageType::text);
    EXPECT_TRUE(r.isProtected);

    ChatMessage newer = textMessage(QStringLiteral("new things"));
    newer.msgVersion = 9;
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", newer, std::nullopt, {}).previewText,
              korv_localization::getLocalizedLabel(QStringLiteral("chat_msg_update_required")));
    newer.msgVersion = -1;
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", newer, std::nullopt, {}).previewText, QStringLiteral("Content unavailable"));
}

TEST_F(ReplyAndBridgeTest, BoxQuotesUseThePooledTitleOrTheBoxLabel) {
    ChatMessage box = textMessage(QString());
    box.boxcode = QStringLiteral("b1");
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", box, std::nullopt, {}).previewText, QStringLiteral("Box"));
    FixedBoxTitles titles;
    ReplyBoxTitleSink::install(&titles);
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", box, std::nullopt, {}).previewText, QStringLiteral("Field trip form"));
    titles.fail = true;
    EXPECT_EQ(ReplyPreviewResolver::resolve("1", box, std::nullopt, {}).previewText, QStringLiteral("Box"));
}

TEST_F(ReplyAndBridgeTest, NamesMembersByTheirGroup) {
    User teacher;
    teacher.userName = QStringLiteral("Lee");
    teacher.userType = QStringLiteral("1");
    teacher.userSubject = QStringLiteral("math");
    teacher.userGrade = QStringLiteral("3");
    teacher.userClass = QStringLiteral("2");
    teacher.userDept = QStringLiteral("Sales");
    teacher.userDuty = QStringLiteral("Lead");
    User student;
    student.userName = QStringLiteral("Park");
    student.userType = QStringLiteral("2");
    student.userGrade = QStringLiteral("1");
    student.userClass = QStringLiteral("4");
    student.userNumber = QStringLiteral("12");
    User subjectOnly = teacher;
    subjectOnly.userGrade.clear();

    const auto group = [](GroupType type) {
        GroupMain g(QStringLiteral("100"), {}, {}, {});
        g.type = type;
        return g;
    };
    struct Case {
        const User* user;
        GroupType type;
        QString name;
    };
    for (const Case& c : {Case{&teacher, GroupType::SCH_HIGH, "Lee math 3-2"},
                          Case{&subjectOnly, GroupType::EDU_ACADEMY, "Lee math"},
                          Case{&student, GroupType::SCH_MIDDLE, "Park 1-4-12"},
                          Case{&teacher, GroupType::CORP, "Lee Sales Lead"}, Case{&teacher, GroupType::FAMILY, "Lee"},
                          Case{&student, GroupType::CHURCH, "Park"}}) {
        const GroupMain g = group(c.type);
        EXPECT_EQ(CifBubbleBridge::displayNameFor(*c.user, &g), c.name) << int(c.type);
    }
}

TEST_F(ReplyAndBridgeTest, BuildsTheScreenRecordWithoutTouchingTheMessages) {
    addGroup(QStringLiteral("100"), GroupType::SCH_HIGH);
    const UserPtr parentSender = addPoolUser(QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("Choi"), QStringLiteral("3"));
    parentSender->userImagethumb = QStringLiteral("choi_t");
    ChatMessage parent = textMessage(QStringLiteral("original"), QStringLiteral("480"));
    parent.usercode = QStringLiteral("31");
    ChatMessage reply = textMessage(QStringLiteral("answer"), QStringLiteral("481"));
    reply.parent = QStringLiteral("480");
    const std::string parentBefore = parent.toJsonText();
    const std::string replyBefore = reply.toJsonText();

    User sender;
    sender.userName = QStringLiteral("Kim");
    sender.userType = QStringLiteral("2");
    sender.userGrade = QStringLiteral("2");
    sender.userClass = QStringLiteral("1");
    sender.userNumber = QStringLiteral("5");
    GroupMain group(QStringLiteral("100"), {}, {}, {});
    group.type = GroupType::SCH_HIGH;
    BubbleBuildArgs args;
    args.timeLabel = QStringLiteral("pass");
    args.senderImage = QStringLiteral("kim_thumb");
    args.group = &group;
    args.parentMsg = &parent;
    args.bundlePos = BubbleBundlePos::first;
    args.isSearchedItem = true;
    args.searchKeyword = QStringLiteral("ans");
    const ChatBubbleData d = CifBubbleBridge::buildRecord(reply, sender, args);

    EXPECT_EQ(parent.toJsonText(), parentBefore);
    EXPECT_EQ(reply.toJsonText(), replyBefore);
    EXPECT_FALSE(parent.roomInfoCache);
    EXPECT_EQ(d.userName, QStringLiteral("Kim 2-1-5"));
    EXPECT_EQ(d.userImage, QStringLiteral("kim_thumb"));
    EXPECT_EQ(d.timeLabel, QStringLiteral("pass"));
    EXPECT_EQ(d.bundlePos, BubbleBundlePos::first);
    EXPECT_TRUE(d.isHighlighted);
    EXPECT_FALSE(d.isLastRead);
    ASSERT_TRUE(d.reply);
    EXPECT_EQ(d.reply->senderName, QStringLiteral("Choi"));
    EXPECT_EQ(d.reply->senderImage, QStringLiteral("choi_t"));
    EXPECT_EQ(d.reply->previewText, QStringLiteral("original"));

    // Without the parent the stub stays; a newer payload version drops the quote.
    args.parentMsg = nullptr;
    const ChatBubbleData stub = CifBubbleBridge::buildRecord(reply, sender, args);
    ASSERT_TRUE(stub.reply);
    EXPECT_TRUE(stub.reply->senderName.isEmpty() && stub.reply->previewText.isEmpty());
    EXPECT_EQ(stub.reply->kind, MessageType::text);
    reply.msgVersion = 4;
    args.parentMsg = &parent;
    EXPECT_FALSE(CifBubbleBridge::buildRecord(reply, sender, args).reply);

    // Without a group the parent's room is looked up through the session,
    // never through the message's own room cache.
    reply.msgVersion = 1;
    args.group = nullptr;
    ASSERT_TRUE(CifBubbleBridge::buildRecord(reply, sender, args).reply);
    EXPECT_FALSE(parent.roomInfoLastMiss);
    EXPECT_FALSE(parent.roomInfoSettled);
    EXPECT_EQ(parent.toJsonText(), parentBefore);
}

}  // namespace reply_bridge_test
