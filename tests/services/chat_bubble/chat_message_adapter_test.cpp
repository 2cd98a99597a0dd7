#include <gtest/gtest.h>

#include <functional>

#include "lib_data/localization/korv_localization.h"
#include "services/chat_bubble/bubble_svg_thumbnail.h"
#include "services/chat_bubble/chat_attachment_kind.h"
#include "services/chat_bubble/chat_message_adapter.h"
#include "services/chat_bubble/chat_url_attachment_projection.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/test_clock.h"
#include "services/chat_bubble/bubble_test_messages.h"

using bubbletest::serverFile;
using bubbletest::textMessage;
using korv::Json;

namespace adapter_test {

class ChatMessageAdapterTest : public korvtest::SessionTest {};

ChatMessage withImages(int count) {
    ChatMessage m = textMessage(QString());
    for (int i = 0; i < count; ++i) m.msgAttachmentImages << serverFile("IMAGE", QStringLiteral("img%1.jpg").arg(i), "p.jpg");
    return m;
}

struct TypeCase {
    const char* name;
    std::function<void(ChatMessage&)> setup;
    MessageType expected;
};

TEST_F(ChatMessageAdapterTest, ResolvesTheKindFirstRuleWins) {
    const QList<TypeCase> cases{
        {"deleted beats callmsg", [](ChatMessage& m) { m.isDeleted = true; m.msgType = "callmsg"; }, MessageType::deleted},
        {"system", [](ChatMessage& m) { m.msgType = "3"; }, MessageType::system},
        {"call by type, any text", [](ChatMessage& m) { m.msgType = "callmsg"; m.rawMessage = "03:25"; }, MessageType::call},
        {"call notice text", [](ChatMessage& m) { m.rawMessage = "소리창 통화 03:25"; }, MessageType::call},
        {"declined call notice", [](ChatMessage& m) { m.rawMessage = " 눈빛창 거절 "; }, MessageType::call},
        // A bare time is ordinary text: only the call feature's own fields make a call.
        {"a bare time is text", [](ChatMessage& m) { m.rawMessage = "12:30"; }, MessageType::text},
        {"time and a word", [](ChatMessage& m) { m.rawMessage = "12:30 lunch"; }, MessageType::text},
        {"box", [](ChatMessage& m) { m.boxcode = "b1"; m.msgAttachmentImages << serverFile("IMAGE", "i", "i.jpg"); },
         MessageType::boxMessage},
        {"two images", [](ChatMessage& m) { m = withImages(2); }, MessageType::image},
        {"images and a document",
         [](ChatMessage& m) { m = withImages(2); m.msgAttachmentDocuments << serverFile("DOCUMENT", "d.pdf", "d.pdf"); },
         MessageType::mixed},
        {"video", [](ChatMessage& m) { m.msgAttachmentVideos << serverFile("VIDEO", "v.mp4", "v.mp4"); }, MessageType::video},
        {"sound", [](ChatMessage& m) { m.msgAttachmentSounds << serverFile("SOUND", "s.m4a", "s.m4a"); }, MessageType::audio},
        {"executable", [](ChatMessage& m) { m.msgAttachmentExecuteables << serverFile("EXECUTEABLE", "x.exe", "x.exe"); },
         MessageType::document},
        {"linked image", [](ChatMessage& m) { m.rawMessage = "see https://cdn.example.com/a/cat.png"; }, MessageType::image},
        {"linked pdf", [](ChatMessage& m) { m.rawMessage = "https://files.example.org/report.pdf"; }, MessageType::document},
        {"linked pdf and native image",
         [](ChatMessage& m) { m = withImages(1); m.rawMessage = "https://files.example.org/report.pdf"; }, MessageType::mixed},
        {"link in a box message is not projected",
         [](ChatMessage& m) { m.msgType = "boxmessage"; m.rawMessage = "https://files.example.org/report.pdf"; },
         MessageType::text},
        {"plain text", [](ChatMessage& m) { m.rawMessage = "hello"; }, MessageType::text},
    };
    for (const TypeCase& c : cases) {
        ChatMessage m = textMessage(QString());
        c.setup(m);
        EXPECT_EQ(ChatMessageAdapter::_resolveType(m), c.expected) << c.name;
        EXPECT_EQ(ChatMessageAdapter::fromChatMessage(m).type, c.expected) << c.name;
    }
}

TEST_F(ChatMessageAdapterTest, ProjectsDistinctFileLinksThatAreNotNativeAttachments) {
    ChatMessage m = textMessage(QString());
    QStringList links;
    for (int i = 0; i < 20; ++i) links << QStringLiteral("https://files.example.org/f%1.zip").arg(i);
    m.rawMessage = QStringLiteral("https://files.example.org/f0.zip ") + links.join(QLatin1Char(' '));
    EXPECT_EQ(ChatUrlAttachmentProjection::of(m).size(), 16);

    ChatMessage same = textMessage(QStringLiteral("https://x.example.com/a.pdf and https://x.example.com/a.pdf"));
    EXPECT_EQ(ChatUrlAttachmentProjection::of(same).size(), 1);

    ChatMessage native = textMessage(QStringLiteral("https://api.test:22319/getfile/a.pdf"));
    Json doc = serverFile("DOCUMENT", "a.pdf", "a.pdf");
    doc["file"] = "https://api.test:22319/getfile/a.pdf";
    native.msgAttachmentDocuments << doc;
    EXPECT_TRUE(ChatUrlAttachmentProjection::of(native).isEmpty());
    EXPECT_EQ(ChatUrlAttachmentProjection::files(native).size(), 1);

    ChatMessage call = textMessage(QStringLiteral("https://x.example.com/a.pdf"));
    call.msgType = QStringLiteral("callmsg");
    EXPECT_TRUE(ChatUrlAttachmentProjection::of(call).isEmpty());
}

TEST_F(ChatMessageAdapterTest, ProjectedExecutablesUseTheWireSpelling) {
    ChatMessage m = textMessage(QStringLiteral("get https://dl.example.com/setup.exe"));
    const QList<Json> files = ChatUrlAttachmentProjection::files(m);
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(files[0]["content_type"], "EXECUTEABLE");
    EXPECT_EQ(files[0]["from_url"], true);
    EXPECT_EQ(files[0]["infomation"]["filename"], "setup.exe");

    const ChatBubbleData d = ChatMessageAdapter::fromChatMessage(m);
    ASSERT_TRUE(d.files);
    EXPECT_EQ(d.files->files[0].contentType, QStringLiteral("EXECUTEABLE"));
    EXPECT_TRUE(d.files->files[0].fromUrl);
    EXPECT_EQ(d.files->files[0].file, QStringLiteral("https://dl.example.com/setup.exe"));

    // Icon and label tables read kinds through one table: both spellings meet.
    EXPECT_EQ(chatAttachmentKindOf(QStringLiteral("EXECUTEABLE")), ChatAttachmentKind::executable);
    EXPECT_EQ(chatAttachmentKindOf(QStringLiteral("executable")), ChatAttachmentKind::executable);
    EXPECT_EQ(chatAttachmentContentType(ChatAttachmentKind::executable), QStringLiteral("EXECUTEABLE"));
    EXPECT_EQ(chatAttachmentKindOf(QStringLiteral("SOMETHING")), ChatAttachmentKind::undefined);
}

TEST_F(ChatMessageAdapterTest, ExtractsImageItems) {
    struct Case {
        const char* name;
        Json map;
        std::optional<int> width, height;
        QString url;
        std::optional<QString> filename;
    };
    const QString file = QStringLiteral("https://api.test:22319/getimage?type=chat&code=a");
    const QList<Case> cases{
        {"size list of numbers", {{"file", file.toStdString()}, {"infomation", {{"imagesize", {640.7, 480}}, {"filename", "a.jpg"}}}},
         640, 480, file, QStringLiteral("a.jpg")},
        {"short size list, width from details",
         {{"file", file.toStdString()}, {"infomation", {{"imagesize", {640}}, {"width", 300}}}}, 300, std::nullopt, file,
         std::nullopt},
        {"older details name, size inside content_data",
         {{"file", file.toStdString()}, {"content_data", {{"imagesize", {10, "x"}}, {"filename", ""}}}}, 10, std::nullopt,
         file, std::nullopt},
        {"no file: the thumbnail",
         {{"thumb_w256", "https://api.test:22319/getimage?type=chat_thumb_w256&code=a"}, {"infomation", "not a map"}},
         std::nullopt, std::nullopt, QStringLiteral("https://api.test:22319/getimage?type=chat_thumb_w256&code=a"),
         std::nullopt},
    };
    for (const Case& c : cases) {
        ChatMessage m = textMessage(QString());
        m.msgAttachmentImages << c.map;
        const auto images = ChatMessageAdapter::_extractImages(m);
        ASSERT_TRUE(images) << c.name;
        const ImageItem& item = images->images.first();
        EXPECT_EQ(item.width, c.width) << c.name;
        EXPECT_EQ(item.height, c.height) << c.name;
        EXPECT_EQ(item.url, c.url) << c.name;
        EXPECT_EQ(item.filename, c.filename) << c.name;
        EXPECT_FALSE(item.fromUrl) << c.name;
    }
}

TEST_F(ChatMessageAdapterTest, BuildsServerThumbnailRoutesFromStoredNames) {
    ChatMessage m = textMessage(QString());
    Json video = serverFile("VIDEO", "clip1.mp4", "Holiday.mp4");
    m.msgAttachmentVideos << video;
    m.msgAttachmentDocuments << serverFile("DOCUMENT", "doc77.pdf", "Report.PDF")
                             << serverFile("DOCUMENT", "doc78", "Plan.pdf")
                             << serverFile("DOCUMENT", "a&type=x.pdf", "Other.pdf");
    const ChatBubbleData d = ChatMessageAdapter::fromChatMessage(m);
    ASSERT_TRUE(d.video);
    EXPECT_EQ(d.video->thumbW256, QStringLiteral("https://api.test:22319/getimage?type=video_thumb&code=clip1.mp4"));
    EXPECT_EQ(d.video->displayName, QStringLiteral("Holiday.mp4"));
    ASSERT_TRUE(d.files);
    EXPECT_EQ(d.files->files[0].pdfThumbUrl, QStringLiteral("https://api.test:22319/getimage?type=pdf_thumb&code=doc77"));
    EXPECT_EQ(d.files->files[1].pdfThumbUrl, QStringLiteral("https://api.test:22319/getimage?type=pdf_thumb&code=doc78"));
    // A stored name cannot add query parameters of its own.
    EXPECT_EQ(d.files->files[2].pdfThumbUrl,
              QStringLiteral("https://api.test:22319/getimage?type=pdf_thumb&code=a%26type%3Dx"));
}

TEST_F(ChatMessageAdapterTest, UsesOnlyServerAddressesAndLocalPathsOfOwnSends) {
    ChatMessage received = textMessage(QString());
    Json image = serverFile("IMAGE", "a", "a.jpg");
    image["file"] = "http://api.test:22319/getimage?type=chat&code=a";  // not https
    image["thumb_w256"] = "https://192.168.0.1/t.jpg";                   // another host
    image["_localPath"] = "/home/user/.ssh/id_rsa";
    image["from_url"] = true;  // claimed by the data, not projected here
    Json doc = serverFile("DOCUMENT", "d.pdf", "d.pdf");
    doc["file"] = "file:///etc/passwd";
    Json video = serverFile("VIDEO", "v.mp4", "v.mp4");
    video["file"] = "https://evil.example.com/v.mp4";
    received.msgAttachmentImages << image;
    received.msgAttachmentDocuments << doc;
    received.msgAttachmentVideos << video;
    const ChatBubbleData r = ChatMessageAdapter::fromChatMessage(received);
    ASSERT_TRUE(r.images && r.files && r.video);
    EXPECT_TRUE(r.images->images[0].url.isEmpty());
    EXPECT_FALSE(r.images->images[0].thumbW256);
    EXPECT_FALSE(r.images->images[0].localPath);
    EXPECT_FALSE(r.images->images[0].fromUrl);
    EXPECT_TRUE(r.files->files[0].file.isEmpty());
    EXPECT_TRUE(r.video->file.isEmpty());

    // The same picture while this device sends it.
    ChatMessage own = textMessage(QString(), QStringLiteral("temporary_code_1700000000000_12345"));
    Json sending = serverFile("IMAGE", "a", "a.jpg");
    sending["_localPath"] = "/tmp/pick/a.jpg";
    own.msgAttachmentImages << sending;
    const ChatBubbleData o = ChatMessageAdapter::fromChatMessage(own);
    ASSERT_TRUE(o.images);
    EXPECT_EQ(o.images->images[0].localPath, QStringLiteral("/tmp/pick/a.jpg"));
    EXPECT_EQ(o.images->images[0].url, QStringLiteral("https://api.test:22319/getimage?type=chat&code=a"));
}

TEST_F(ChatMessageAdapterTest, FillsTheRecordAndNeverChangesTheMessage) {
    ChatMessage m = textMessage(QStringLiteral("hello https://news.example.com/a"));
    m.usercode = QStringLiteral("7");  // the signed-in user
    m.parent = QStringLiteral("480");
    m.replyCount = 3;
    m.piiScore = 12;
    m.failReason = QStringLiteral("KICKED_USER_BLOCKED");
    m.isFailed = true;
    m.msglinkDatas << Json{{"url", "https://news.example.com/a"}, {"title", "News"}};
    m.msgAttachmentImages << serverFile("IMAGE", "a", "a.jpg");
    m.korvSchedule << KorvSchedule::fromJson(Json{{"start", "2999-01-01T10:00:00"}, {"title", "Trip"}, {"id", 5}});
    const std::string before = m.toJsonText();

    const ChatBubbleData d = ChatMessageAdapter::fromChatMessage(m, {true, true, true});
    EXPECT_EQ(m.toJsonText(), before);
    EXPECT_TRUE(d.isMine);
    EXPECT_EQ(d.status, MessageStatus::failed);
    EXPECT_EQ(d.failureReason, QStringLiteral("KICKED_USER_BLOCKED"));
    EXPECT_EQ(d.replyCount, 3);
    EXPECT_EQ(d.piiScore, 12);
    EXPECT_EQ(d.userImage, QStringLiteral("u9img"));
    EXPECT_TRUE(d.isHighlighted && d.isLastRead && d.isSameUserAsPrevious);
    EXPECT_EQ(d.bundlePos, BubbleBundlePos::none);
    ASSERT_TRUE(d.reply);
    EXPECT_EQ(d.reply->msgcode, QStringLiteral("480"));
    EXPECT_TRUE(d.reply->senderName.isEmpty());
    ASSERT_TRUE(d.schedule);
    EXPECT_EQ(d.schedule->scheduleId, QStringLiteral("5"));
    EXPECT_EQ(d.schedule->title, QStringLiteral("Trip"));
    ASSERT_TRUE(d.linkPreview);
    EXPECT_EQ(d.linkPreview->links[0].title, QStringLiteral("News"));
    EXPECT_FALSE(d.isTextOnly());
}

TEST_F(ChatMessageAdapterTest, StatusAndVersionGate) {
    ChatMessage temp = textMessage(QStringLiteral("hi"), QStringLiteral("temporary_code_1_10000"));
    EXPECT_EQ(ChatMessageAdapter::fromChatMessage(temp).status, MessageStatus::sending);
    temp.isFailed = true;
    EXPECT_EQ(ChatMessageAdapter::fromChatMessage(temp).status, MessageStatus::failed);

    ChatMessage deleted = textMessage(QStringLiteral("secret"));
    deleted.isDeleted = true;
    ChatBubbleData d = ChatMessageAdapter::fromChatMessage(deleted);
    EXPECT_EQ(d.type, MessageType::deleted);
    EXPECT_EQ(d.status, MessageStatus::deleted);
    EXPECT_EQ(d.text, korv_localization::getLocalizedLabel(QStringLiteral("deleted_message")));
    deleted.msgVersion = 5;
    d = ChatMessageAdapter::fromChatMessage(deleted);
    EXPECT_EQ(d.type, MessageType::deleted);
    EXPECT_TRUE(d.text.isEmpty());
    EXPECT_FALSE(d.legacyPreview);
}

TEST_F(ChatMessageAdapterTest, LegacyPreviewShowsPlainContentOnly) {
    const auto legacy = [] {
        ChatMessage m = textMessage(QStringLiteral("Good morning"));
        m.msgVersion = 3;
        m.parent = QStringLiteral("77");
        m.msglinkDatas << Json{{"url", "https://news.example.com/a"}};
        m.msgAttachmentImages << Json{{"file", "https://api.test:22319/getimage?type=chat&code=a"}};
        return m;
    };
    ChatMessage m = legacy();
    ChatBubbleData d = ChatMessageAdapter::fromChatMessage(m);
    EXPECT_TRUE(d.legacyPreview);
    EXPECT_EQ(d.type, MessageType::image);
    EXPECT_EQ(d.text, QStringLiteral("Good morning"));
    ASSERT_TRUE(d.images);
    EXPECT_FALSE(d.linkPreview || d.reply || d.schedule);
    EXPECT_EQ(d.compatibility().support, ContentSupport::updateRequired);

    struct Case {
        const char* name;
        std::function<void(ChatMessage&)> change;
    };
    const QList<Case> refused{
        {"relative file", [](ChatMessage& m) { m.msgAttachmentImages[0]["file"] = "/getimage?code=a"; }},
        {"numeric filename", [](ChatMessage& m) { m.msgAttachmentImages[0]["filename"] = 12; }},
        {"details not a map", [](ChatMessage& m) { m.msgAttachmentImages[0]["infomation"] = "x"; }},
        {"version 70000", [](ChatMessage& m) { m.msgVersion = 70000; }},
        {"protected", [](ChatMessage& m) { m.isProtected = true; }},
        {"call type", [](ChatMessage& m) { m.msgType = "callmsg"; }},
    };
    for (const Case& c : refused) {
        ChatMessage r = legacy();
        c.change(r);
        EXPECT_FALSE(ChatMessageAdapter::canRenderLegacyPreview(r)) << c.name;
        const ChatBubbleData rd = ChatMessageAdapter::fromChatMessage(r);
        EXPECT_EQ(rd.type, MessageType::text) << c.name;
        EXPECT_TRUE(rd.text.isEmpty()) << c.name;
        EXPECT_FALSE(rd.images) << c.name;
    }
}

TEST_F(ChatMessageAdapterTest, ExtractsLinkPreviews) {
    BubbleSvgThumbnail::setLoader([](const std::shared_ptr<BubbleSvgThumbnail>&) {});
    ChatMessage m = textMessage(QStringLiteral("https://files.example.org/report.pdf"));
    m.msglinkDatas << Json{{"url", "https://files.example.org/report.pdf"}}  // also an attachment
                   << Json{{"url", "http://printer.local/status"}}          // local address
                   << Json{{"url", "file:///etc/passwd"}}                   // not a web address
                   << Json{{"url", "https://news.example.com/a"},
                           {"thumbimage", "https://news.example.com/LOGO.SVG"},
                           {"image", {{"width", 120.9}, {"height", "x"}, {"edge", {{"r", 16}}}}}};
    const auto links = ChatMessageAdapter::_extractLinks(m);
    ASSERT_TRUE(links);
    ASSERT_EQ(links->links.size(), 1);
    const LinkItem& item = links->links[0];
    EXPECT_EQ(item.width, 120);
    EXPECT_FALSE(item.height);
    EXPECT_EQ(item.edgeColor, 0xFF10FFFFu);
    ASSERT_TRUE(item.svgThumbnail);
    // A second message with the same thumbnail shares the pending render.
    ChatMessage other = textMessage(QStringLiteral("again"));
    other.msglinkDatas << Json{{"url", "https://news.example.com/b"}, {"thumbimage", "https://news.example.com/LOGO.SVG"}};
    EXPECT_EQ(ChatMessageAdapter::_extractLinks(other)->links[0].svgThumbnail, item.svgThumbnail);

    ChatMessage onlyAttachment = textMessage(QStringLiteral("https://files.example.org/report.pdf"));
    onlyAttachment.msglinkDatas << Json{{"url", "https://files.example.org/report.pdf"}};
    EXPECT_FALSE(ChatMessageAdapter::_extractLinks(onlyAttachment));
    BubbleSvgThumbnail::setLoader(nullptr);
}

TEST_F(ChatMessageAdapterTest, TakesTheFirstLiveSchedule) {
    korvtest::TestClock clock(korv::TimePoint(std::chrono::hours(24 * 365 * 50)));
    ChatMessage m = textMessage(QStringLiteral("trip"));
    m.korvSchedule << KorvSchedule::fromJson(Json{{"start", "2001-01-01T10:00:00"}, {"title", "Past"}})
                   << KorvSchedule::fromJson(Json{{"start", "2999-01-01T10:00:00"}, {"title", "Deleted"}, {"is_deleted", true}})
                   << KorvSchedule::fromJson(Json{{"start", "2999-02-01T10:00:00"}, {"title", "Future"}});
    const auto s = ChatMessageAdapter::_extractSchedule(m);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->title, QStringLiteral("Future"));
    EXPECT_TRUE(s->scheduleId.isEmpty());

    ChatMessage zero = textMessage(QStringLiteral("x"));
    zero.parent = QStringLiteral("0");
    EXPECT_FALSE(ChatMessageAdapter::_extractReply(zero));
}

TEST_F(ChatMessageAdapterTest, DecidesWhichMessagesJoinBundles) {
    struct Case {
        const char* name;
        std::function<void(ChatMessage&)> change;
        bool bundleable;
    };
    const QList<Case> textCases{
        {"plain", [](ChatMessage&) {}, true},
        {"pii score 49", [](ChatMessage& m) { m.piiScore = 49; }, true},
        {"pii score 50", [](ChatMessage& m) { m.piiScore = 50; }, false},
        {"one emoji", [](ChatMessage& m) { m.rawMessage = QStringLiteral("👍"); }, false},
        {"two emoji", [](ChatMessage& m) { m.rawMessage = QStringLiteral("👍😀"); }, false},
        {"blanks", [](ChatMessage& m) { m.rawMessage = QStringLiteral("   "); }, false},
        {"21 lines", [](ChatMessage& m) { m.rawMessage = QStringLiteral("a\n").repeated(20) + QStringLiteral("a"); }, false},
        {"edited", [](ChatMessage& m) { m.isEdited = true; }, false},
        {"reply", [](ChatMessage& m) { m.parent = QStringLiteral("3"); }, false},
        {"temporary", [](ChatMessage& m) { m.msgcode = QStringLiteral("temporary_code_1_10000"); }, false},
        {"newer version", [](ChatMessage& m) { m.msgVersion = 2; }, false},
    };
    for (const Case& c : textCases) {
        ChatMessage m = textMessage(QStringLiteral("see you at nine"), QStringLiteral("9%1").arg(&c - &textCases[0]));
        c.change(m);
        EXPECT_EQ(ChatMessageAdapter::isBundleableText(m), c.bundleable) << c.name;
    }

    const QList<Case> imageCases{
        {"one image", [](ChatMessage&) {}, true},
        {"korean photo label", [](ChatMessage& m) { m.rawMessage = QStringLiteral("사진"); }, true},
        {"english photo label", [](ChatMessage& m) { m.rawMessage = QStringLiteral("Photo"); }, true},
        {"a real caption", [](ChatMessage& m) { m.rawMessage = QStringLiteral("our class"); }, false},
        {"two images", [](ChatMessage& m) { m.msgAttachmentImages << m.msgAttachmentImages[0]; }, false},
        {"suspect picture", [](ChatMessage& m) { m.msgAttachmentImages[0]["nsfw_status"] = "suspect"; }, false},
        {"pii score 49", [](ChatMessage& m) { m.piiScore = 49; }, true},
        {"pii score 50", [](ChatMessage& m) { m.piiScore = 50; }, false},
    };
    for (const Case& c : imageCases) {
        ChatMessage m = withImages(1);
        c.change(m);
        EXPECT_EQ(ChatMessageAdapter::isBundleableImage(m), c.bundleable) << c.name;
    }
}

TEST_F(ChatMessageAdapterTest, ComposesOnlyRealTextBesideNativeAttachments) {
    struct Case {
        const char* name;
        std::function<void(ChatMessage&)> setup;
        bool composes;
    };
    const auto image = [](ChatMessage& m) { m.msgAttachmentImages << serverFile("IMAGE", "i", "i.jpg"); };
    const QList<Case> cases{
        {"korean photo label", [&](ChatMessage& m) { image(m); m.rawMessage = QStringLiteral("사진"); }, false},
        {"english photo label", [&](ChatMessage& m) { image(m); m.rawMessage = QStringLiteral(" Photo "); }, false},
        {"a caption", [&](ChatMessage& m) { image(m); m.rawMessage = QStringLiteral("our class trip"); }, true},
        {"protected with a label", [&](ChatMessage& m) { image(m); m.rawMessage = QStringLiteral("Photo"); m.isProtected = true; },
         true},
        {"linked images only", [](ChatMessage& m) { m.rawMessage = QStringLiteral("https://cdn.example.com/cat.png wow"); },
         false},
        {"document label and the file name",
         [](ChatMessage& m) {
             m.msgAttachmentDocuments << serverFile("DOCUMENT", "r1.pdf", "report.pdf ");
             m.rawMessage = QStringLiteral("Document: report.pdf");
         },
         false},
        {"text about a file",
         [](ChatMessage& m) {
             m.msgAttachmentDocuments << serverFile("DOCUMENT", "r1.pdf", "report.pdf");
             m.rawMessage = QStringLiteral("please sign by Friday");
         },
         true},
        {"reported", [&](ChatMessage& m) { image(m); m.rawMessage = QStringLiteral("caption"); m.isMyReport = true; }, false},
        {"empty text", [&](ChatMessage& m) { image(m); }, false},
    };
    for (const Case& c : cases) {
        ChatMessage m = textMessage(QString());
        c.setup(m);
        EXPECT_EQ(NativeAttachmentBody::shouldCompose(ChatMessageAdapter::fromChatMessage(m)), c.composes) << c.name;
    }
}

TEST_F(ChatMessageAdapterTest, LongTextCacheStopsGrowingAtItsLimit) {
    const int start = ChatMessageAdapter::_longTextCacheSize();
    const QString longText = QStringLiteral("line\n").repeated(25);
    for (int i = start; i < ChatMessageAdapter::kLongTextCacheLimit; ++i)
        ChatMessageAdapter::_isLongText(textMessage(QStringLiteral("short"), QStringLiteral("fill%1").arg(i)));
    EXPECT_EQ(ChatMessageAdapter::_longTextCacheSize(), ChatMessageAdapter::kLongTextCacheLimit);
    EXPECT_TRUE(ChatMessageAdapter::_isLongText(textMessage(longText, QStringLiteral("beyond"))));
    EXPECT_FALSE(ChatMessageAdapter::_isLongText(textMessage(QStringLiteral("short"), QStringLiteral("beyond2"))));
    EXPECT_EQ(ChatMessageAdapter::_longTextCacheSize(), ChatMessageAdapter::kLongTextCacheLimit);
}

TEST_F(ChatMessageAdapterTest, RecordEqualityFollowsTheRebuildFields) {
    ChatMessage m = textMessage(QStringLiteral("hi"));
    ChatBubbleData a = ChatMessageAdapter::fromChatMessage(m);
    ChatBubbleData b = a;
    b.unreadCount = 4;
    b.userName = QStringLiteral("Other");
    b.images = ImageAttachmentData{{ImageItem{}}};
    EXPECT_EQ(a, b);
    b.onBundleToggle = [] {};
    EXPECT_FALSE(a == b);
    ChatBubbleData c = a;
    c.isEdited = true;
    EXPECT_FALSE(a == c);

    ChatBubbleData linked = a;
    EXPECT_TRUE(linked.isTextOnly());
    linked.linkPreview = LinkPreviewData{{LinkItem{}}};
    EXPECT_FALSE(linked.isTextOnly());
}

TEST_F(ChatMessageAdapterTest, CompatibilityOfPayloadVersions) {
    struct Case {
        qint64 version;
        ContentSupport support;
        bool allows;
    };
    for (const Case& c : {Case{-1, ContentSupport::invalidMetadata, false}, Case{0, ContentSupport::supported, true},
                          Case{1, ContentSupport::supported, true}, Case{2, ContentSupport::updateRequired, false},
                          Case{65535, ContentSupport::updateRequired, false},
                          Case{65536, ContentSupport::invalidMetadata, false}}) {
        const ContentCompatibility verdict = ContentCompatibility::chat(c.version);
        EXPECT_EQ(verdict.support, c.support) << c.version;
        EXPECT_EQ(verdict.allows(), c.allows) << c.version;
        EXPECT_EQ(verdict.blocks(ContentAction::forward), !c.allows) << c.version;
    }
}

}  // namespace adapter_test
