#include "lib_data/board_database_helper.h"

#include <functional>
#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"

using korv::sqlite::Database;

namespace board_db_detail {

std::unique_ptr<Database>& boardHandle() {
    static std::unique_ptr<Database> handle;
    return handle;
}

QString& boardDirectoryOverride() {
    static QString directory;
    return directory;
}

// ---- the new-file schema, in creation order

const char* const kBoardMetadataTable =
    "CREATE TABLE board_metadata (boardId INTEGER PRIMARY KEY, title TEXT NOT NULL, description TEXT, "
    "groupCode TEXT NOT NULL, chatRoomCode TEXT, createdBy TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "updatedAt INTEGER, isActive INTEGER NOT NULL DEFAULT 1, settings TEXT, moderators TEXT, "
    "FOREIGN KEY (groupCode) REFERENCES groups (groupCode))";

const char* const kArticlesTable =
    "CREATE TABLE articles (id TEXT PRIMARY KEY, boardId INTEGER NOT NULL, title TEXT NOT NULL, "
    "content TEXT NOT NULL, contentPreview TEXT, richContent TEXT, originalAuthor TEXT NOT NULL, "
    "currentAuthor TEXT NOT NULL, userCode TEXT, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, "
    "isPinned INTEGER NOT NULL DEFAULT 0, displayOrder INTEGER NOT NULL DEFAULT 0, tags TEXT, "
    "status TEXT NOT NULL DEFAULT 'published', metadata TEXT, attachmentUrls TEXT, "
    "viewCount INTEGER NOT NULL DEFAULT 0, likeCount INTEGER NOT NULL DEFAULT 0, "
    "commentCount INTEGER NOT NULL DEFAULT 0, delegatedBy TEXT, delegatedAt INTEGER, delegationReason TEXT, "
    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId))";

// The articles table as versions 3 to 9 knew it (no displayOrder, no commentCount).
const char* const kArticlesV3Table =
    "CREATE TABLE articles (id TEXT PRIMARY KEY, boardId INTEGER NOT NULL, title TEXT NOT NULL, "
    "content TEXT NOT NULL, contentPreview TEXT, richContent TEXT, originalAuthor TEXT NOT NULL, "
    "currentAuthor TEXT NOT NULL, userCode TEXT, createdAt INTEGER NOT NULL, updatedAt INTEGER NOT NULL, "
    "isPinned INTEGER NOT NULL DEFAULT 0, tags TEXT, status TEXT NOT NULL DEFAULT 'published', metadata TEXT, "
    "attachmentUrls TEXT, viewCount INTEGER NOT NULL DEFAULT 0, likeCount INTEGER NOT NULL DEFAULT 0, "
    "delegatedBy TEXT, delegatedAt INTEGER, delegationReason TEXT, "
    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId))";

const char* const kOfflineTable =
    "CREATE TABLE offline_operations (id INTEGER PRIMARY KEY AUTOINCREMENT, operationType TEXT NOT NULL, "
    "entityType TEXT NOT NULL, entityId TEXT NOT NULL, data TEXT NOT NULL, createdAt INTEGER NOT NULL, "
    "retryCount INTEGER NOT NULL DEFAULT 0, lastError TEXT)";

const char* const kSummaryTable =
    "CREATE TABLE article_event_summary (articleId TEXT NOT NULL, boardId INTEGER NOT NULL, "
    "likeCount INTEGER NOT NULL DEFAULT 0, commentCount INTEGER NOT NULL DEFAULT 0, "
    "bookmarkCount INTEGER NOT NULL DEFAULT 0, isLiked INTEGER NOT NULL DEFAULT 0, "
    "isBookmarked INTEGER NOT NULL DEFAULT 0, updatedAt TEXT NOT NULL, PRIMARY KEY (boardId, articleId), "
    "FOREIGN KEY (articleId) REFERENCES articles (id) ON DELETE CASCADE, "
    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId) ON DELETE CASCADE)";

const char* const kSummaryV9Table =
    "CREATE TABLE article_event_summary (articleId TEXT NOT NULL, boardId INTEGER NOT NULL, "
    "likeCount INTEGER NOT NULL DEFAULT 0, bookmarkCount INTEGER NOT NULL DEFAULT 0, "
    "isLiked INTEGER NOT NULL DEFAULT 0, isBookmarked INTEGER NOT NULL DEFAULT 0, updatedAt TEXT NOT NULL, "
    "PRIMARY KEY (boardId, articleId), FOREIGN KEY (articleId) REFERENCES articles (id) ON DELETE CASCADE, "
    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId) ON DELETE CASCADE)";

const char* const kSyncTable =
    "CREATE TABLE %1 sync_metadata (boardId INTEGER PRIMARY KEY, lastSummarySyncTime TEXT, serverTimestamp TEXT, "
    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId) ON DELETE CASCADE)";

const char* const kViewCacheTable =
    "CREATE TABLE %1 article_view_cache (articleId TEXT PRIMARY KEY, viewCount INTEGER NOT NULL DEFAULT 0, "
    "cachedAt TEXT NOT NULL, FOREIGN KEY (articleId) REFERENCES articles (id) ON DELETE CASCADE)";

const char* const kAttachmentsTable =
    "CREATE TABLE %1 BOARD_ATTACHMENTS (FILE_ID TEXT PRIMARY KEY, ARTICLE_ID TEXT NOT NULL, "
    "ORIGINAL_NAME TEXT NOT NULL, FILE_HASH TEXT NOT NULL, STORED_NAME TEXT NOT NULL, FILE_PATH TEXT NOT NULL, "
    "FILE_SIZE INTEGER NOT NULL, MIME_TYPE TEXT NOT NULL, FILE_TYPE TEXT NOT NULL, URL TEXT NOT NULL, "
    "UPLOADED_AT TEXT NOT NULL, DISPLAY_ORDER INTEGER DEFAULT 0, IS_DELETED INTEGER DEFAULT 0, UNIQUE(FILE_ID))";

const char* const kCommentsTable =
    "CREATE TABLE %1 board_comments (commentId INTEGER PRIMARY KEY, articleId TEXT NOT NULL, "
    "boardId INTEGER NOT NULL, parentCommentId INTEGER, userCode INTEGER NOT NULL, authorName TEXT NOT NULL, "
    "content TEXT NOT NULL, createdAt TEXT NOT NULL, updatedAt TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'active', FOREIGN KEY (articleId) REFERENCES articles (id) ON DELETE CASCADE)";

QString withClause(const char* sql, bool ifNotExists) {
    return QString::fromLatin1(sql).arg(ifNotExists ? QStringLiteral("IF NOT EXISTS") : QString());
}

const char* const kBoardIndexes[] = {
    "CREATE INDEX idx_board_metadata_group ON board_metadata (groupCode)",
    "CREATE INDEX idx_board_metadata_chatroom ON board_metadata (groupCode, chatRoomCode)",
};
const char* const kArticleIndexes[] = {
    "CREATE INDEX idx_articles_board ON articles (boardId)",
    "CREATE INDEX idx_articles_author ON articles (currentAuthor)",
    "CREATE INDEX idx_articles_status ON articles (status)",
    "CREATE INDEX idx_articles_created ON articles (createdAt DESC)",
    "CREATE INDEX idx_articles_pinned ON articles (isPinned, createdAt DESC)",
};
const char* const kAttachmentIndexes[] = {
    "CREATE INDEX %1 idx_attachments_article ON BOARD_ATTACHMENTS (ARTICLE_ID)",
    "CREATE INDEX %1 idx_attachments_hash ON BOARD_ATTACHMENTS (FILE_HASH)",
    "CREATE INDEX %1 idx_attachments_uploaded ON BOARD_ATTACHMENTS (UPLOADED_AT)",
};
const char* const kSummaryIndexes[] = {
    "CREATE INDEX idx_summary_board_updated ON article_event_summary (boardId, updatedAt)",
    "CREATE INDEX idx_summary_article ON article_event_summary (articleId)",
};
const char* const kCommentIndexes[] = {
    "CREATE INDEX %1 idx_comments_article ON board_comments (articleId, status)",
    "CREATE INDEX %1 idx_comments_parent ON board_comments (parentCommentId)",
};

void boardDbLog(const QString& text) { qaivDebug_BOARD(text); }

// A temporary id that lost its prefix: 36 characters in the UUID layout.
const char* const kMalformedIdCondition =
    "length(id) = 36 AND id LIKE '%-%-%-%-%' AND id NOT LIKE 'temp_%' AND id NOT LIKE 'article_%'";

void removeMalformedIds(Database& db) {
    QStringList ids;
    auto select = db.prepare(QStringLiteral("SELECT id FROM articles WHERE ") + QLatin1String(kMalformedIdCondition));
    while (select.step()) ids << select.text(0);
    if (ids.isEmpty()) {
        boardDbLog(QStringLiteral("[BoardDB] v6: 정리할 임시 ID 없음"));
        return;
    }
    boardDbLog(QStringLiteral("[BoardDB] v6: 잘못된 임시 ID %1개").arg(ids.size()));
    for (const QString& id : std::as_const(ids)) boardDbLog(QStringLiteral("  - ") + id);
    const int removed = db.execute(QStringLiteral("DELETE FROM articles WHERE ") + QLatin1String(kMalformedIdCondition));
    boardDbLog(QStringLiteral("[BoardDB] v6: %1개 삭제").arg(removed));
}

bool hasColumn(Database& db, const char* table, const char* column) {
    auto info = db.prepare(QStringLiteral("PRAGMA table_info(%1)").arg(QLatin1String(table)));
    while (info.step()) {
        if (info.text(1) == QLatin1String(column)) return true;
    }
    return false;
}

void runStep(Database& db, int version, const std::function<void()>& step) {
    boardDbLog(QStringLiteral("[BoardDB] v%1 업그레이드 시작").arg(version));
    step();
    boardDbLog(QStringLiteral("[BoardDB] v%1 업그레이드 완료").arg(version));
    (void)db;
}

}  // namespace board_db_detail

using namespace board_db_detail;

QString BoardDatabaseHelper::storageDirectory() {
    const QString& custom = boardDirectoryOverride();
    return custom.isEmpty() ? KorvDatabaseHelper::getSafeStoragePath() : custom;
}

void BoardDatabaseHelper::setStorageDirectory(const QString& directory) {
    if (auto& handle = boardHandle()) {
        handle->close();
        handle.reset();
    }
    boardDirectoryOverride() = directory;
}

QString BoardDatabaseHelper::databasePath() { return QDir(storageDirectory()).filePath(kFileName); }

bool BoardDatabaseHelper::isOpen() { return boardHandle() != nullptr; }

Database& BoardDatabaseHelper::openNow() {
    auto& handle = boardHandle();
    if (handle) return *handle;
    const QString path = databasePath();
    boardDbLog(QStringLiteral("[BoardDB] initDatabase 시작: ") + path);
    QDir().mkpath(storageDirectory());
    auto db = std::make_unique<Database>(Database::open(path));
    // The whole version change and the new version commit together; a failing
    // step leaves the file as it was and no connection behind.
    try {
        db->exec("BEGIN EXCLUSIVE");
        const int old = db->userVersion();
        if (old == 0) {
            createTables(*db);
        } else if (old < kVersion) {
            upgradeDatabase(*db, old, kVersion);
        }
        db->setUserVersion(kVersion);
        db->exec("COMMIT");
    } catch (...) {
        try {
            if (db->inTransaction()) db->exec("ROLLBACK");
        } catch (const std::exception& e) {
            boardDbLog(QStringLiteral("[BoardDB] rollback 실패: ") + QString::fromUtf8(e.what()));
        }
        db->close();
        throw;
    }
    boardDbLog(QStringLiteral("[BoardDB] initDatabase 완료"));
    handle = std::move(db);
    return *handle;
}

QCoro::Task<Database*> BoardDatabaseHelper::database() { co_return &openNow(); }

QCoro::Task<void> BoardDatabaseHelper::resetDatabase() {
    if (auto& handle = boardHandle()) {
        handle->close();
        handle.reset();
    }
    const QString path = databasePath();
    for (const QString& file : {path, path + QStringLiteral("-wal"), path + QStringLiteral("-shm")}) {
        if (QFile::exists(file) && !QFile::remove(file)) {
            throw std::runtime_error(("cannot delete " + file).toStdString());
        }
    }
    boardDbLog(QStringLiteral("[BoardDB] resetDatabase 완료"));
    co_return;
}

void BoardDatabaseHelper::createTables(Database& db) {
    db.exec(kBoardMetadataTable);
    db.exec(kArticlesTable);
    db.exec(kOfflineTable);
    db.exec(kSummaryTable);
    db.exec(withClause(kSyncTable, false));
    db.exec(withClause(kViewCacheTable, false));
    db.exec(withClause(kAttachmentsTable, false));
    db.exec(withClause(kCommentsTable, false));
    for (const char* sql : kBoardIndexes) db.exec(sql);
    for (const char* sql : kArticleIndexes) db.exec(sql);
    db.exec("CREATE INDEX idx_offline_operations_type ON offline_operations (operationType, entityType)");
    for (const char* sql : kAttachmentIndexes) db.exec(withClause(sql, false));
    for (const char* sql : kSummaryIndexes) db.exec(sql);
    db.exec("CREATE INDEX idx_view_cache_cached ON article_view_cache (cachedAt)");
    for (const char* sql : kCommentIndexes) db.exec(withClause(sql, false));
    boardDbLog(QStringLiteral("[BoardDB] 테이블 생성 완료 (v%1)").arg(kVersion));
}

void BoardDatabaseHelper::upgradeDatabase(Database& db, int old, int target) {
    boardDbLog(QStringLiteral("[BoardDB] 업그레이드 %1 → %2").arg(old).arg(target));
    const auto due = [old, target](int step) { return old < step && step <= target; };
    if (due(2)) runStep(db, 2, [&] { db.exec("ALTER TABLE articles ADD COLUMN metadata TEXT"); });
    if (due(3)) {
        runStep(db, 3, [&] {
            db.exec("DROP TABLE IF EXISTS articles");
            db.exec("DROP TABLE IF EXISTS board_metadata");
            db.exec(kBoardMetadataTable);
            db.exec(kArticlesV3Table);
            for (const char* sql : kBoardIndexes) db.exec(sql);
            for (const char* sql : kArticleIndexes) db.exec(sql);
        });
    }
    if (due(4)) {
        runStep(db, 4, [&] {
            db.exec("DROP TABLE IF EXISTS articles");
            db.exec(kArticlesV3Table);
            for (const char* sql : kArticleIndexes) db.exec(sql);
        });
    }
    if (old == 4 && target >= 5) {
        runStep(db, 5, [&] {
            if (!hasColumn(db, "articles", "contentPreview")) {
                db.exec("ALTER TABLE articles ADD COLUMN contentPreview TEXT");
            } else {
                boardDbLog(QStringLiteral("[BoardDB] contentPreview 컬럼 이미 있음"));
            }
        });
    }
    if (due(6)) runStep(db, 6, [&] { removeMalformedIds(db); });
    if (due(7)) {
        runStep(db, 7, [&] {
            db.exec("CREATE TABLE article_event_summary (articleId TEXT PRIMARY KEY, boardId INTEGER NOT NULL, "
                    "viewCount INTEGER NOT NULL DEFAULT 0, likeCount INTEGER NOT NULL DEFAULT 0, "
                    "shareCount INTEGER NOT NULL DEFAULT 0, bookmarkCount INTEGER NOT NULL DEFAULT 0, "
                    "lastEventSyncAt TEXT NOT NULL, FOREIGN KEY (articleId) REFERENCES articles (id), "
                    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId))");
            db.exec("CREATE INDEX idx_article_event_summary_board ON article_event_summary (boardId)");
            db.exec("CREATE INDEX idx_article_event_summary_sync ON article_event_summary (lastEventSyncAt)");
        });
    }
    if (due(8)) {
        runStep(db, 8, [&] {
            db.exec("CREATE TABLE article_events (eventId INTEGER PRIMARY KEY, articleId TEXT NOT NULL, "
                    "boardId INTEGER NOT NULL, eventType TEXT NOT NULL, userCode INTEGER NOT NULL, "
                    "createdAt TEXT NOT NULL, FOREIGN KEY (articleId) REFERENCES articles (id), "
                    "FOREIGN KEY (boardId) REFERENCES board_metadata (boardId), "
                    "UNIQUE(articleId, userCode, eventType))");
            db.exec("CREATE INDEX idx_article_events_board ON article_events (boardId)");
            db.exec("CREATE INDEX idx_article_events_article ON article_events (articleId)");
            db.exec("CREATE INDEX idx_article_events_type ON article_events (eventType)");
            db.exec("CREATE INDEX idx_article_events_user ON article_events (userCode)");
        });
    }
    if (due(9)) {
        runStep(db, 9, [&] {
            db.exec("DROP TABLE IF EXISTS article_events");
            db.exec("DROP TABLE IF EXISTS article_event_summary");
            db.exec(kSummaryV9Table);
            for (const char* sql : kSummaryIndexes) db.exec(sql);
            db.exec(withClause(kSyncTable, true));
            db.exec(withClause(kViewCacheTable, true));
            db.exec("CREATE INDEX idx_view_cache_cached ON article_view_cache (cachedAt)");
        });
    }
    if (due(10)) {
        runStep(db, 10, [&] { db.exec("ALTER TABLE articles ADD COLUMN displayOrder INTEGER NOT NULL DEFAULT 0"); });
    }
    if (due(11)) {
        runStep(db, 11, [&] {
            db.exec(withClause(kAttachmentsTable, true));
            for (const char* sql : kAttachmentIndexes) db.exec(withClause(sql, true));
        });
    }
    if (due(12)) {
        runStep(db, 12, [&] {
            db.exec(withClause(kCommentsTable, true));
            for (const char* sql : kCommentIndexes) db.exec(withClause(sql, true));
        });
    }
    if (due(13)) {
        runStep(db, 13, [&] {
            db.exec("ALTER TABLE article_event_summary ADD COLUMN commentCount INTEGER NOT NULL DEFAULT 0");
        });
    }
    if (due(14)) {
        runStep(db, 14, [&] { db.exec("ALTER TABLE articles ADD COLUMN commentCount INTEGER NOT NULL DEFAULT 0"); });
    }
}
