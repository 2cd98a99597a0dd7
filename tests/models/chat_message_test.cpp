#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_message.h"
#include "models/json_read.h"
#include "models/message_pool.h"
#include "platform/app_settings.h"
#include "services/chat_message/chat_translation_service.h"
#include "services/pii_masking/pii_detector.h"
#include "support/gtest_qt.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"

namespace {

using korv::Json;
using namespace std::chrono_literals;

QString L(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// Scores every text it is asked about with a fixed score.
class FixedDetector : public PiiDetector {
public:
    explicit FixedDetector(int score) : score(score) { PiiDetector::setInstance(this); }
    ~FixedDetector() override { PiiDetector::setInstance(nullptr); }
    PiiDetection detectWithScore(const QString& text) override {
        asked << text;
        return {{}, score};
    }
    int score;
    QStringList asked;
};

class ChatMessageTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        message_pool_detail::setRecorder([this](QList<ChatMessagePtr> list, QString tag, bool) -> QCoro::Task<bool> {
            for (const auto& m : list) recorded << (tag + QLatin1Char('|') + m->msgcode);
            co_return true;
        });
    }
    void TearDown() override {
        message_pool_detail::setRecorder({});
        SessionTest::TearDown();
    }
    static ChatMessagePtr parse(const char* json) {
        return std::make_shared<ChatMessage>(ChatMessage::fromJson(Json::parse(json)));
    }
    QStringList recorded;
};

// A page element as the server sends it: ten attachments of every kind.
const char* kServerMessage = R"({
    "code": 1001, "roomcode": "12", "usercode": "7", "username": "Kim", "userimage": "face.v2.jpg",
    "message": "hello", "utctime": "2024-05-01 01:02:03", "type": 0, "parent": "", "boxcode": null,
    "insertdate": "2024-05-01T01:02:03.456Z", "modifydate": "2024-05-01 10:02:03+09:00",
    "linkdatas": "[{\"title\": \"T\", \"url\": \"https://x\", \"image\": {\"u\": 1}}]",
    "attachedimages": [
        {"content_type": "IMAGE", "filename": "img1", "content_data": {"filename": "cat.jpg", "extension": "jpg",
         "filesize": 10, "imagesize": [4, 3], "imageAnalysis": {"imageAnalysis": {"ocr": {"text": "INVOICE 42"},
         "labels": [{"label": "cat"}, "paper"], "barcodes": [{"value": "B1"}], "location": {"address": "Seoul"}}}}},
        {"filename": "img2"}],
    "attachedfiles": [
        {"content_type": "VIDEO", "filename": "v1.mp4", "content_data": {"filename": "clip.mp4", "filesize": 99}},
        {"content_type": "SOUND", "filename": "s1", "content_data": {"filename": "a.m4a"}},
        {"content_type": "DOCUMENT", "filename": "d1", "content_data": {"filename": "doc.pdf", "identifier": "id"}},
        {"content_type": "ARCHIVE", "filename": "z1", "content_data": {"filename": "all.zip"}},
        {"content_type": "EXECUTEABLE", "filename": "e1", "content_data": {"filename": "run.exe"}},
        {"content_type": "PDF", "filename": "p1"},
        {"content_type": "IMAGE", "filename": "img3", "content_data": {"filename": "dog.png"}},
        {"filename": "img4"}],
    "isnoti": false, "mentions": "12, 0,word ,7", "is_edited": true, "edited_at": "2024-05-01T02:00:00Z",
    "ostrel_category": "욕설", "ostrel_type": "PROFANITY", "ostrel_severity": "HIGH",
    "verdict_summary": "  calm  ", "reply_count": "3", "pii_score": "85.5", "contains_pii": 0,
    "msgversion": "2", "reanalyze_reason": "again", "schedule": [{"start": "2024-05-02", "parent_type": "CHAT"}]})";

TEST_F(ChatMessageTest, ServerMessageBecomesEntriesAddressesAndSearchWords) {
    const auto m = parse(kServerMessage);
    EXPECT_EQ(m->msgcode, QStringLiteral("1001"));
    EXPECT_EQ(m->image, QStringLiteral("face"));
    EXPECT_EQ(m->msgType, QStringLiteral("instant"));
    EXPECT_EQ(m->insertDate, *korv::parseDateTime(std::string_view("2024-05-01T01:02:03Z")));
    EXPECT_EQ(m->modifyDate, *korv::parseDateTime(std::string_view("2024-05-01T01:02:03Z")));
    EXPECT_EQ(m->mentions, (QList<qint64>{12, 7}));
    EXPECT_TRUE(m->isUserSide);
    EXPECT_EQ(m->msgVersion, 2);
    EXPECT_EQ(m->replyCount, 3);
    EXPECT_FALSE(m->piiScore.has_value());
    EXPECT_EQ(m->containsPii, false);
    EXPECT_EQ(m->verdictSummary, QStringLiteral("calm"));
    ASSERT_TRUE(m->reanalyzeInfo.has_value());
    EXPECT_EQ(m->reanalyzeInfo->reason, QStringLiteral("again"));
    EXPECT_EQ(m->korvSchedule.size(), 1);

    ASSERT_EQ(m->msgAttachmentImages.size(), 4);
    const Json& first = m->msgAttachmentImages[0];
    EXPECT_EQ(first["file"], "https://api.test:22319/getimage?usercode=7&type=chat&code=img1");
    EXPECT_EQ(first["thumb_w256"], "https://api.test:22319/getimage?usercode=7&type=chat_thumb_w256&code=img1");
    EXPECT_EQ(first["infomation"]["filename"], "cat.jpg");
    EXPECT_EQ(first["msgcode"], "1001");
    EXPECT_EQ(first["userinfomation"], "Kim");
    EXPECT_EQ(first["utctime"], "2024-05-01 01:02:03");
    EXPECT_EQ(m->msgAttachmentImages[1]["content_type"], "IMAGE");
    EXPECT_TRUE(m->msgAttachmentImages[1]["infomation"].is_null());
    // File-list images come after the image list, at their own file index.
    EXPECT_EQ(m->msgAttachmentImages[2]["filename"], "img3");
    EXPECT_EQ(m->msgAttachmentImages[2]["fileindex"], 6);
    ASSERT_EQ(m->msgAttachmentUndefineds.size(), 1);
    EXPECT_EQ(m->msgAttachmentUndefineds[0]["file"],
              "https://api.test:22319/getfile?type=attachment&content_type=PDF&code=p1");
    EXPECT_EQ(m->msgAttachmentUndefineds[0]["thumb_w128"], "");
    EXPECT_EQ(m->msgAttachmentVideos.size() + m->msgAttachmentSounds.size() + m->msgAttachmentDocuments.size() +
                  m->msgAttachmentArchives.size() + m->msgAttachmentExecuteables.size(),
              5);

    EXPECT_TRUE(m->searching_table.startsWith(
        QStringLiteral("첨부파일 IMAGE 이미지 사진 그림 cat.jpg INVOICE 42  cat  paper  B1  Seoul ")));
    EXPECT_TRUE(m->searching_table.contains(QStringLiteral("첨부파일 PDF  파일 ")));
    EXPECT_TRUE(m->searching_table.contains(QStringLiteral("첨부파일 VIDEO clip.mp4 동영상파일 ")));
    EXPECT_FALSE(m->searching_table.contains(QStringLiteral("hello")));

    ASSERT_EQ(m->msglinkDatas.size(), 1);
    EXPECT_EQ(m->msglinkDatas[0].dump(),
              R"({"title":"T","description":"null","mimetype":[],"url":"https://x","homepage":"null","thumbimage":"null","image":{"u":1}})");
    ASSERT_TRUE(m->verdictReason.has_value());
    EXPECT_EQ(*m->verdictReason, QStringLiteral("욕설 · ") + L("ostrel_type_profanity") + QStringLiteral(" · ") +
                                     korv_localization::getLocalizedLabelWithParams(
                                         QStringLiteral("ostrel_severity_line"),
                                         {{QStringLiteral("severity"), L("ostrel_severity_high")}}));
}

TEST_F(ChatMessageTest, WrittenMapKeepsKeyOrderAndReadsBack) {
    const auto m = parse(kServerMessage);
    const Json j = m->toJson();
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{
                        "parent", "code", "boxcode", "isblocked", "roomcode", "usercode", "message", "utctime",
                        "username", "image", "linkdatas", "attachedimages", "cachedfile", "attachedfiles", "isnoti",
                        "type", "schedule", "insertdate", "modifydate", "mentions", "is_edited", "edited_at",
                        "is_protected", "protected_at", "is_my_report", "protection_origin", "report_session_id",
                        "verdict_reason", "verdict_summary", "reanalyze_status", "reanalyze_requested_at",
                        "reanalyze_result_at", "reanalyze_score", "reanalyze_reason", "is_deleted", "deleted_at",
                        "is_mentioned", "is_mention_read", "msg_version", "contains_pii", "pii_score", "pii_version",
                        "original_before_protection", "pii_context_detected", "pii_context_data", "reply_count"}));
    EXPECT_EQ(j["insertdate"], "2024-05-01 01:02:03.000Z");
    EXPECT_EQ(j["mentions"], "12,7");
    EXPECT_EQ(j["type"], "0");
    EXPECT_EQ(j["attachedimages"][0].dump(),
              R"({"content_type":"IMAGE","filename":"img1","content_data":{"content_type":"IMAGE","filename":"cat.jpg","extension":"jpg","identifier":null,"filesize":10,"imageAnalysis":{"imageAnalysis":{"ocr":{"text":"INVOICE 42"},"labels":[{"label":"cat"},"paper"],"barcodes":[{"value":"B1"}],"location":{"address":"Seoul"}}},"imagesize":[4,3]}})");
    // An image without a description gets one built from its file name.
    EXPECT_EQ(j["attachedimages"][1].dump(),
              R"({"content_type":"IMAGE","filename":"img2","content_data":{"content_type":"IMAGE","filename":"img2","extension":"img2","identifier":null,"filesize":0}})");
    EXPECT_EQ(j["attachedfiles"].size(), 6u);
    EXPECT_EQ(j["attachedfiles"][0].dump(),
              R"({"content_type":"VIDEO","filename":"v1.mp4","content_data":{"content_type":"VIDEO","filename":"clip.mp4","extension":"mp4","identifier":null,"filesize":99}})");

    // The stored row's text is the same bytes as the written map.
    EXPECT_EQ(m->toJsonText(), j.dump());
    auto tricky = parse(R"({"code": "2", "message": "quote \" slash \\ tab\t nl\n bell\u0007 한글 😀",
        "reanalyze_score": 0.1, "pii_context_data": "{\"a\": 1}", "linkdatas": [{"title": "t\u0001"}]})");
    EXPECT_EQ(tricky->toJsonText(), tricky->toJson().dump());

    // The stored row reads back to the same row, image code included.
    m->isFailed = true;
    m->failReason = QStringLiteral("KICKED_USER_BLOCKED");
    m->optimisticTempCode = QStringLiteral("temporary_code_1");
    const ChatMessage back = ChatMessage::fromJson(j);
    EXPECT_EQ(back.image, QStringLiteral("face"));
    EXPECT_FALSE(back.isFailed);
    EXPECT_FALSE(back.failReason.has_value());
    EXPECT_FALSE(back.optimisticTempCode.has_value());
    // The search words are rebuilt from the written lists.
    EXPECT_TRUE(back.searching_table.startsWith(QStringLiteral("첨부파일 IMAGE 이미지 사진 그림 cat.jpg INVOICE 42")));
    EXPECT_EQ(back.toJson(), j);
}

TEST_F(ChatMessageTest, FieldRules) {
    struct Case {
        const char* json;
        std::function<void(const ChatMessage&)> check;
    };
    const Case cases[] = {
        {R"({})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.msgType, QStringLiteral("instant"));
             EXPECT_EQ(m.msgcode, QStringLiteral("unknown"));
             EXPECT_EQ(m.image, QString());
             EXPECT_FALSE(m.containsPii.has_value());
         }},
        {R"({"type": 2, "userimage": ".png"})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.msgType, QStringLiteral("callmsg"));
             EXPECT_EQ(m.image, QStringLiteral("png"));
         }},
        {R"({"type": "2", "userimage": "", "usercode": 44})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.msgType, QStringLiteral("callmsg"));
             EXPECT_EQ(m.image, QStringLiteral("44"));
         }},
        {R"({"type": "7", "username": "", "code": "0"})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.msgType, QStringLiteral("instant"));
             EXPECT_EQ(m.username, L("unknown_user"));
         }},
        {R"({"type": 3, "username": null, "code": "5", "blocked": false, "isblocked": true})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.toJson()["type"], "3");
             EXPECT_EQ(m.username, QString());
             EXPECT_FALSE(m.isBlocked);
         }},
        {R"({"blocked": null, "isblocked": true, "is_my_report": "1", "contains_pii": "1", "pii_score": "85"})",
         [](const ChatMessage& m) {
             EXPECT_TRUE(m.isBlocked);
             EXPECT_TRUE(m.isMyReport);
             EXPECT_EQ(m.containsPii, true);
             EXPECT_EQ(m.piiScore, 85);
         }},
        {R"({"is_my_report": "true", "insertdate": "not a date", "edited_at": "nope"})",
         [](const ChatMessage& m) {
             EXPECT_FALSE(m.isMyReport);
             EXPECT_EQ(m.insertDate, korv::nowMicros());
             EXPECT_FALSE(m.editedAt.has_value());
         }},
        {R"({"is_protected": true, "message": "@chat_protected_notice"})",
         [](const ChatMessage& m) { EXPECT_EQ(m.rawMessage, L("chat_protected_notice")); }},
        {R"({"is_protected": false, "message": "@chat_protected_notice", "linkdatas": 5})",
         [](const ChatMessage& m) {
             EXPECT_EQ(m.rawMessage, QStringLiteral("@chat_protected_notice"));
             EXPECT_TRUE(m.msglinkDatas.isEmpty());
         }},
        {R"({"image": "stored9"})", [](const ChatMessage& m) { EXPECT_EQ(m.image, QStringLiteral("stored9")); }},
    };
    korvtest::TestClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        c.check(ChatMessage::fromJson(Json::parse(c.json)));
    }
}

TEST_F(ChatMessageTest, WrongKindsFailTheParse) {
    for (const char* bad : {
             R"({"insertdate": null})", R"({"modifydate": 5})", R"({"message": 5})", R"({"username": 1})",
             R"({"utctime": []})", R"({"edited_at": 3})", R"({"is_edited": "true"})", R"({"isnoti": 1})",
             R"({"attachedimages": "[broken"})", R"({"attachedimages": ["x"]})", R"({"attachedimages": {}})",
             R"({"attachedimages": [{"content_data": {"filename": 3}}]})",
             R"({"attachedfiles": [{"content_type": 5}]})", R"({"schedule": [{"title": "no start"}]})",
             R"({"schedule": {}})", R"({"reanalyze_score": "high"})", R"({"type": true})"}) {
        EXPECT_ANY_THROW(ChatMessage::fromJson(Json::parse(bad))) << bad;
    }
    try {
        ChatMessage::fromJson(Json::parse(R"({"attachedfiles": "[{"})"));
    } catch (const korv::RecordParseError&) {
    } catch (...) {
        ADD_FAILURE() << "a bad JSON text is a record parse error";
    }
}

TEST_F(ChatMessageTest, WritingEdgeCases) {
    auto m = parse(R"({"code": "5", "message": "secret", "attachedimages": [{"filename": "a.b.jpg"}]})");
    m->msgAttachmentImages << Json{{"content_type", "IMAGE"}, {"filename", "lost"}};  // no description member
    m->msgAttachmentDocuments << Json{{"content_type", "DOCUMENT"}, {"filename", "x.pdf"}, {"infomation", nullptr}};
    m->isDeleted = true;
    const Json j = m->toJson();
    EXPECT_EQ(j["message"], L("deleted_message").toStdString());
    ASSERT_EQ(j["attachedimages"].size(), 1u);
    EXPECT_EQ(j["attachedimages"][0]["content_data"]["extension"], "jpg");
    EXPECT_EQ(j["attachedfiles"][0]["content_data"]["extension"], "pdf");
    EXPECT_EQ(m->message(), L("deleted_message"));
    EXPECT_EQ(m->rawMessage, QStringLiteral("secret"));
}

TEST_F(ChatMessageTest, SetDataCopiesContentButKeepsLocalMarks) {
    auto held = parse(R"({"code": "1", "message": "a", "reply_count": 4, "is_my_report": true, "verdict_reason": "v"})");
    auto fresh = parse(R"({"code": "1", "message": "b", "verdict_reason": "w"})");
    fresh->isDeleted = true;
    fresh->piiScore = 3;
    held->setData(*fresh);
    EXPECT_EQ(held->replyCount, 4);
    EXPECT_TRUE(held->isMyReport);
    EXPECT_EQ(held->verdictReason, QStringLiteral("v"));
    EXPECT_EQ(held->rawMessage, L("deleted_message"));
    EXPECT_EQ(held->piiScore, 3);
    fresh->replyCount = 9;
    held->setData(*fresh);
    EXPECT_EQ(held->replyCount, 9);
}

TEST_F(ChatMessageTest, RoomLookupRetriesUntilTheRoomIsLoaded) {
    korvtest::TestClock clock;
    auto m = parse(R"({"code": "1", "roomcode": "12"})");
    EXPECT_EQ(m->roomInfo(), nullptr);
    EXPECT_EQ(m->roomInfoMisses, 1);
    EXPECT_EQ(m->roomInfo(), nullptr);
    EXPECT_EQ(m->roomInfoMisses, 1);  // no new lookup within 2 s
    clock.advance(2s);
    m->roomInfo();
    clock.advance(2s);
    m->roomInfo();
    EXPECT_EQ(m->roomInfoMisses, 3);

    // The room arrives after three misses: it is still found.
    auto room = holdRoom(Json::parse(R"({"groupcode": "100", "roomcode": "12", "roomtype": "1"})"));
    clock.advance(2s);
    EXPECT_EQ(m->roomInfo(), room);
    EXPECT_EQ(m->groupCode(), QStringLiteral("100"));
    room->isDeleted = true;
    EXPECT_EQ(m->roomInfo(), room);  // settled once found
}

// ---- chat events

Json eventRow(const char* code, const char* type, const char* at, const char* message = nullptr) {
    Json row{{"CHAT_NO", code}, {"EVENT_TYPE", type}, {"INSERT_DATE", at}};
    if (message) row["NEW_MESSAGE"] = message;
    return row;
}

TEST_F(ChatMessageTest, NewestEventWins) {
    int translations = 0;
    QObject guard;
    QObject::connect(&ChatTranslationService::instance(), &ChatTranslationService::translationChanged, &guard,
                     [&translations] { ++translations; });
    struct Case {
        QList<Json> rows;
        bool deleted;
        bool edited;
        int stores;
    };
    const Case cases[] = {
        {{eventRow("9", "E", "2024-01-01 10:00:00", "x")}, false, false, 0},
        {{eventRow("1", "E", "2024-01-01 10:00:00", "edited"), eventRow("1", "D", "2024-01-01 10:05:00")}, true, false,
         1},
        {{eventRow("1", "E", "2024-01-01 10:00:00", "edited"), eventRow("1", "D", "2024-01-01 09:55:00")}, false, true,
         1},
        {{eventRow("1", "D", "bad date"), eventRow("1", "E", "2024-01-01 10:00:00", "edited")}, false, true, 1},
        {{eventRow("1", "Q", "2024-01-01 10:00:00", "x")}, false, false, 0},
    };
    for (const auto& c : cases) {
        recorded.clear();
        auto m = parse(R"({"code": "1", "message": "orig", "boxcode": "b", "parent": "p",
                           "linkdatas": [{"url": "u"}], "attachedfiles": [{"content_type": "VIDEO", "filename": "v"}]})");
        m->applyChatEvents(c.rows);
        korvtest::processEvents();
        EXPECT_EQ(m->isDeleted, c.deleted);
        EXPECT_EQ(m->isEdited, c.edited);
        EXPECT_EQ(recorded.size(), c.stores);
        if (c.deleted) {
            EXPECT_EQ(m->deletedAt, korv::parseDateTime(std::string_view("2024-01-01 10:05:00")));
            EXPECT_FALSE(m->hasAttachments());
            EXPECT_TRUE(m->msglinkDatas.isEmpty());
            EXPECT_FALSE(m->boxcode.has_value());
            EXPECT_TRUE(m->parent.isEmpty());
            EXPECT_EQ(recorded.first(), QStringLiteral("applyChatEvents:D|1"));
        }
    }
    EXPECT_GE(translations, 3);
}

TEST_F(ChatMessageTest, EditRechecksPersonalDataUnlessNothingChanged) {
    FixedDetector detector(80);
    auto m = parse(R"({"code": "1", "message": "same", "pii_version": 7, "contains_pii": false})");
    m->applyChatEvents({eventRow("1", "E", "2024-01-01 10:00:00", "same")});
    EXPECT_TRUE(m->isEdited);  // not yet edited: marked even with the same text
    EXPECT_EQ(m->containsPii, true);
    EXPECT_EQ(detector.asked, QStringList{QStringLiteral("same")});
    recorded.clear();
    m->applyChatEvents({eventRow("1", "E", "2024-01-01 11:00:00", "same")});
    korvtest::processEvents();
    EXPECT_TRUE(recorded.isEmpty());
}

TEST_F(ChatMessageTest, ProtectionAndItsLift) {
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("2"));
    auto m = parse(R"({"code": "1", "message": "my text", "is_edited": true, "contains_pii": true, "pii_score": 90})");
    Json p = eventRow("1", "P", "2024-01-01T10:00:00Z", "@chat_protected_notice");
    p["USER_CODE"] = "8";
    p["NEW_MENTIONS"] = R"({"origin": "receiver_report", "report_session_id": "s1",
        "ostrel_llm": {"reason": " rude ", "summary": " sum "}, "original": "from server"})";
    m->applyChatEvents({p});
    korvtest::processEvents();
    EXPECT_TRUE(m->isProtected);
    EXPECT_EQ(m->rawMessage, L("chat_protected_notice"));
    EXPECT_EQ(m->originalBeforeProtection, QStringLiteral("my text"));  // the first text kept wins
    EXPECT_EQ(m->protectedAt, korv::parseDateTime(std::string_view("2024-01-01T10:00:00Z")));
    EXPECT_EQ(m->piiVersion, 7);
    EXPECT_EQ(m->containsPii, false);
    EXPECT_FALSE(m->piiScore.has_value());
    EXPECT_EQ(m->protectionOrigin, QStringLiteral("receiver_report"));
    EXPECT_EQ(m->verdictReason, QStringLiteral("rude"));
    EXPECT_EQ(m->verdictSummary, QStringLiteral("sum"));
    EXPECT_FALSE(m->isMyReport);
    EXPECT_EQ(recorded.size(), 1);

    // The same notice again changes nothing, unless it names this user as reporter.
    m->applyChatEvents({p});
    korvtest::processEvents();
    EXPECT_EQ(recorded.size(), 1);
    p["USER_CODE"] = "7";
    p["NEW_MENTIONS"] = "not json";
    m->applyChatEvents({p});
    korvtest::processEvents();
    EXPECT_TRUE(m->isMyReport);
    EXPECT_EQ(recorded.size(), 2);

    // An older "P" in the same list does not beat a newer "X".
    m->applyChatEvents({p, eventRow("1", "X", "2024-01-02T10:00:00Z", "restored")});
    EXPECT_FALSE(m->isProtected);
    EXPECT_EQ(m->rawMessage, QStringLiteral("restored"));
    EXPECT_FALSE(m->isEdited || m->isMyReport || m->protectedAt || m->editedAt);
    EXPECT_FALSE(m->protectionOrigin || m->reportSessionId || m->verdictReason || m->verdictSummary);
    EXPECT_FALSE(m->piiVersion.has_value());
    EXPECT_EQ(m->originalBeforeProtection, QStringLiteral("my text"));
}

TEST_F(ChatMessageTest, CaptureOriginalKeepsTheFirstRealText) {
    ChatMessage m(std::nullopt, QString(), QStringLiteral("1"), QString(), QString(), QString(), QString(), QString());
    for (const char* ignored : {"@label_key", "   "}) m.captureOriginal(QString::fromLatin1(ignored));
    m.captureOriginal(std::nullopt);
    EXPECT_FALSE(m.originalBeforeProtection.has_value());
    m.captureOriginal(QStringLiteral("  first "));
    m.captureOriginal(QStringLiteral("second"));
    EXPECT_EQ(m.originalBeforeProtection, QStringLiteral("first"));
}

TEST_F(ChatMessageTest, EditAndDeleteWindows) {
    korvtest::TestClock clock;
    const QString me = QStringLiteral("7");
    const auto threeDaysAndAMinute = -(72h + 1min);
    struct Case {
        const char* label;
        korv::Micros age;
        const char* sender;
        std::optional<QStringList> members;
        std::optional<QStringList> unreaders;
        bool canEdit;
        bool canDelete;
        QString reason;
    };
    const QString limit3 = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_edit_delete_time_limit"), {{QStringLiteral("duration"), L("common_duration_3days")}});
    const QString limit7 = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("chat_edit_delete_time_limit"), {{QStringLiteral("duration"), L("box_dash_period_7d")}});
    const QStringList three{QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9")};
    const Case cases[] = {
        {"fresh own", -1min, "7", std::nullopt, std::nullopt, true, true, QString()},
        {"old own, no lists", threeDaysAndAMinute, "7", std::nullopt, std::nullopt, false, false, limit3},
        {"exactly three days", -72h, "7", std::nullopt, std::nullopt, true, true, QString()},
        {"one reader", threeDaysAndAMinute, "7", three, QStringList{QStringLiteral("9")}, true, true, QString()},
        {"one reader, too old", -(168h + 1min), "7", three, QStringList{QStringLiteral("9")}, false, false, limit7},
        {"no reader", -(720h), "7", three, three, true, true, QString()},
        {"two readers", threeDaysAndAMinute, "7", three, QStringList{}, false, false, limit3},
        {"only me and null", -(720h), "7", QStringList{QStringLiteral("7"), QStringLiteral("null")}, QStringList{},
         true, true, QString()},
        {"only me, no unreaders", threeDaysAndAMinute, "7", QStringList{QStringLiteral("7")}, std::nullopt, false,
         false, limit3},
        {"other user's", -1min, "8", std::nullopt, std::nullopt, false, false, L("chat_edit_delete_own_only")},
    };
    for (const auto& c : cases) {
        ChatMessage m(std::nullopt, QStringLiteral("t"), QStringLiteral("1"), QString(), QString(), QString(),
                      QString(), QString::fromLatin1(c.sender), clock.now() + c.age);
        const auto answer = m.canEditOrDelete(me, c.members, c.unreaders);
        EXPECT_EQ(answer.canEdit, c.canEdit) << c.label;
        EXPECT_EQ(answer.canDelete, c.canDelete) << c.label;
        EXPECT_EQ(answer.reason.value_or(QString()), c.reason) << c.label;
    }

    ChatMessage m(std::nullopt, QStringLiteral("t"), QStringLiteral("1"), QString(), QString(), QString(), QString(),
                  QStringLiteral("8"), clock.now() - 720h);
    m.isProtected = true;
    EXPECT_EQ(m.canEditOrDelete(me).reason, L("chat_protected_no_edit_delete"));  // before ownership
    m.isProtected = false;
    m.usercode = me;
    m.piiScore = 50;
    EXPECT_TRUE(m.canEditOrDelete(me).canDelete);  // personal data may always go
    m.piiScore = 49;
    EXPECT_FALSE(m.canEditOrDelete(me).canDelete);
    m.insertDate = clock.now();
    m.msgAttachmentImages << Json::object();
    const auto withFile = m.canEditOrDelete(me);
    EXPECT_FALSE(withFile.canEdit);
    EXPECT_TRUE(withFile.canDelete);
    EXPECT_EQ(withFile.reason, L("chat_attachment_delete_only"));
    m.isDeleted = true;
    EXPECT_EQ(m.canEditOrDelete(me).reason, L("chat_already_deleted"));

    // Staff may delete another user's message, never edit it.
    korv::AppSettings::instance().setValue(korv::AppSettings::kRndList, QStringList{me});
    ChatMessage others(std::nullopt, QStringLiteral("t"), QStringLiteral("1"), QString(), QString(), QString(),
                       QString(), QStringLiteral("8"), clock.now());
    const auto staff = others.canEditOrDelete(me);
    EXPECT_FALSE(staff.canEdit);
    EXPECT_TRUE(staff.canDelete);
    EXPECT_FALSE(staff.reason.has_value());
}

// ---- personal data, image analysis, moderation

TEST_F(ChatMessageTest, PersonalDataCheck) {
    FixedDetector detector(70);
    auto korean = parse(R"({"code": "1", "message": "안녕하세요"})");
    korean->checkPii();
    EXPECT_EQ(korean->containsPii, false);
    EXPECT_EQ(korean->piiScore, 0);
    EXPECT_TRUE(detector.asked.isEmpty());

    auto flagged = parse(R"({"code": "2", "message": "call 010"})");
    flagged->checkPii();
    EXPECT_EQ(flagged->containsPii, true);
    EXPECT_EQ(flagged->piiVersion, 7);
    detector.score = 69;
    flagged->checkPii();  // version 7: not scored again
    EXPECT_EQ(flagged->containsPii, true);
    auto below = parse(R"({"code": "3", "message": "call 010"})");
    below->checkPii();
    EXPECT_EQ(below->containsPii, false);
    EXPECT_EQ(below->piiScore, 69);

    auto imageOnly = parse(R"({"code": "4", "message": "",
        "attachedimages": [{"filename": "i", "content_data": {"imageAnalysis": {"ocr": {"text": " 010-1234 "}}}}]})");
    imageOnly->checkPii();
    EXPECT_EQ(detector.asked.last(), QStringLiteral(" 010-1234"));
}

TEST_F(ChatMessageTest, PersonalDataSearchWords) {
    auto m = parse(R"({"code": "123", "attachedimages": [{"filename": "i"}]})");
    m->containsPii = true;
    EXPECT_EQ(m->searchableText(), m->searching_table + QStringLiteral(" 개인정보 PII "));
    m->piiContextData = QStringLiteral(R"({"mergedPiiMatches": [{"category": "email", "value": "a@b.c"}, {"category": "ADDR", "value": ""}],
        "elements": [{"type": "NAME", "value": "Kim"}, 5],
        "suspectedMatches": [{"category": "PHONE", "value": "010", "msgCode": 123}, {"category": "IP", "value": "1.2"}]})");
    EXPECT_TRUE(m->searchableText().endsWith(QStringLiteral(" 개인정보 PII ")));  // cached until dropped
    m->_invalidatePiiSearchTokens();
    EXPECT_EQ(m->_computePiiSearchTokens(), QStringLiteral("개인정보 PII  a@b.c 이메일 email addr Kim name 010 전화번호 phone 1.2 ip 의심개인정보"));
    EXPECT_TRUE(m->piiSuspectedForThisMessage());
    m->piiContextData = QStringLiteral("{broken");
    EXPECT_FALSE(m->piiSuspectedForThisMessage());
    EXPECT_EQ(m->_computePiiSearchTokens(), QStringLiteral("개인정보 PII "));
}

TEST_F(ChatMessageTest, ImageAnalysisPlacement) {
    const Json wrapped = Json::parse(R"({"infomation": {"imageAnalysis": {"imageAnalysis": {"ocr": {"text": "X"}}}}})");
    EXPECT_EQ(ChatMessage::extractImageAnalysis(wrapped), Json::parse(R"({"ocr": {"text": "X"}})"));
    const Json raw = Json::parse(R"({"infomation": null, "content_data": {"imageAnalysis": {"labels": []}}})");
    EXPECT_EQ(ChatMessage::extractImageAnalysis(raw), Json::parse(R"({"labels": []})"));

    Json bare = Json::parse(R"({"infomation": null})");
    ChatMessage::injectImageAnalysis(bare, Json::object());
    EXPECT_EQ(bare, Json::parse(R"({"infomation": null})"));
    Json entry = Json::parse(R"({"infomation": {"filename": "f"}})");
    ChatMessage::injectImageAnalysis(entry, Json{{"ocr", {{"text", "Y"}}}});
    EXPECT_EQ(entry["infomation"]["imageAnalysis"]["ocr"]["text"], "Y");

    ChatMessage m(std::nullopt, QString(), QStringLiteral("1"), QString(), QString(), QString(), QString(), QString());
    m.msgAttachmentImages = {wrapped, entry, Json::parse(R"({"infomation": {}})")};
    EXPECT_EQ(m.imageAnalysisList().size(), 2);
    EXPECT_EQ(m.imageOcrText(), QStringLiteral("X Y"));
    EXPECT_FALSE(korvtest::runTask(m.ensureImageAnalysis()));
}

TEST_F(ChatMessageTest, ModerationTitles) {
    using O = std::optional<QString>;
    const QString high = korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("ostrel_severity_line"), {{QStringLiteral("severity"), L("ostrel_severity_high")}});
    struct Case {
        O category, reason, severity, type, verdict;
        O title;
    };
    const Case cases[] = {
        {O(), QStringLiteral(" reason "), O(), O(), QStringLiteral("   "), QStringLiteral("reason")},
        {O(), O(), O(), QStringLiteral("NSFW"), O(), O()},
        {QStringLiteral(" cat "), O(), QStringLiteral("HIGH"), QStringLiteral("PROFANITY"), O(),
         QStringLiteral("cat · ") + L("ostrel_type_profanity") + QStringLiteral(" · ") + high},
        {O(), O(), QStringLiteral("EXTREME"), O(), O(), O()},
        {O(), O(), O(), QStringLiteral("REPORT"), O(), L("ostrel_type_report")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ChatMessage::composeReasonTitle(c.category, c.reason, c.severity, c.type, c.verdict), c.title);
    }
    EXPECT_EQ(ChatMessage::composeVerdictSummary(Json::parse(R"({"ostrel_llm": {"summary": "  "}})")), std::nullopt);
    EXPECT_EQ(ChatMessage::composeVerdictReason(Json::parse(R"({"ostrel": {"type": "REPORT"}})")), L("ostrel_type_report"));

    EXPECT_FALSE(ReanalyzeInfo::tryParse(Json::parse(R"({"reanalyze_status": null})")).has_value());
    const auto info = ReanalyzeInfo::tryParse(Json::parse(
        R"({"reanalyze_reason": "r", "reanalyze_score": "0.75", "reanalyze_requested_at": "2024-01-01T00:00:00Z"})"));
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->score, 0.75);
    EXPECT_FALSE(info->status.has_value());
    EXPECT_EQ(info->toJson().dump(),
              R"({"reanalyze_status":null,"reanalyze_requested_at":"2024-01-01 00:00:00.000Z","reanalyze_result_at":null,"reanalyze_score":0.75,"reanalyze_reason":"r"})");
}

TEST_F(ChatMessageTest, SchedulesFromCacheAndProvider) {
    auto m = parse(R"({"code": "55", "roomcode": "12"})");
    EXPECT_TRUE(m->getSchedulesFromPool().isEmpty());
    EXPECT_FALSE(m->schedulesLoaded.has_value());

    auto& pool = SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool();
    pool = {KorvSchedule::fromJson(Json::parse(R"({"start": "2025-01-01T09:00:00", "parent_type": "CHAT", "parent_code": "55", "origin_code": 12})")),
            KorvSchedule::fromJson(Json::parse(R"({"start": "2025-01-02T09:00:00", "parent_type": "CHAT", "parent_code": 55, "origin_code": 12, "is_deleted": true})")),
            KorvSchedule::fromJson(Json::parse(R"({"start": "2025-01-03T09:00:00", "parent_type": "BOX", "parent_code": 55, "origin_code": 12})"))};
    const auto& list = m->getSchedulesFromPool();
    EXPECT_EQ(&list, &m->korvSchedule);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].toJson()["start"], "2025-01-01T09:00:00.000");
    EXPECT_EQ(m->schedulesLoaded, true);
    pool.clear();
}

}  // namespace
