#pragma once
// The one gateway to board data: reads answer from the local store first and
// are brought up to date from the server; writes go to the server when online
// and into the offline queue when they fail for now. Changes the server
// confirmed are announced on realTimeUpdate.
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/board/board_records.h"

class BoardDatabaseHelper;

namespace board {

class LocalBoardDataSource;
class LocalAttachmentDataSource;
class NetworkInfo;
class OfflineQueueService;
struct OfflineRow;
class RemoteBoardDataSource;

enum class BoardRepositoryEventType {
    articleCreated,
    articleUpdated,
    articleDeleted,
    boardCreated,
    boardUpdated,
    boardDeleted,
    refreshRequested
};

struct BoardRepositoryEvent {
    BoardRepositoryEventType type = BoardRepositoryEventType::refreshRequested;
    std::optional<qint64> boardId;
    std::optional<QString> articleId;
    std::optional<Json> data;
};

class BoardRepository : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~BoardRepository() override = default;

    virtual QCoro::Task<QList<Article>> getArticles(qint64 boardId, int page, int limit = 20) = 0;
    virtual QCoro::Task<std::optional<Article>> getArticle(QString articleId) = 0;
    virtual QCoro::Task<int> syncEventSummary(qint64 boardId) = 0;
    virtual QCoro::Task<QList<BoardMain>> getBoardsByGroup(QString groupCode) = 0;
    virtual QCoro::Task<std::optional<BoardMain>> getBoardMetadata(qint64 boardId) = 0;
    virtual QCoro::Task<void> incrementViewCount(QString articleId) = 0;
    virtual std::optional<User> getCurrentUser() const = 0;

    virtual QCoro::Task<Article> createArticle(Article article) = 0;
    virtual QCoro::Task<Article> updateArticle(Article article, bool isCreateMode = false) = 0;
    virtual QCoro::Task<void> deleteArticle(QString articleId) = 0;
    virtual QCoro::Task<Article> pinArticle(QString articleId, bool pinned) = 0;
    virtual QCoro::Task<void> likeArticle(QString articleId, qint64 boardId) = 0;
    virtual QCoro::Task<void> unlikeArticle(QString articleId, qint64 boardId) = 0;
    virtual QCoro::Task<void> bookmarkArticle(QString articleId, qint64 boardId) = 0;
    virtual QCoro::Task<void> unbookmarkArticle(QString articleId, qint64 boardId) = 0;
    virtual QCoro::Task<BoardMain> createBoard(BoardMain board) = 0;
    virtual QCoro::Task<BoardMain> updateBoardMetadata(BoardMain board) = 0;
    virtual QCoro::Task<void> deleteBoard(qint64 boardId) = 0;

Q_SIGNALS:
    void realTimeUpdate(board::BoardRepositoryEvent event);
};

class BoardRepositoryImpl : public BoardRepository {
    Q_OBJECT
public:
    static constexpr int kMaxSummaryPages = 100;

    BoardRepositoryImpl(BoardDatabaseHelper* database, LocalBoardDataSource* local, NetworkInfo* network,
                        OfflineQueueService* queue, RemoteBoardDataSource* remote, QObject* parent = nullptr);
    ~BoardRepositoryImpl() override;

    QCoro::Task<QList<Article>> getArticles(qint64 boardId, int page, int limit = 20) override;
    QCoro::Task<std::optional<Article>> getArticle(QString articleId) override;
    QCoro::Task<int> syncEventSummary(qint64 boardId) override;
    QCoro::Task<QList<BoardMain>> getBoardsByGroup(QString groupCode) override;
    QCoro::Task<std::optional<BoardMain>> getBoardMetadata(qint64 boardId) override;
    QCoro::Task<void> incrementViewCount(QString articleId) override;
    std::optional<User> getCurrentUser() const override;

    QCoro::Task<Article> createArticle(Article article) override;
    QCoro::Task<Article> updateArticle(Article article, bool isCreateMode = false) override;
    QCoro::Task<void> deleteArticle(QString articleId) override;
    QCoro::Task<Article> pinArticle(QString articleId, bool pinned) override;
    QCoro::Task<void> likeArticle(QString articleId, qint64 boardId) override;
    QCoro::Task<void> unlikeArticle(QString articleId, qint64 boardId) override;
    QCoro::Task<void> bookmarkArticle(QString articleId, qint64 boardId) override;
    QCoro::Task<void> unbookmarkArticle(QString articleId, qint64 boardId) override;
    QCoro::Task<BoardMain> createBoard(BoardMain board) override;
    QCoro::Task<BoardMain> updateBoardMetadata(BoardMain board) override;
    QCoro::Task<void> deleteBoard(qint64 boardId) override;

    // Sends the queued changes, oldest first. A change the server accepts or
    // refuses for good leaves the queue (a refusal is announced with its
    // text); one that fails for now stays, counted, and ends the run.
    // Gives the number of rows that left the queue.
    QCoro::Task<int> replayOfflineQueue();
    // Stores a list answer in one transaction: deleted articles are marked,
    // others stored, a shorter body never replaces a stored one.
    QCoro::Task<void> mergeArticles(qint64 boardId, QList<Article> answer);

private:
    QCoro::Task<void> saveArticleWithAttachments(Article article);
    QCoro::Task<void> mergeDelta(qint64 boardId, int page);
    QCoro::Task<void> runMergeDelta(qint64 boardId, int page);
    QCoro::Task<std::optional<Article>> fetchFull(QString articleId);
    enum class Interaction { like, unlike, bookmark, unbookmark };
    QCoro::Task<void> interact(QString articleId, qint64 boardId, Interaction kind);
    QCoro::Task<void> replayRow(OfflineRow row);
    void emitEvent(BoardRepositoryEventType type, std::optional<qint64> boardId, std::optional<QString> articleId,
                   std::optional<Json> data);

    BoardDatabaseHelper* _database;
    LocalBoardDataSource* _local;
    NetworkInfo* _network;
    OfflineQueueService* _queue;
    RemoteBoardDataSource* _remote;
    std::unique_ptr<LocalAttachmentDataSource> _attachments;
    // One delta sync per board at a time; later callers wait for it.
    QHash<qint64, korv::SignalPtr> _syncInFlight;
    // Articles with a like or bookmark call under way.
    QSet<QString> _interactionInFlight;
    bool _replaying = false;
};

// Whether a failure may pass with time (transport, 408, 429, 5xx) rather
// than being the server's last word.
bool isTransientFailure(const std::exception_ptr& error);

}  // namespace board
