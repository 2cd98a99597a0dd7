// The board's own database file and the local store over it: schema and
// upgrades, the logout reset while stores are held, list order and paging,
// interactions, unreadable rows and comment trees.
#include <gtest/gtest.h>

#include <QSet>

#include "lib_data/board_database_helper.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "services/board/board_offline.h"
#include "services/board/local_board_data_source.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using board::Article;
using board::LocalBoardDataSource;
using korv::Json;
using korv::sqlite::Database;

namespace {

class BoardStoreTest : public ::testing::Test {
protected:
    void SetUp() override { BoardDatabaseHelper::setStorageDirectory(dir.path()); }
    void TearDown() override { BoardDatabaseHelper::setStorageDirectory(QString()); }

    template <class T>
    T run(QCoro::Task<T> task) {
        return korvtest::runTask(std::move(task));
    }

    Database& db() { return helper.openNow(); }

    static Article article(const QString& id, qint64 boardId = 1, const QString& created = "2024-05-01T10:00:00Z") {
        Json map = Json::object();
        map["id"] = id.toStdString();
        map["boardId"] = boardId;
        map["title"] = "T";
        map["content"] = "body";
        map["originalAuthor"] = "7";
        map["currentAuthor"] = "7";
        map["createdAt"] = created.toStdString();
        map["updatedAt"] = created.toStdString();
        return Article::fromJson(map);
    }

    QStringList columns(const char* table) {
        QStringList out;
        auto info = db().prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
        while (info.step()) out << info.text(1);
        return out;
    }

    // A file at an older version, with the tables that version had.
    void writeOldFile(int version, const char* schema) {
        Database old = Database::open(BoardDatabaseHelper::databasePath());
        old.exec(schema);
        old.setUserVersion(version);
        old.close();
    }

    korvtest::TempDir dir;
    BoardDatabaseHelper helper;
    LocalBoardDataSource store{&helper};
};

const char* const kVersion1Schema =
    "CREATE TABLE board_metadata (boardId INTEGER PRIMARY KEY, title TEXT NOT NULL, groupCode TEXT NOT NULL, "
    "createdBy TEXT NOT NULL, createdAt INTEGER NOT NULL);"
    "CREATE TABLE articles (id TEXT PRIMARY KEY, boardId INTEGER NOT NULL, title TEXT NOT NULL);"
    "CREATE TABLE offline_operations (id INTEGER PRIMARY KEY AUTOINCREMENT, operationType TEXT NOT NULL, "
    "entityType TEXT NOT NULL, entityId TEXT NOT NULL, data TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "retryCount INTEGER NOT NULL DEFAULT 0, lastError TEXT);"
    "INSERT INTO offline_operations (operationType, entityType, entityId, data, createdAt) "
    "VALUES ('update', 'article', 'a1', '{}', 1);";

// Version 4: articles of the version-3 form but without contentPreview.
const char* const kVersion4Schema =
    "CREATE TABLE board_metadata (boardId INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT, "
    "groupCode TEXT NOT NULL, chatRoomCode TEXT, createdBy TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "updatedAt INTEGER, isActive INTEGER NOT NULL DEFAULT 1, settings TEXT, moderators TEXT);"
    "CREATE TABLE articles (id TEXT PRIMARY KEY, boardId INTEGER NOT NULL, title TEXT NOT NULL, "
    "content TEXT NOT NULL, richContent TEXT, originalAuthor TEXT NOT NULL, currentAuthor TEXT NOT NULL, "
    "userCode TEXT, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, isPinned INTEGER NOT NULL DEFAULT 0, "
    "tags TEXT, status TEXT NOT NULL DEFAULT 'published', metadata TEXT, attachmentUrls TEXT, "
    "viewCount INTEGER NOT NULL DEFAULT 0, likeCount INTEGER NOT NULL DEFAULT 0, delegatedBy TEXT, "
    "delegatedAt INTEGER, delegationReason TEXT);"
    "CREATE TABLE offline_operations (id INTEGER PRIMARY KEY AUTOINCREMENT, operationType TEXT NOT NULL, "
    "entityType TEXT NOT NULL, entityId TEXT NOT NULL, data TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "retryCount INTEGER NOT NULL DEFAULT 0, lastError TEXT);"
    "INSERT INTO articles (id, boardId, title, content, originalAuthor, currentAuthor, createdAt, updatedAt) VALUES "
    "('0f8fad5b-d9cb-469f-a165-70867728950e', 1, 't', 'c', '7', '7', 'x', 'x'),"
    "('temp_d5b-d9cb-469f-a165-70867728950e', 1, 't', 'c', '7', '7', 'x', 'x'),"
    "('ARTICLE_-d9cb-469f-a165-70867728950e', 1, 't', 'c', '7', '7', 'x', 'x'),"
    "('0f8fad5bd9cb469fa16570867728950e-a-b', 1, 't', 'c', '7', '7', 'x', 'x'),"
    "('short-id', 1, 't', 'c', '7', '7', 'x', 'x');";

}  // namespace

TEST_F(BoardStoreTest, NewFileHasEveryTableAndIndexAtVersion14) {
    EXPECT_EQ(db().userVersion(), 14);
    for (const char* table : {"board_metadata", "articles", "offline_operations", "article_event_summary",
                              "sync_metadata", "article_view_cache", "BOARD_ATTACHMENTS", "board_comments"}) {
        EXPECT_TRUE(db().tableExists(QString::fromLatin1(table))) << table;
    }
    auto count = db().prepare("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'");
    ASSERT_TRUE(count.step());
    EXPECT_EQ(count.int64(0), 16);
}

TEST_F(BoardStoreTest, UpgradesFromOlderVersionsReachTheSameColumns) {
    struct Case {
        int version;
        const char* schema;
    } cases[] = {{1, kVersion1Schema}, {3, kVersion4Schema}, {4, kVersion4Schema}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        run(helper.resetDatabase());
        writeOldFile(c.version, c.schema);
        EXPECT_EQ(db().userVersion(), 14);
        const QStringList cols = columns("articles");
        EXPECT_TRUE(cols.contains("contentPreview"));
        EXPECT_TRUE(cols.contains("metadata"));
        // Upgraded files carry the two newest columns last.
        EXPECT_EQ(cols.mid(cols.size() - 2), QStringList({"displayOrder", "commentCount"}));
        EXPECT_TRUE(columns("article_event_summary").contains("commentCount"));
        EXPECT_FALSE(db().tableExists("article_events"));
        // The queue is never touched by an upgrade.
        auto queued = db().prepare("SELECT COUNT(*) FROM offline_operations");
        ASSERT_TRUE(queued.step());
        EXPECT_EQ(queued.int64(0), c.version == 1 ? 1 : 0);
        // A stored article reads back as on a new file.
        run(store.saveArticle(article("a1")));
        EXPECT_TRUE(run(store.getArticle("a1")));
    }
}

TEST_F(BoardStoreTest, VersionFourDropsOnlyMalformedTemporaryIds) {
    // Step 5 and 6 run for a version-4 file without recreating articles.
    writeOldFile(4, kVersion4Schema);
    QStringList ids;
    auto rows = db().prepare("SELECT id FROM articles ORDER BY id");
    while (rows.step()) ids << rows.text(0);
    EXPECT_EQ(ids, QStringList({"0f8fad5bd9cb469fa16570867728950e-a-b", "ARTICLE_-d9cb-469f-a165-70867728950e",
                                "short-id", "temp_d5b-d9cb-469f-a165-70867728950e"}));
}

TEST_F(BoardStoreTest, VersionThirteenGainsOnlyTheArticleCommentCount) {
    writeOldFile(4, kVersion4Schema);
    // Bring a file to 13 by the same steps, then open it as 14.
    {
        Database old = Database::open(BoardDatabaseHelper::databasePath());
        BoardDatabaseHelper::upgradeDatabase(old, 4, 13);
        old.setUserVersion(13);
    }
    EXPECT_FALSE(columns("articles").isEmpty());
    EXPECT_EQ(columns("articles").last(), "commentCount");
    EXPECT_EQ(db().userVersion(), 14);
}

TEST_F(BoardStoreTest, NewerFileIsSetBackWithoutSteps) {
    writeOldFile(20, "CREATE TABLE articles (id TEXT PRIMARY KEY);");
    EXPECT_EQ(db().userVersion(), 14);
    EXPECT_EQ(columns("articles"), QStringList{"id"});
}

TEST_F(BoardStoreTest, ResetWhileStoresAreHeldGivesThemTheNewFile) {
    board::LocalAttachmentDataSource attachments(&helper);
    board::OfflineQueueService queue(&helper);
    run(store.saveArticle(article("a1")));
    run(queue.addDeleteArticleOperation("a1"));
    run(helper.resetDatabase());
    EXPECT_FALSE(BoardDatabaseHelper::isOpen());
    EXPECT_FALSE(QFile::exists(BoardDatabaseHelper::databasePath()));
    // Every store held over the reset works on the new, empty file.
    EXPECT_FALSE(run(store.getArticle("a1")));
    EXPECT_TRUE(run(queue.pending()).isEmpty());
    board::Attachment a = board::Attachment::fromJson(
        Json::parse(R"({"fileId":"f","originalName":"a.txt","filePath":"/a","mimeType":"text/plain"})"));
    a.articleId = "a2";
    run(attachments.insertOrReplace(a));
    run(store.saveArticle(article("a2").copyWith({.attachmentUrls = QStringList{"f"}})));
    EXPECT_EQ(run(store.getArticle("a2"))->attachments.size(), 1);
}

TEST_F(BoardStoreTest, EqualOrderArticlesPageWithoutRepeats) {
    // Sixty articles that tie on every key the list names.
    for (int i = 0; i < 60; ++i) run(store.saveArticle(article(QStringLiteral("a%1").arg(i, 2, 10, QChar('0')))));
    QSet<QString> seen;
    for (int page = 0; page < 3; ++page) {
        const auto list = run(store.getArticles(1, page));
        ASSERT_EQ(list.size(), 20);
        for (const Article& a : list) EXPECT_FALSE(seen.contains(a.id)) << a.id.toStdString();
        for (const Article& a : list) seen.insert(a.id);
    }
    EXPECT_EQ(seen.size(), 60);
    EXPECT_TRUE(run(store.getArticles(1, 3)).isEmpty());
}

TEST_F(BoardStoreTest, ListOrderPinnedThenDisplayOrderThenNewest) {
    Article older = article("old", 1, "2024-05-01T10:00:00Z");
    Article newer = article("new", 1, "2024-05-02T10:00:00Z");
    Article high = article("high", 1, "2024-04-01T10:00:00Z");
    high.displayOrder = 5;
    Article pinned = article("pin", 1, "2024-01-01T10:00:00Z");
    pinned.isPinned = true;
    for (const Article& a : {older, newer, high, pinned}) run(store.saveArticle(a));
    QStringList ids;
    for (const Article& a : run(store.getArticles(1, 0))) ids << a.id;
    EXPECT_EQ(ids, QStringList({"pin", "high", "new", "old"}));
}

TEST_F(BoardStoreTest, UnreadableRowIsSkippedNotTheWholePage) {
    run(store.saveArticle(article("good")));
    run(store.saveArticle(article("bad")));
    db().execute("UPDATE articles SET originalAuthor = '' WHERE id = ?", QStringLiteral("bad"));
    const auto list = run(store.getArticles(1, 0));
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list.first().id, "good");
}

TEST_F(BoardStoreTest, RepeatedInteractionMovesNoCount) {
    run(store.saveArticle(article("a1")));
    Json summary = Json::parse(R"({"articleId":"a1","boardId":1,"likeCount":3,"isLiked":false})");
    run(store.saveEventSummary(summary));
    EXPECT_TRUE(run(store.updateMyInteraction("a1", 1, true, std::nullopt)));
    EXPECT_FALSE(run(store.updateMyInteraction("a1", 1, true, std::nullopt)));
    auto list = run(store.getArticles(1, 0));
    EXPECT_EQ(list.first().likeCount, 4);
    EXPECT_TRUE(list.first().isLiked);
    run(store.updateMyInteraction("a1", 1, false, std::nullopt));
    run(store.updateMyInteraction("a1", 1, false, std::nullopt));
    EXPECT_EQ(run(store.getArticles(1, 0)).first().likeCount, 3);
    // Without a summary row nothing is created.
    EXPECT_FALSE(run(store.updateMyInteraction("zz", 1, true, std::nullopt)));
}

TEST_F(BoardStoreTest, LocalOnlyBoardsTakeNegativeKeys) {
    const Json map = Json::parse(
        R"({"title":"B","description":"","groupCode":"g","createdBy":"7","createdAt":"2024-05-01T10:00:00Z","settings":{}})");
    board::BoardMain local = board::BoardMain::fromJson(map);
    EXPECT_EQ(run(store.saveBoardMetadata(local)), -1);
    EXPECT_EQ(run(store.saveBoardMetadata(local)), -2);
    board::BoardMain server = local;
    server.boardId = 1;
    EXPECT_EQ(run(store.saveBoardMetadata(server)), 1);
    EXPECT_EQ(run(store.getBoardsByGroup("g")).size(), 3);
    run(store.deleteBoardMetadata(1));
    EXPECT_EQ(run(store.getBoardsByGroup("g")).size(), 2);
    EXPECT_TRUE(run(store.getBoardMetadata(1)));
}

TEST_F(BoardStoreTest, CommentTreeNewestFirstWithRepliesOldestFirst) {
    const auto comment = [](qint64 id, std::optional<qint64> parent) {
        board::Comment c;
        c.commentId = id;
        c.articleId = "a1";
        c.boardId = 1;
        c.parentCommentId = parent;
        c.createdAt = c.updatedAt = korv::nowMicros();
        return c;
    };
    board::Comment top = comment(1, std::nullopt);
    top.replies = {comment(4, 1), comment(3, 1)};
    run(store.saveComments({top, comment(2, std::nullopt), comment(5, 3)}));
    run(store.deleteComment(2));
    const auto tree = run(store.getComments("a1"));
    ASSERT_EQ(tree.size(), 2);
    EXPECT_EQ(tree[0].commentId, 2);
    EXPECT_EQ(tree[0].status, board::CommentStatus::deleted);
    ASSERT_EQ(tree[1].replies.size(), 2);
    EXPECT_EQ(tree[1].replies[0].commentId, 3);
}
