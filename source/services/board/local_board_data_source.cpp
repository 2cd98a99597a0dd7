#include "services/board/local_board_data_source.h"

#include <QHash>

#include "common/debug_log.h"
#include "lib_data/board_database_helper.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "lib_data/sqlite/sqlite_json.h"

using korv::sqlite::Database;
using korv::sqlite::Statement;
using korv::sqlite::Transaction;

namespace board {

namespace local_store_detail {

// Fixed statement texts: compiled once and reused.
Statement prepared(Database& db, const char* sql, std::initializer_list<Json> args) {
    Statement stmt = db.prepareCached(sql);
    int index = 0;
    for (const Json& arg : args) korv::sqlite::bindJson(stmt, ++index, arg);
    return stmt;
}

void run(Database& db, const char* sql, std::initializer_list<Json> args) { prepared(db, sql, args).run(); }

QList<Json> rows(Database& db, const QString& sql, const QList<Json>& args) {
    Statement stmt = db.prepare(sql);
    int index = 0;
    for (const Json& arg : args) korv::sqlite::bindJson(stmt, ++index, arg);
    QList<Json> out;
    while (stmt.step()) out << korv::sqlite::readRow(stmt);
    return out;
}

std::string s(const QString& text) { return text.toStdString(); }

const Json& field(const Json& row, const char* key) {
    static const Json none;
    auto it = row.find(key);
    return it == row.end() ? none : *it;
}

// The integer rule of the list query: integers, decimal or 0x texts, else 0.
qint64 intRule(const Json& value) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).trimmed();
        bool ok = false;
        qint64 n = text.toLongLong(&ok, 10);
        if (ok) return n;
        if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
            n = text.mid(2).toLongLong(&ok, 16);
            if (ok) return n;
        }
    }
    return 0;
}

QStringList textsOf(const Json& list) {
    QStringList out;
    if (!list.is_array()) return out;
    for (const Json& item : list) {
        if (item.is_string()) out << QString::fromStdString(item.get<std::string>());
    }
    return out;
}

Json attachmentMap(const Json& row) {
    Json map = Json::object();
    for (const char* key : {"FILE_ID", "ARTICLE_ID", "ORIGINAL_NAME", "FILE_HASH", "STORED_NAME", "FILE_PATH",
                            "FILE_SIZE", "MIME_TYPE", "FILE_TYPE", "URL", "UPLOADED_AT", "DISPLAY_ORDER"}) {
        map[key] = field(row, key);
    }
    return map;
}

// Attachment rows of the ids that are not deleted, in display order.
Json attachmentsByIds(Database& db, const QStringList& ids) {
    QString sql = QStringLiteral("SELECT * FROM BOARD_ATTACHMENTS WHERE FILE_ID IN (");
    QList<Json> args;
    for (int i = 0; i < ids.size(); ++i) {
        sql += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
        args << Json(s(ids.at(i)));
    }
    sql += QStringLiteral(") AND IS_DELETED = 0 ORDER BY DISPLAY_ORDER ASC, UPLOADED_AT ASC");
    Json out = Json::array();
    for (const Json& row : rows(db, sql, args)) out.push_back(attachmentMap(row));
    return out;
}

Json attachmentsByArticle(Database& db, const QString& articleId) {
    Json out = Json::array();
    const QString sql = QStringLiteral(
        "SELECT * FROM BOARD_ATTACHMENTS WHERE ARTICLE_ID = ? AND IS_DELETED = 0 "
        "ORDER BY DISPLAY_ORDER ASC, UPLOADED_AT ASC");
    for (const Json& row : rows(db, sql, {Json(s(articleId))})) out.push_back(attachmentMap(row));
    return out;
}

Json boardMapOf(const Json& row) {
    Json map = Json::object();
    for (const char* key : {"boardId", "title", "description", "groupCode", "createdBy", "createdAt", "updatedAt"}) {
        map[key] = field(row, key);
    }
    map["settings"] = parseJsonField(field(row, "settings"), Json::object());
    const Json moderators = parseJsonField(field(row, "moderators"), Json::array());
    Json list = Json::array();
    for (const QString& m : textsOf(moderators)) list.push_back(s(m));
    map["moderators"] = list;
    const Json& active = field(row, "isActive");
    if (!active.is_number_integer()) throw RecordError(QStringLiteral("board isActive must be an integer"));
    map["isActive"] = active.get<qint64>() == 1;
    return map;
}

Json summaryRow(const Json& summary) {
    const auto count = [&summary](const char* key) -> qint64 {
        const Json& v = field(summary, key);
        return v.is_number_integer() ? v.get<qint64>() : 0;
    };
    const auto flag = [&summary](const char* key) -> int {
        const Json& v = field(summary, key);
        return (v == Json(true) || (v.is_number_integer() && v.get<qint64>() == 1)) ? 1 : 0;
    };
    Json row = Json::object();
    row["articleId"] = field(summary, "articleId");
    row["boardId"] = field(summary, "boardId");
    row["likeCount"] = count("likeCount");
    row["commentCount"] = count("commentCount");
    row["bookmarkCount"] = count("bookmarkCount");
    row["isLiked"] = flag("isLiked");
    row["isBookmarked"] = flag("isBookmarked");
    const Json& updated = field(summary, "updatedAt");
    row["updatedAt"] = updated.is_null() ? Json(s(boardTimeText(korv::nowMicros()))) : updated;
    return row;
}

void writeSummary(Database& db, const Json& row) {
    run(db,
        "INSERT OR REPLACE INTO article_event_summary (articleId, boardId, likeCount, commentCount, bookmarkCount, "
        "isLiked, isBookmarked, updatedAt) VALUES (?, ?, ?, ?, ?, ?, ?, ?)",
        {row["articleId"], row["boardId"], row["likeCount"], row["commentCount"], row["bookmarkCount"], row["isLiked"],
         row["isBookmarked"], row["updatedAt"]});
}

void writeComment(Database& db, const Comment& c) {
    const Json j = c.toJson();
    run(db,
        "INSERT OR REPLACE INTO board_comments (commentId, articleId, boardId, parentCommentId, userCode, authorName, "
        "content, createdAt, updatedAt, status) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {j["commentId"], j["articleId"], j["boardId"], j["parentCommentId"], j["userCode"], j["authorName"],
         j["content"], j["createdAt"], j["updatedAt"], j["status"]});
}

void writeAttachment(Database& db, const Attachment& a) {
    const Json r = a.toSqliteMap();
    run(db,
        "INSERT OR REPLACE INTO BOARD_ATTACHMENTS (FILE_ID, ARTICLE_ID, ORIGINAL_NAME, FILE_HASH, STORED_NAME, "
        "FILE_PATH, FILE_SIZE, MIME_TYPE, FILE_TYPE, URL, UPLOADED_AT, DISPLAY_ORDER, IS_DELETED) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {r["FILE_ID"], r["ARTICLE_ID"], r["ORIGINAL_NAME"], r["FILE_HASH"], r["STORED_NAME"], r["FILE_PATH"],
         r["FILE_SIZE"], r["MIME_TYPE"], r["FILE_TYPE"], r["URL"], r["UPLOADED_AT"], r["DISPLAY_ORDER"],
         r["IS_DELETED"]});
}

}  // namespace local_store_detail

using namespace local_store_detail;

Json parseJsonField(const Json& value, const Json& fallback) {
    if (value.is_null()) return fallback;
    std::string text = value.is_string() ? value.get<std::string>() : value.dump();
    if (text.empty()) return fallback;
    try {
        return Json::parse(text);
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("JSON 필드 파싱 실패: %1 (%2)")
                            .arg(QString::fromStdString(text), QString::fromUtf8(e.what())));
        return fallback;
    }
}

// ---- articles

QCoro::Task<void> LocalBoardDataSource::saveArticle(Article article) {
    Database* db = co_await _helper->database();
    const Json j = article.toJson();
    run(*db,
        "INSERT OR REPLACE INTO articles (id, boardId, title, content, contentPreview, richContent, originalAuthor, "
        "currentAuthor, userCode, createdAt, updatedAt, isPinned, displayOrder, tags, status, metadata, "
        "attachmentUrls, viewCount, likeCount, commentCount, delegatedBy, delegatedAt, delegationReason) "
        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {j["id"], j["boardId"], j["title"], j["content"], j["contentPreview"], j["richContent"], j["originalAuthor"],
         j["currentAuthor"], j["userCode"], j["createdAt"], j["updatedAt"], j["isPinned"].get<bool>() ? 1 : 0,
         j["displayOrder"], Json(j["tags"].dump()), j["status"], Json(j["metadata"].dump()),
         Json(j["attachmentUrls"].dump()), j["viewCount"], j["likeCount"], j["commentCount"], j["delegatedBy"],
         j["delegatedAt"], j["delegationReason"]});
}

QCoro::Task<std::optional<Article>> LocalBoardDataSource::getArticle(QString articleId) {
    Database* db = co_await _helper->database();
    const auto found = rows(*db, QStringLiteral("SELECT * FROM articles WHERE id = ? AND status != ? LIMIT 1"),
                            {Json(s(articleId)), Json("deleted")});
    if (found.isEmpty()) co_return std::nullopt;
    const Json& row = found.first();
    const QStringList ids = textsOf(parseJsonField(field(row, "attachmentUrls"), Json::array()));
    Json attachments = ids.isEmpty() ? Json::array() : attachmentsByIds(*db, ids);
    if (attachments.empty()) attachments = attachmentsByArticle(*db, articleId);
    Json map = Json::object();
    for (const char* key : {"id", "boardId", "title", "content", "contentPreview", "richContent", "originalAuthor",
                            "currentAuthor", "userCode", "createdAt", "updatedAt", "status", "viewCount", "likeCount",
                            "delegatedBy", "delegatedAt", "delegationReason"}) {
        map[key] = field(row, key);
    }
    const Json& pinned = field(row, "isPinned");
    if (!pinned.is_number_integer()) throw RecordError(QStringLiteral("article isPinned must be an integer"));
    map["isPinned"] = pinned.get<qint64>() == 1;
    map["displayOrder"] = field(row, "displayOrder").is_null() ? Json(0) : field(row, "displayOrder");
    Json tags = Json::array();
    for (const QString& t : textsOf(parseJsonField(field(row, "tags"), Json::array()))) tags.push_back(s(t));
    map["tags"] = tags;
    const Json metadata = parseJsonField(field(row, "metadata"), Json::object());
    map["metadata"] = metadata.is_object() ? metadata : Json::object();
    Json idList = Json::array();
    for (const QString& id : ids) idList.push_back(s(id));
    map["attachmentUrls"] = idList;
    map["attachments"] = attachments;
    co_return Article::fromJson(map);
}

QCoro::Task<std::optional<LocalBoardDataSource::StoredBody>> LocalBoardDataSource::getStoredBody(QString articleId) {
    Database* db = co_await _helper->database();
    auto stmt = db->prepareCached("SELECT content, richContent, updatedAt FROM articles WHERE id = ? AND status != 'deleted'");
    stmt.bindAll(articleId);
    if (!stmt.step()) co_return std::nullopt;
    StoredBody body;
    body.content = stmt.text(0);
    if (!stmt.isNull(1)) body.richContent = stmt.text(1);
    body.updatedAt = stmt.text(2);
    co_return body;
}

QCoro::Task<void> LocalBoardDataSource::deleteArticle(QString articleId) {
    Database* db = co_await _helper->database();
    run(*db, "UPDATE articles SET status = ? WHERE id = ?", {Json("deleted"), Json(s(articleId))});
}

QCoro::Task<QList<Article>> LocalBoardDataSource::getArticles(qint64 boardId, int page) {
    return getCachedArticles(boardId, page * kBoardPageSize);
}

QCoro::Task<QList<Article>> LocalBoardDataSource::getCachedArticles(qint64 boardId, int offset) {
    Database* db = co_await _helper->database();
    const QString sql = QStringLiteral(
        "SELECT a.id, a.boardId, a.title, a.contentPreview, a.content, a.richContent, a.originalAuthor, "
        "a.currentAuthor, a.userCode, a.createdAt, a.updatedAt, a.isPinned, a.displayOrder, a.status, a.tags, "
        "a.attachmentUrls, a.metadata, "
        "COALESCE(s.likeCount, 0) as likeCount, "
        "COALESCE(s.commentCount, a.commentCount, 0) as commentCount, "
        "COALESCE(s.bookmarkCount, 0) as bookmarkCount, "
        "COALESCE(s.isLiked, 0) as isLiked, "
        "COALESCE(s.isBookmarked, 0) as isBookmarked, "
        "COALESCE(v.viewCount, a.viewCount, 0) as viewCount "
        "FROM articles a "
        "LEFT JOIN article_event_summary s ON a.id = s.articleId "
        "LEFT JOIN article_view_cache v ON a.id = v.articleId "
        "WHERE a.boardId = ? AND a.status = 'published' "
        "ORDER BY a.isPinned DESC, CASE WHEN a.isPinned = 1 THEN a.updatedAt END DESC, "
        "CASE WHEN a.isPinned = 0 THEN a.displayOrder END DESC, a.createdAt DESC, a.id ASC "
        "LIMIT ? OFFSET ?");
    const auto found = rows(*db, sql, {Json(boardId), Json(kBoardPageSize), Json(offset)});
    QList<Article> out;
    for (const Json& row : found) {
        try {
            if (!field(row, "id").is_string()) throw RecordError(QStringLiteral("article id must be a text"));
            const QStringList ids = textsOf(parseJsonField(field(row, "attachmentUrls"), Json::array()));
            Json map = Json::object();
            for (const char* key : {"id", "boardId", "title", "contentPreview", "richContent", "status"}) {
                map[key] = field(row, key);
            }
            for (const char* key : {"content", "originalAuthor", "currentAuthor", "userCode"}) {
                map[key] = field(row, key).is_null() ? Json("") : field(row, key);
            }
            for (const char* key : {"createdAt", "updatedAt"}) {
                const Json& v = field(row, key);
                std::optional<TimePoint> t;
                if (v.is_string()) t = parseBoardTime(QString::fromStdString(v.get<std::string>()));
                if (!t && (v.is_number_integer() || v.is_string())) {
                    t = TimePoint(std::chrono::milliseconds(intRule(v)));
                }
                map[key] = s(boardTimeText(t.value_or(TimePoint{})));
            }
            map["isPinned"] = intRule(field(row, "isPinned")) == 1;
            for (const char* key : {"displayOrder", "viewCount", "likeCount", "commentCount", "bookmarkCount"}) {
                map[key] = intRule(field(row, key));
            }
            map["isLiked"] = intRule(field(row, "isLiked")) == 1;
            map["isBookmarked"] = intRule(field(row, "isBookmarked")) == 1;
            Json tags = Json::array();
            for (const QString& t : textsOf(parseJsonField(field(row, "tags"), Json::array()))) tags.push_back(s(t));
            map["tags"] = tags;
            Json idList = Json::array();
            for (const QString& id : ids) idList.push_back(s(id));
            map["attachmentUrls"] = idList;
            map["attachments"] = ids.isEmpty() ? Json::array() : attachmentsByIds(*db, ids);
            const Json metadata = parseJsonField(field(row, "metadata"), Json::object());
            map["metadata"] = metadata.is_object() ? metadata : Json::object();
            out << Article::fromJson(map);
        } catch (const std::exception& e) {
            // One unreadable row must not hide the whole page.
            qaivDebug_BOARD(QStringLiteral("목록 행 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return out;
}

QCoro::Task<std::optional<QString>> LocalBoardDataSource::getMostRecentArticleUpdateTime(qint64 boardId) {
    Database* db = co_await _helper->database();
    const auto found = rows(
        *db, QStringLiteral("SELECT MAX(updatedAt) as maxUpdatedAt FROM articles WHERE boardId = ? AND status = 'published'"),
        {Json(boardId)});
    const Json& v = found.isEmpty() ? Json() : found.first()["maxUpdatedAt"];
    if (!v.is_string()) co_return std::nullopt;
    co_return QString::fromStdString(v.get<std::string>());
}

QCoro::Task<std::optional<QString>> LocalBoardDataSource::getMostRecentEventSummaryTime(qint64 boardId) {
    Database* db = co_await _helper->database();
    const auto found = rows(
        *db, QStringLiteral("SELECT MAX(updatedAt) as maxUpdatedAt FROM article_event_summary WHERE boardId = ?"),
        {Json(boardId)});
    const Json& v = found.isEmpty() ? Json() : found.first()["maxUpdatedAt"];
    if (!v.is_string()) co_return std::nullopt;
    co_return QString::fromStdString(v.get<std::string>());
}

// ---- summaries

QCoro::Task<void> LocalBoardDataSource::saveEventSummary(Json summary) {
    Database* db = co_await _helper->database();
    writeSummary(*db, summaryRow(summary));
}

QCoro::Task<int> LocalBoardDataSource::saveEventSummaries(QList<Json> summaries) {
    if (summaries.isEmpty()) co_return 0;
    Database* db = co_await _helper->database();
    int saved = 0;
    int skipped = 0;
    Transaction tx(*db);
    for (const Json& summary : std::as_const(summaries)) {
        const Json& id = field(summary, "articleId");
        if (rows(*db, QStringLiteral("SELECT id FROM articles WHERE id = ? LIMIT 1"), {id}).isEmpty()) {
            ++skipped;
            continue;
        }
        writeSummary(*db, summaryRow(summary));
        ++saved;
    }
    tx.commit();
    qaivDebug_BOARD(QStringLiteral("이벤트 요약 저장 %1, 건너뜀 %2").arg(saved).arg(skipped));
    co_return saved;
}

QCoro::Task<bool> LocalBoardDataSource::updateMyInteraction(QString articleId, qint64 boardId,
                                                            std::optional<bool> isLiked,
                                                            std::optional<bool> isBookmarked) {
    Database* db = co_await _helper->database();
    bool changed = false;
    // Only a flag that actually changes moves its count: a repeated like is no second like.
    if (isLiked) {
        changed |= db->execute(
                       "UPDATE article_event_summary SET isLiked = ?, likeCount = MAX(0, likeCount + ?) "
                       "WHERE articleId = ? AND boardId = ? AND isLiked != ?",
                       *isLiked ? 1 : 0, *isLiked ? 1 : -1, articleId, boardId, *isLiked ? 1 : 0) > 0;
    }
    if (isBookmarked) {
        changed |= db->execute(
                       "UPDATE article_event_summary SET isBookmarked = ?, bookmarkCount = MAX(0, bookmarkCount + ?) "
                       "WHERE articleId = ? AND boardId = ? AND isBookmarked != ?",
                       *isBookmarked ? 1 : 0, *isBookmarked ? 1 : -1, articleId, boardId, *isBookmarked ? 1 : 0) > 0;
    }
    co_return changed;
}

QCoro::Task<void> LocalBoardDataSource::saveSyncMetadata(qint64 boardId, QString timeText) {
    Database* db = co_await _helper->database();
    db->execute("INSERT OR REPLACE INTO sync_metadata (boardId, serverTimestamp, lastSummarySyncTime) VALUES (?, ?, ?)",
                boardId, timeText, timeText);
}

// ---- boards

QCoro::Task<qint64> LocalBoardDataSource::saveBoardMetadata(BoardMain board) {
    Database* db = co_await _helper->database();
    qint64 key = 0;
    if (board.boardId) {
        key = *board.boardId;
    } else {
        // Server ids are positive; a local-only board takes the next free negative key.
        auto stmt = db->prepare("SELECT MIN(MIN(boardId), 0) - 1 FROM board_metadata");
        key = stmt.step() && !stmt.isNull(0) ? stmt.int64(0) : -1;
    }
    const Json j = board.toJson();
    run(*db,
        "INSERT OR REPLACE INTO board_metadata (boardId, title, description, groupCode, createdBy, createdAt, "
        "updatedAt, settings, moderators, isActive) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
        {Json(key), j["title"], j["description"], j["groupCode"], j["createdBy"], j["createdAt"],
         j.contains("updatedAt") ? j["updatedAt"] : Json(), Json(j["settings"].dump()), Json(j["moderators"].dump()),
         j["isActive"].get<bool>() ? 1 : 0});
    co_return key;
}

QCoro::Task<std::optional<BoardMain>> LocalBoardDataSource::getBoardMetadata(qint64 boardId) {
    Database* db = co_await _helper->database();
    const auto found =
        rows(*db, QStringLiteral("SELECT * FROM board_metadata WHERE boardId = ? LIMIT 1"), {Json(boardId)});
    if (found.isEmpty()) co_return std::nullopt;
    co_return BoardMain::fromJson(boardMapOf(found.first()));
}

QCoro::Task<QList<BoardMain>> LocalBoardDataSource::getBoardsByGroup(QString groupCode) {
    Database* db = co_await _helper->database();
    QList<BoardMain> out;
    const auto found = rows(
        *db, QStringLiteral("SELECT * FROM board_metadata WHERE groupCode = ? AND isActive = 1 ORDER BY title ASC"),
        {Json(s(groupCode))});
    for (const Json& row : found) {
        try {
            out << BoardMain::fromJson(boardMapOf(row));
        } catch (const std::exception& e) {
            qaivDebug_BOARD(QStringLiteral("게시판 행 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return out;
}

QCoro::Task<void> LocalBoardDataSource::deleteBoardMetadata(qint64 boardId) {
    Database* db = co_await _helper->database();
    db->execute("UPDATE board_metadata SET isActive = 0 WHERE boardId = ?", boardId);
}

// ---- comments

QCoro::Task<void> LocalBoardDataSource::saveComments(QList<Comment> comments) {
    Database* db = co_await _helper->database();
    Transaction tx(*db);
    for (const Comment& c : std::as_const(comments)) {
        writeComment(*db, c);
        for (const Comment& reply : c.replies) writeComment(*db, reply);
    }
    tx.commit();
}

QCoro::Task<void> LocalBoardDataSource::saveComment(Comment comment) {
    Database* db = co_await _helper->database();
    writeComment(*db, comment);
}

QCoro::Task<void> LocalBoardDataSource::deleteComment(qint64 commentId) {
    Database* db = co_await _helper->database();
    db->execute("UPDATE board_comments SET status = 'deleted' WHERE commentId = ?", commentId);
}

QCoro::Task<QList<Comment>> LocalBoardDataSource::getComments(QString articleId) {
    Database* db = co_await _helper->database();
    const Json id(s(articleId));
    QHash<qint64, QList<Comment>> replies;
    for (const Json& row :
         rows(*db, QStringLiteral("SELECT * FROM board_comments WHERE articleId = ? AND parentCommentId IS NOT NULL "
                                  "ORDER BY commentId ASC"),
              {id})) {
        try {
            const Comment c = Comment::fromDb(row);
            replies[*c.parentCommentId] << c;
        } catch (const std::exception& e) {
            qaivDebug_BOARD(QStringLiteral("답글 행 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    QList<Comment> out;
    for (const Json& row :
         rows(*db, QStringLiteral("SELECT * FROM board_comments WHERE articleId = ? AND parentCommentId IS NULL "
                                  "ORDER BY commentId DESC"),
              {id})) {
        try {
            Comment c = Comment::fromDb(row);
            c.replies = replies.value(c.commentId);
            out << c;
        } catch (const std::exception& e) {
            qaivDebug_BOARD(QStringLiteral("댓글 행 건너뜀: ") + QString::fromUtf8(e.what()));
        }
    }
    co_return out;
}

// ---- attachments

QCoro::Task<void> LocalAttachmentDataSource::insertOrReplace(Attachment attachment) {
    Database* db = co_await _helper->database();
    writeAttachment(*db, attachment);
}

QCoro::Task<void> LocalAttachmentDataSource::insertOrReplaceBatch(QList<Attachment> attachments) {
    Database* db = co_await _helper->database();
    Transaction tx(*db);
    for (const Attachment& a : std::as_const(attachments)) writeAttachment(*db, a);
    tx.commit();
}

QCoro::Task<void> LocalAttachmentDataSource::deleteAttachmentsByArticleId(QString articleId) {
    Database* db = co_await _helper->database();
    db->execute("DELETE FROM BOARD_ATTACHMENTS WHERE ARTICLE_ID = ?", articleId);
}

}  // namespace board
