// Reading and writing the board's records: the lenient article map, the
// strict board map, comments, and the time rule.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "services/board/board_records.h"

using board::Article;
using board::Attachment;
using board::BoardMain;
using board::BoardSettings;
using board::Comment;
using korv::Json;

namespace {

Json baseArticle() {
    return Json::parse(R"({"ARTICLE_ID":"a1","BOARD_ID":3,"TITLE":"T","CONTENT":"body","ORIGINAL_AUTHOR":"7",
        "CURRENT_AUTHOR":"7","CREATED_AT":"2024-05-01T10:00:00Z","UPDATED_AT":"2024-05-01T10:00:00Z"})");
}

korv::TimePoint utc(const char* text) { return *korv::parseDateTime(std::string_view(text)); }

std::string failureOf(const Json& map) {
    try {
        Article::fromJson(map);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

}  // namespace

TEST(BoardRecords, TimesWithoutZoneAreUtcAndZonedOnesKeepTheirOffset) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        {"2024-05-01 10:00:00", "2024-05-01T10:00:00Z"},
        {"2024-05-01T10:00:00+09:00", "2024-05-01T01:00:00Z"},
        // A negative offset is a zone too: no "Z" may be glued behind it.
        {"2024-05-01T10:00:00-05:00", "2024-05-01T15:00:00Z"},
        {"2024-05-01T10:00:00.123456Z", "2024-05-01T10:00:00.123456Z"},
    };
    for (const Case& c : cases) {
        const auto parsed = board::parseBoardTime(QString::fromLatin1(c.text));
        ASSERT_TRUE(parsed) << c.text;
        EXPECT_EQ(*parsed, utc(c.expected)) << c.text;
    }
    EXPECT_FALSE(board::parseBoardTime(QStringLiteral("no date")));
    EXPECT_EQ(board::boardTimeText(utc("2024-05-01T10:00:00.5Z")), QStringLiteral("2024-05-01T10:00:00.500Z"));
}

TEST(BoardRecords, ArticleFieldsReadLenientlyFromEitherKeyForm) {
    struct Case {
        const char* name;
        const char* patch;
        std::function<void(const Article&)> check;
    };
    const Case cases[] = {
        {"numeric id", R"({"ARTICLE_ID":123})", [](const Article& a) { EXPECT_EQ(a.id, "123"); }},
        {"board id as text", R"({"BOARD_ID":"7"})", [](const Article& a) { EXPECT_EQ(a.boardId, 7); }},
        {"upper wins", R"({"TITLE":"upper","title":"camel"})", [](const Article& a) { EXPECT_EQ(a.title, "upper"); }},
        {"null upper falls back", R"({"TITLE":null,"title":"camel"})",
         [](const Article& a) { EXPECT_EQ(a.title, "camel"); }},
        {"pinned 1", R"({"IS_PINNED":1})", [](const Article& a) { EXPECT_TRUE(a.isPinned); }},
        {"pinned text 1", R"({"IS_PINNED":"1"})", [](const Article& a) { EXPECT_TRUE(a.isPinned); }},
        {"pinned TRUE", R"({"IS_PINNED":"TRUE"})", [](const Article& a) { EXPECT_TRUE(a.isPinned); }},
        {"pinned 2", R"({"IS_PINNED":2})", [](const Article& a) { EXPECT_FALSE(a.isPinned); }},
        {"pinned yes", R"({"IS_PINNED":"yes"})", [](const Article& a) { EXPECT_FALSE(a.isPinned); }},
        {"preview fills content", R"({"CONTENT":"","CONTENT_PREVIEW":"abc"})",
         [](const Article& a) {
             EXPECT_EQ(a.content, "abc");
             EXPECT_EQ(a.contentPreview, QStringLiteral("abc"));
         }},
        {"tags trimmed, empties kept", R"({"TAGS":" a , b,,c"})",
         [](const Article& a) { EXPECT_EQ(a.tags, QStringList({"a", "b", "", "c"})); }},
        {"tags list wins", R"({"TAGS":"x","tags":["y"]})", [](const Article& a) { EXPECT_EQ(a.tags, QStringList{"y"}); }},
        {"status archived", R"({"STATUS":"archived"})",
         [](const Article& a) { EXPECT_EQ(a.status, board::ArticleStatus::archived); }},
        {"status capitals", R"({"STATUS":"ARCHIVED"})",
         [](const Article& a) { EXPECT_EQ(a.status, board::ArticleStatus::published); }},
        {"liked text true", R"({"isLiked":"true"})", [](const Article& a) { EXPECT_FALSE(a.isLiked); }},
        {"liked in interaction", R"({"userInteraction":{"isLiked":true}})",
         [](const Article& a) { EXPECT_TRUE(a.isLiked); }},
        {"attachments follow the id list",
         R"({"ATTACHMENT_URLS":"f1, f2, f1","attachments":[
             {"fileId":"f3","originalName":"c.txt","filePath":"/c","mimeType":"text/plain","fileType":"document"},
             {"fileId":"f2","originalName":"b.txt","filePath":"/b","mimeType":"text/plain","fileType":"document"}]})",
         [](const Article& a) {
             EXPECT_EQ(a.attachmentUrls, QStringList({"f1", "f2"}));
             ASSERT_EQ(a.attachments.size(), 1);
             EXPECT_EQ(a.attachments.first().fileId, "f2");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Json map = baseArticle();
        map.merge_patch(Json::parse(c.patch));
        c.check(Article::fromJson(map));
    }
}

TEST(BoardRecords, PreviewIsCutOnlyFromContentOverTwoHundredUnits) {
    Json map = baseArticle();
    map["CONTENT"] = std::string(201, 'x');
    EXPECT_EQ(Article::fromJson(map).contentPreview->size(), 200);
    map["CONTENT"] = std::string(200, 'x');
    EXPECT_FALSE(Article::fromJson(map).contentPreview);
}

TEST(BoardRecords, ArticleFailuresNameTheFieldAndCarryTheInput) {
    Json noBoard = baseArticle();
    noBoard.erase("BOARD_ID");
    EXPECT_NE(failureOf(noBoard).find("Board ID must be a positive integer but was 0."), std::string::npos);
    Json badBoard = baseArticle();
    badBoard["BOARD_ID"] = "x";
    EXPECT_NE(failureOf(badBoard).find("was 0"), std::string::npos);
    Json badDate = baseArticle();
    badDate["CREATED_AT"] = "not a date";
    const std::string message = failureOf(badDate);
    EXPECT_EQ(message.rfind("Article.fromJson parsing failed: Failed to parse created date", 0), 0u) << message;
    EXPECT_NE(message.find("\nJSON data: "), std::string::npos);
}

TEST(BoardRecords, ArticleWritesCamelCaseThatReadsBackEqual) {
    Json map = baseArticle();
    map["TAGS"] = "a,b";
    map["DELEGATED_AT"] = "2024-05-02 01:02:03";
    const Article a = Article::fromJson(map);
    EXPECT_EQ(Article::fromJson(a.toJson()), a);
    EXPECT_EQ(a.copyWith(), a);
    board::ArticleChanges title;
    title.title = QStringLiteral("new");
    const Article b = a.copyWith(title);
    EXPECT_EQ(b.title, "new");
    EXPECT_EQ(b.contentPreview, a.contentPreview);
}

TEST(BoardRecords, AttachmentTypeComesFromTheName) {
    struct Case {
        const char* name;
        Json mime;
        const char* type;
        const char* expectedMime;
    } cases[] = {
        {"Photo.JPG", "application/octet-stream", "image", "image/jpeg"},
        {"clip.flv", Json(), "video", "application/octet-stream"},
        {"README", "text/x-readme", "other", "text/x-readme"},
        {"report.pdf", "x/y", "document", "application/pdf"},
    };
    for (const Case& c : cases) {
        const auto [type, mime] = Attachment::detectFileType(QString::fromLatin1(c.name), c.mime);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(mime, c.expectedMime) << c.name;
    }
    Attachment a;
    const std::pair<qint64, const char*> sizes[] = {
        {1023, "1023 B"}, {1024, "1.0 KB"}, {1536, "1.5 KB"}, {1048576, "1.0 MB"}, {1073741824, "1.0 GB"}};
    for (const auto& [bytes, text] : sizes) {
        a.fileSize = bytes;
        EXPECT_EQ(a.formattedFileSize(), text);
    }
}

TEST(BoardRecords, PermissionsFollowTheMapOrTheUserTypeDefaults) {
    BoardSettings none;
    EXPECT_TRUE(none.canWrite("1"));
    EXPECT_TRUE(none.canWrite("2"));
    EXPECT_TRUE(none.canRead("3"));
    EXPECT_FALSE(none.canWrite("3"));
    EXPECT_FALSE(none.canRead(""));

    const BoardSettings parentComments = BoardSettings::fromJson(Json::parse(R"({"permissions":{"3":2}})"));
    EXPECT_TRUE(parentComments.canRead("3"));
    EXPECT_FALSE(parentComments.canWrite("3"));
    EXPECT_FALSE(parentComments.canRead("1"));

    EXPECT_THROW(BoardSettings::fromJson(Json::parse(R"({"permissions":{"x":2}})")), board::RecordError);
    EXPECT_TRUE(BoardSettings::fromJson(Json::parse(R"({"permissions":{}})")).canWrite("1"));

    const BoardSettings levels = BoardSettings::fromJson(Json::parse(R"({"permissions":{"1":5,"3":1}})"));
    EXPECT_EQ(levels.toJson()["permissions"], Json::parse(R"({"1":5,"3":1})"));
    EXPECT_EQ(BoardSettings::fromJson(levels.toJson()), levels);
}

TEST(BoardRecords, BoardMapIsStrict) {
    const Json map = Json::parse(
        R"({"title":"B","description":"","groupCode":42,"createdBy":"7","createdAt":"2024-05-01T10:00:00Z","settings":{}})");
    const BoardMain b = BoardMain::fromJson(map);
    EXPECT_EQ(b.groupCode, "42");
    EXPECT_FALSE(b.boardId);
    EXPECT_FALSE(b.updatedAt);
    EXPECT_FALSE(b.toJson().contains("boardId"));
    EXPECT_FALSE(b.toJson().contains("updatedAt"));
    Json wrong = map;
    wrong["title"] = 5;
    EXPECT_THROW(BoardMain::fromJson(wrong), board::RecordError);
}

TEST(BoardRecords, CommentsReadLenientlyAndDropBadReplies) {
    const Comment c = Comment::fromJson(Json::parse(
        R"({"COMMENT_ID":"42","PARENT_COMMENT_ID":7.0,"STATUS":"DELETED","CREATED_AT":"2024-05-01 10:00:00",
            "replies":[{"commentId":1,"content":"r"}, 5]})"));
    EXPECT_EQ(c.commentId, 42);
    EXPECT_EQ(c.parentCommentId, 7);
    EXPECT_EQ(c.status, board::CommentStatus::deleted);
    EXPECT_EQ(c.createdAt, utc("2024-05-01T10:00:00Z"));
    EXPECT_EQ(c.replies.size(), 1);
    EXPECT_FALSE(Comment::fromJson(Json::parse(R"({"PARENT_COMMENT_ID":"x"})")).parentCommentId);
    EXPECT_EQ(Comment::fromJson(Json::parse(R"({"STATUS":"removed"})")).status, board::CommentStatus::active);
    EXPECT_THROW(Comment::fromJson(Json::parse(R"({"CREATED_AT":"not-a-date"})")), board::RecordError);
    Comment longOne;
    longOne.content = QString(51, QLatin1Char('x'));
    EXPECT_TRUE(longOne.logText().contains(QString(50, QLatin1Char('x')) + QStringLiteral("...\"")));
}
