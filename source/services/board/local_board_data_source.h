#pragma once
// The board's rows in its own database: articles with their attachments,
// per-user interaction summaries, sync times, boards and comments. Every call
// asks the helper for the connection, so a store made before a logout keeps
// working on the new file afterwards.
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/board/board_records.h"

class BoardDatabaseHelper;

namespace board {

inline constexpr int kBoardPageSize = 20;

class LocalBoardDataSource {
public:
    explicit LocalBoardDataSource(BoardDatabaseHelper* helper) : _helper(helper) {}

    QCoro::Task<void> saveArticle(Article article);
    // None for a missing or soft-deleted row.
    QCoro::Task<std::optional<Article>> getArticle(QString articleId);
    QCoro::Task<void> deleteArticle(QString articleId);
    // The stored body of a live article without building the record (for merges).
    struct StoredBody {
        QString content;
        std::optional<QString> richContent;
        QString updatedAt;
    };
    QCoro::Task<std::optional<StoredBody>> getStoredBody(QString articleId);
    QCoro::Task<QList<Article>> getArticles(qint64 boardId, int page);
    // At most 20 published articles: pinned first (newest update first), then
    // by display order, ties newest created first, then by id. A row that
    // does not read as an article is skipped and logged.
    QCoro::Task<QList<Article>> getCachedArticles(qint64 boardId, int offset);
    QCoro::Task<std::optional<QString>> getMostRecentArticleUpdateTime(qint64 boardId);
    QCoro::Task<std::optional<QString>> getMostRecentEventSummaryTime(qint64 boardId);

    QCoro::Task<void> saveEventSummary(Json summary);
    // Summaries of stored articles, in one transaction; gives the number saved.
    QCoro::Task<int> saveEventSummaries(QList<Json> summaries);
    // Sets the user's flags; a count moves only when its flag changes (never
    // below 0). Without a summary row nothing changes. Gives whether a flag changed.
    QCoro::Task<bool> updateMyInteraction(QString articleId, qint64 boardId, std::optional<bool> isLiked,
                                          std::optional<bool> isBookmarked);
    QCoro::Task<void> saveSyncMetadata(qint64 boardId, QString timeText);

    // Insert or replace; a board without a server id is kept under a new
    // negative key, never one a server board may take. Gives the key.
    QCoro::Task<qint64> saveBoardMetadata(BoardMain board);
    QCoro::Task<qint64> cacheBoardMetadata(BoardMain board) { return saveBoardMetadata(std::move(board)); }
    QCoro::Task<std::optional<BoardMain>> getBoardMetadata(qint64 boardId);
    QCoro::Task<QList<BoardMain>> getBoardsByGroup(QString groupCode);
    QCoro::Task<void> deleteBoardMetadata(qint64 boardId);

    QCoro::Task<void> saveComments(QList<Comment> comments);
    QCoro::Task<void> saveComment(Comment comment);
    QCoro::Task<void> deleteComment(qint64 commentId);
    // Top-level comments newest first, each with its replies oldest first.
    QCoro::Task<QList<Comment>> getComments(QString articleId);

    BoardDatabaseHelper* helper() const { return _helper; }

private:
    BoardDatabaseHelper* _helper;
};

// Writes and deletes attachment rows. Holds the helper, so it follows the
// database through a logout reset.
class LocalAttachmentDataSource {
public:
    explicit LocalAttachmentDataSource(BoardDatabaseHelper* helper) : _helper(helper) {}
    QCoro::Task<void> insertOrReplace(Attachment attachment);
    QCoro::Task<void> insertOrReplaceBatch(QList<Attachment> attachments);
    QCoro::Task<void> deleteAttachmentsByArticleId(QString articleId);

private:
    BoardDatabaseHelper* _helper;
};

// The JSON value of a stored text column; the fallback for null, empty or
// malformed text (logged).
Json parseJsonField(const Json& value, const Json& fallback);

}  // namespace board
