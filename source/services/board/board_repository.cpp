#include "services/board/board_repository.h"

#include <algorithm>

#include <QPointer>
#include <QUuid>

#include "common/debug_log.h"
#include "lib_data/board_database_helper.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "services/board/board_offline.h"
#include "services/board/local_board_data_source.h"
#include "services/board/remote_board_data_source.h"

namespace board {

namespace repository_detail {

QString repoLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString repoLabelWith(const char* key, const char* name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

// The op's own failure text around the failure caught.
[[noreturn]] void failWrapped(const char* key, const std::exception_ptr& error) {
    throw BoardError(repoLabelWith(key, "error", failureText(error)));
}

bool isTemporary(const QString& id) { return id.startsWith(QLatin1String("temp_")); }

QString newTemporaryId() { return QStringLiteral("temp_") + QUuid::createUuid().toString(QUuid::WithoutBraces); }

void repoLog(const QString& text) { qaivDebug_BOARD(text); }

// Thrown to leave an operation once a logout made its work stale.
class StaleWork : public std::runtime_error {
public:
    StaleWork() : std::runtime_error("local data were flushed meanwhile") {}
};

void ensureFresh(const LocalDataFence& fence) {
    if (fence.stale()) throw StaleWork();
}

bool isPermanentApiFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BoardApiException& e) {
        return !isTransientFailure(error);
    } catch (...) {
        return false;
    }
}

}  // namespace repository_detail

using namespace repository_detail;

bool isTransientFailure(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BoardApiException& e) {
        const int s = e.statusCode();
        return s == 408 || s == 429 || s >= 500;
    } catch (...) {
        return false;
    }
}

BoardRepositoryImpl::BoardRepositoryImpl(BoardDatabaseHelper* database, LocalBoardDataSource* local,
                                         NetworkInfo* network, OfflineQueueService* queue,
                                         RemoteBoardDataSource* remote, QObject* parent)
    : BoardRepository(parent),
      _database(database),
      _local(local),
      _network(network),
      _queue(queue),
      _remote(remote),
      _attachments(std::make_unique<LocalAttachmentDataSource>(database)) {}

BoardRepositoryImpl::~BoardRepositoryImpl() = default;

std::optional<User> BoardRepositoryImpl::getCurrentUser() const {
    return KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
}

void BoardRepositoryImpl::emitEvent(BoardRepositoryEventType type, std::optional<qint64> boardId,
                                    std::optional<QString> articleId, std::optional<Json> data) {
    BoardRepositoryEvent event;
    event.type = type;
    event.boardId = boardId;
    event.articleId = std::move(articleId);
    event.data = std::move(data);
    Q_EMIT realTimeUpdate(event);
}

QCoro::Task<void> BoardRepositoryImpl::saveArticleWithAttachments(Article article) {
    co_await _local->saveArticle(article);
    co_await _attachments->deleteAttachmentsByArticleId(article.id);
    if (!article.attachments.isEmpty()) co_await _attachments->insertOrReplaceBatch(article.attachments);
}

// ---- reading

QCoro::Task<QList<Article>> BoardRepositoryImpl::getArticles(qint64 boardId, int page, int) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    const QList<Article> localPage = co_await _local->getArticles(boardId, page);
    const bool online = co_await _network->isConnected();
    if (!online || !self) co_return localPage;
    try {
        co_await mergeDelta(boardId, page);
        if (!self) co_return localPage;
        ensureFresh(fence);
        try {
            co_await syncEventSummary(boardId);
        } catch (const std::exception& e) {
            repoLog(QStringLiteral("이벤트 요약 동기화 실패: ") + QString::fromUtf8(e.what()));
        }
        if (!self) co_return localPage;
        ensureFresh(fence);
        co_return co_await _local->getArticles(boardId, page);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("게시글 목록 동기화 실패, 로컬 반환: ") + QString::fromUtf8(e.what()));
        co_return localPage;
    }
}

QCoro::Task<void> BoardRepositoryImpl::mergeDelta(qint64 boardId, int page) {
    // Page 0 syncs share one run per board; a caller that arrives meanwhile waits for it.
    if (page == 0) {
        if (auto running = _syncInFlight.value(boardId)) {
            co_await running->wait();
            co_return;
        }
        auto mine = korv::Signal::create();
        _syncInFlight.insert(boardId, mine);
        QPointer<BoardRepositoryImpl> self(this);
        std::exception_ptr failure;
        try {
            co_await runMergeDelta(boardId, page);
        } catch (...) {
            failure = std::current_exception();
        }
        if (self && self->_syncInFlight.value(boardId) == mine) self->_syncInFlight.remove(boardId);
        mine->complete(korv::Unit{});
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    co_await runMergeDelta(boardId, page);
}

QCoro::Task<void> BoardRepositoryImpl::runMergeDelta(qint64 boardId, int page) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    std::optional<TimePoint> since;
    if (page == 0) {
        const auto cursor = co_await _local->getMostRecentArticleUpdateTime(boardId);
        if (cursor) {
            since = parseBoardTime(*cursor);
            if (!since) repoLog(QStringLiteral("커서 파싱 실패: ") + *cursor);
        }
    }
    int requestPage = page;
    int limit = kBoardPageSize;
    if (since) {
        requestPage = 0;
        limit = 10000;
    }
    const QList<Article> answer = co_await _remote->getArticles(boardId, since, limit, requestPage);
    if (!self) co_return;
    ensureFresh(fence);
    if (answer.isEmpty()) co_return;

    co_await mergeArticles(boardId, answer);
}

QCoro::Task<void> BoardRepositoryImpl::mergeArticles(qint64 boardId, QList<Article> answer) {
    if (answer.isEmpty()) co_return;
    // The whole answer lands in one transaction: a reader never sees half a delta.
    korv::sqlite::Database* db = co_await _database->database();
    korv::sqlite::Transaction tx(*db);
    for (const Article& server : answer) {
        if (server.status == ArticleStatus::deleted) {
            co_await _local->deleteArticle(server.id);
            continue;
        }
        const auto stored = co_await _local->getStoredBody(server.id);
        if (!stored) {
            co_await saveArticleWithAttachments(server);
            continue;
        }
        const qsizetype storedRich = stored->richContent ? stored->richContent->size() : 0;
        const qsizetype serverRich = server.richContent ? server.richContent->size() : 0;
        const bool keepContent = server.content.size() < stored->content.size();
        const bool keepRich = serverRich < storedRich;
        if (!keepContent && !keepRich) {
            co_await saveArticleWithAttachments(server);
            continue;
        }
        // A list answer may carry a cut body: keep the stored one, and its
        // update time, so that the next open still sees the server as newer
        // and fetches the whole article.
        repoLog(QStringLiteral("목록 본문이 더 짧음, 저장본 유지: %1 (%2 < %3)")
                .arg(server.id)
                .arg(server.content.size())
                .arg(stored->content.size()));
        Article merged = server;
        if (keepContent) merged.content = stored->content;
        if (keepRich) merged.richContent = stored->richContent;
        merged.updatedAt = parseBoardTime(stored->updatedAt).value_or(server.updatedAt);
        co_await saveArticleWithAttachments(merged);
    }
    TimePoint latest = answer.first().updatedAt;
    for (const Article& a : answer) latest = std::max(latest, a.updatedAt);
    co_await _local->saveSyncMetadata(boardId, boardTimeText(latest));
    tx.commit();
}

QCoro::Task<int> BoardRepositoryImpl::syncEventSummary(qint64 boardId) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    const bool online = co_await _network->isConnected();
    if (!self) co_return 0;
    if (!online) throw BoardError(repoLabel("common_no_network"));
    const qint64 userCode = _remote->auth().requireUserCode();
    const auto since = co_await _local->getMostRecentEventSummaryTime(boardId);
    int total = 0;
    // A server that keeps saying "more" must not hold the sync forever.
    for (int page = 0; page < kMaxSummaryPages; ++page) {
        const Json answer = co_await _remote->getEventSummary(boardId, since, page);
        if (!self) co_return total;
        ensureFresh(fence);
        QList<Json> summaries;
        for (const Json& s : answer.at("summaries")) {
            Json withBoard = s;
            if (!withBoard.contains("boardId")) withBoard["boardId"] = boardId;
            summaries << withBoard;
        }
        if (!summaries.isEmpty()) total += co_await _local->saveEventSummaries(summaries);
        const bool more = answer.value("hasMore", false);
        if (!more) {
            const Json ts = answer.value("serverTimestamp", Json());
            if (ts.is_string()) co_await _local->saveSyncMetadata(boardId, QString::fromStdString(ts.get<std::string>()));
            break;
        }
    }
    (void)userCode;
    co_return total;
}

QCoro::Task<std::optional<Article>> BoardRepositoryImpl::fetchFull(QString articleId) {
    co_return co_await _remote->getArticle(articleId);
}

QCoro::Task<std::optional<Article>> BoardRepositoryImpl::getArticle(QString articleId) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    std::optional<Article> stored;
    try {
        stored = co_await _local->getArticle(articleId);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("로컬 게시글 읽기 실패: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    bool online = co_await _network->isConnected();
    if (!self) co_return stored;
    if (online && stored) {
        try {
            co_await getArticles(stored->boardId, 0);
        } catch (const std::exception& e) {
            repoLog(QStringLiteral("증분 동기화 실패: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self) co_return stored;
    online = co_await _network->isConnected();
    if (!self || !online) co_return stored;
    try {
        bool needFull = !stored || stored->content.isEmpty() || stored->content.size() <= 210;
        std::optional<Json> metadata;
        if (!needFull) {
            try {
                metadata = co_await _remote->getArticleMetadata(articleId);
            } catch (const std::exception& e) {
                repoLog(QStringLiteral("메타데이터 실패: ") + QString::fromUtf8(e.what()));
            }
            if (!self) co_return stored;
            if (!metadata) {
                needFull = true;
            } else if (!metadata->contains("UPDATED_AT")) {
                co_return stored;
            }
        }
        if (!needFull) {
            const auto serverTime = parseBoardTime(textOf(metadata->at("UPDATED_AT")));
            if (serverTime && *serverTime > stored->updatedAt) needFull = true;
        }
        const std::optional<Article> full = co_await fetchFull(articleId);
        if (!self) co_return stored;
        ensureFresh(fence);
        if (!full) {
            if (stored && metadata) {
                ArticleChanges views;
                views.viewCount = intOf(metadata->value("VIEW_COUNT", Json(0)));
                const Article updated = stored->copyWith(views);
                co_await saveArticleWithAttachments(updated);
                co_return updated;
            }
            co_return stored;
        }
        if (needFull) {
            // The server's whole article is the truth, also when its body got shorter.
            co_await saveArticleWithAttachments(*full);
            co_return full;
        }
        // Same version: keep the stored article, take the server's per-user values.
        ArticleChanges changes;
        changes.content = full->content;
        changes.richContent = full->richContent;
        changes.viewCount = intOf(metadata->value("VIEW_COUNT", Json(0)));
        changes.isLiked = full->isLiked;
        changes.isBookmarked = full->isBookmarked;
        changes.isShared = full->isShared;
        changes.likeCount = full->likeCount;
        changes.bookmarkCount = full->bookmarkCount;
        Article refreshed = stored->copyWith(changes);
        if (!full->richContent) refreshed.richContent = std::nullopt;
        co_await saveArticleWithAttachments(refreshed);
        co_return refreshed;
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("게시글 갱신 실패, 로컬 반환: ") + QString::fromUtf8(e.what()));
        co_return stored;
    }
}

QCoro::Task<QList<BoardMain>> BoardRepositoryImpl::getBoardsByGroup(QString groupCode) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    QList<BoardMain> boards;
    try {
        boards = co_await _local->getBoardsByGroup(groupCode);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("로컬 게시판 읽기 실패: ") + QString::fromUtf8(e.what()));
        co_return boards;
    }
    const bool online = co_await _network->isConnected();
    if (!online || !self) co_return boards;
    try {
        std::optional<TimePoint> since;
        if (!boards.isEmpty()) {
            since = boards.first().updatedAt;
            const TimePoint now = korv::nowMicros();
            for (int i = 1; i < boards.size(); ++i) {
                const auto b = boards.at(i).updatedAt;
                const bool keep = since && (b ? *since > *b : *since > now);
                if (!keep) since = b;
            }
        }
        const QList<BoardMain> answer = co_await _remote->getBoardsByGroup(groupCode, since);
        if (!self) co_return boards;
        ensureFresh(fence);
        for (const BoardMain& b : answer) co_await _local->cacheBoardMetadata(b);
        co_return co_await _local->getBoardsByGroup(groupCode);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("게시판 동기화 실패: ") + QString::fromUtf8(e.what()));
        co_return boards;
    }
}

QCoro::Task<std::optional<BoardMain>> BoardRepositoryImpl::getBoardMetadata(qint64 boardId) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    std::optional<BoardMain> stored;
    try {
        stored = co_await _local->getBoardMetadata(boardId);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("로컬 게시판 읽기 실패: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
    const bool online = co_await _network->isConnected();
    if (!online || !self) co_return stored;
    try {
        const auto server = co_await _remote->getBoardMetadata(boardId);
        if (!self || !server) co_return stored;
        ensureFresh(fence);
        // A stored board without an update time is older than any server time.
        const bool newer = !stored || (server->updatedAt && (!stored->updatedAt || *server->updatedAt > *stored->updatedAt));
        if (!newer) co_return stored;
        co_await _local->cacheBoardMetadata(*server);
        co_return server;
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("게시판 메타데이터 실패: ") + QString::fromUtf8(e.what()));
        co_return stored;
    }
}

QCoro::Task<void> BoardRepositoryImpl::incrementViewCount(QString articleId) {
    QPointer<BoardRepositoryImpl> self(this);
    try {
        const bool online = co_await _network->isConnected();
        if (!self) co_return;
        if (!online) {
            repoLog(QStringLiteral("오프라인: 조회수 기록 생략"));
            co_return;
        }
        co_await _remote->incrementViewCount(articleId);
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("조회수 기록 실패: ") + QString::fromUtf8(e.what()));
    }
}

// ---- writing
//
// Await expressions may not stand in a handler: a failure is caught into an
// exception_ptr and dealt with after the try block.

QCoro::Task<Article> BoardRepositoryImpl::createArticle(Article article) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    Article n = article;
    n.id = QString();
    n.createdAt = korv::nowMicros();
    n.updatedAt = n.createdAt;
    n.displayOrder = 0;
    n.attachments.clear();
    n.shareCount = n.bookmarkCount = n.commentCount = 0;
    n.isLiked = n.isBookmarked = n.isShared = false;
    n.contentPreview.reset();
    n.downloadedFiles.reset();
    n.zipFilePath.reset();
    std::exception_ptr failure;
    try {
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        if (!online) {
            Article queued = n;
            queued.id = newTemporaryId();
            co_await _queue->addCreateArticleOperation(queued);
            throw BoardError(repoLabel("board_article_create_failed_network_queued"));
        }
        bool boardKnown = true;
        try {
            co_await _remote->getBoardMetadata(n.boardId);
        } catch (const std::exception& e) {
            repoLog(QStringLiteral("게시판 확인 실패: ") + QString::fromUtf8(e.what()));
            boardKnown = false;
        }
        if (!self || fence.stale()) throw StaleWork();
        if (!boardKnown) {
            const auto localBoard = co_await _local->getBoardMetadata(n.boardId);
            if (!localBoard) {
                throw BoardError(repoLabelWith("board_error_no_local_board", "boardId", QString::number(n.boardId)));
            }
            std::optional<BoardMain> createdBoard;
            try {
                createdBoard = co_await _remote->createBoard(*localBoard);
            } catch (const std::exception& e) {
                repoLog(QStringLiteral("게시판 생성 실패: ") + QString::fromUtf8(e.what()));
            }
            if (!self || fence.stale()) throw StaleWork();
            if (!createdBoard) throw BoardError(repoLabel("board_missing_create_first"));
            co_await _local->saveBoardMetadata(*createdBoard);
        }
        std::exception_ptr serverFailure;
        std::optional<Article> created;
        try {
            created = co_await _remote->createArticle(n);
        } catch (...) {
            serverFailure = std::current_exception();
        }
        if (!self || fence.stale()) throw StaleWork();
        if (created && (created->id.isEmpty() || isTemporary(created->id))) {
            // The server took the article but named it wrongly: sending it again would duplicate it.
            throw BoardError(repoLabelWith("board_error_invalid_server_id", "id", created->id));
        }
        if (serverFailure) {
            if (!isTransientFailure(serverFailure)) std::rethrow_exception(serverFailure);
            Article queued = n;
            queued.id = newTemporaryId();
            co_await _queue->addCreateArticleOperation(queued);
            throw BoardError(repoLabel("board_article_create_failed_server_queued"));
        }
        if (!self) co_return *created;
        ensureFresh(fence);
        co_await saveArticleWithAttachments(*created);
        emitEvent(BoardRepositoryEventType::articleCreated, created->boardId, created->id, created->toJson());
        co_return *created;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_create_article_detail", failure);
}

QCoro::Task<Article> BoardRepositoryImpl::updateArticle(Article article, bool isCreateMode) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    Article a = article;
    a.updatedAt = korv::nowMicros();
    const bool temporary = isTemporary(a.id);
    std::exception_ptr failure;
    try {
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        std::exception_ptr serverFailure;
        std::optional<Article> answer;
        if (online) {
            try {
                if (temporary) {
                    answer = co_await _remote->createArticle(a);
                    if (isTemporary(answer->id)) {
                        throw BoardError(repoLabelWith("board_error_invalid_server_id", "id", answer->id));
                    }
                } else {
                    answer = co_await _remote->updateArticle(a, isCreateMode);
                }
            } catch (...) {
                serverFailure = std::current_exception();
            }
            if (!self || fence.stale()) throw StaleWork();
            // A refusal for good is the caller's to show; only what may pass is queued.
            if (serverFailure && !isTransientFailure(serverFailure)) std::rethrow_exception(serverFailure);
        } else {
            co_await saveArticleWithAttachments(a);
        }
        if (!online || serverFailure) {
            if (temporary) {
                co_await _queue->addCreateArticleOperation(a);
            } else {
                co_await _queue->addUpdateArticleOperation(a);
            }
            co_return a;
        }
        if (!self) co_return *answer;
        ensureFresh(fence);
        if (temporary) co_await _local->deleteArticle(a.id);
        co_await saveArticleWithAttachments(*answer);
        const BoardRepositoryEventType type =
            temporary ? BoardRepositoryEventType::articleCreated : BoardRepositoryEventType::articleUpdated;
        emitEvent(type, answer->boardId, answer->id, answer->toJson());
        co_return *answer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_update_article_detail", failure);
}

QCoro::Task<void> BoardRepositoryImpl::deleteArticle(QString articleId) {
    QPointer<BoardRepositoryImpl> self(this);
    // Work that outlives a logout writes nothing into the next account's board file.
    LocalDataFence fence;
    std::exception_ptr failure;
    try {
        const auto stored = co_await _local->getArticle(articleId);
        std::optional<qint64> boardId;
        if (stored) boardId = stored->boardId;
        co_await _local->deleteArticle(articleId);
        if (isTemporary(articleId)) {
            emitEvent(BoardRepositoryEventType::articleDeleted, boardId, articleId, std::nullopt);
            co_return;
        }
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        std::exception_ptr serverFailure;
        if (online) {
            try {
                co_await _remote->deleteArticle(articleId);
            } catch (...) {
                serverFailure = std::current_exception();
            }
            if (!self || fence.stale()) throw StaleWork();
            if (!serverFailure) {
                if (self) emitEvent(BoardRepositoryEventType::articleDeleted, boardId, articleId, std::nullopt);
                co_return;
            }
            if (!isTransientFailure(serverFailure)) {
                // Refused for good: the article comes back as it was.
                if (stored) co_await saveArticleWithAttachments(*stored);
                std::rethrow_exception(serverFailure);
            }
        }
        co_await _queue->addDeleteArticleOperation(articleId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_delete_article_detail", failure);
}

QCoro::Task<Article> BoardRepositoryImpl::pinArticle(QString articleId, bool pinned) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    std::exception_ptr failure;
    try {
        const auto stored = co_await _local->getArticle(articleId);
        if (!stored) throw BoardError(repoLabel("board_article_not_found"));
        ArticleChanges changes;
        changes.isPinned = pinned;
        changes.updatedAt = korv::nowMicros();
        const Article p = stored->copyWith(changes);
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        if (!online) {
            co_await saveArticleWithAttachments(p);
            co_await _queue->addPinArticleOperation(articleId, pinned);
            co_return p;
        }
        std::exception_ptr serverFailure;
        std::optional<Article> answer;
        try {
            answer = co_await _remote->pinArticle(articleId, pinned);
        } catch (...) {
            serverFailure = std::current_exception();
        }
        if (!self || fence.stale()) throw StaleWork();
        if (serverFailure) {
            if (!isTransientFailure(serverFailure)) std::rethrow_exception(serverFailure);
            co_await _queue->addPinArticleOperation(articleId, pinned);
            co_return p;
        }
        if (!self) co_return *answer;
        ensureFresh(fence);
        co_await saveArticleWithAttachments(*answer);
        emitEvent(BoardRepositoryEventType::articleUpdated, answer->boardId, answer->id, answer->toJson());
        co_return *answer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_pin_article", failure);
}

QCoro::Task<void> BoardRepositoryImpl::interact(QString articleId, qint64 boardId, Interaction kind) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    _remote->auth().requireUserCode();
    if (_interactionInFlight.contains(articleId)) {
        repoLog(QStringLiteral("좋아요/북마크 처리 중, 무시: ") + articleId);
        co_return;
    }
    _interactionInFlight.insert(articleId);
    std::exception_ptr failure;
    const bool liking = kind == Interaction::like || kind == Interaction::unlike;
    const bool on = kind == Interaction::like || kind == Interaction::bookmark;
    std::optional<bool> likeFlag;
    std::optional<bool> bookmarkFlag;
    if (liking) {
        likeFlag = on;
    } else {
        bookmarkFlag = on;
    }
    bool changed = false;
    bool offline = false;
    try {
        changed = co_await _local->updateMyInteraction(articleId, boardId, likeFlag, bookmarkFlag);
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        if (!online) {
            offline = true;
            throw BoardError(repoLabel("common_offline"));
        }
        Json answer;
        switch (kind) {
            case Interaction::like: answer = co_await _remote->likeArticle(articleId); break;
            case Interaction::unlike: answer = co_await _remote->unlikeArticle(articleId); break;
            case Interaction::bookmark: answer = co_await _remote->bookmarkArticle(articleId); break;
            case Interaction::unbookmark: answer = co_await _remote->unbookmarkArticle(articleId); break;
        }
        if (!self || fence.stale()) throw StaleWork();
        Json summary = Json::object();
        summary["articleId"] = articleId.toStdString();
        summary["boardId"] = boardId;
        for (auto it = answer.begin(); it != answer.end(); ++it) summary[it.key()] = it.value();
        co_await _local->saveEventSummary(summary);
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) self->_interactionInFlight.remove(articleId);
    if (!failure) co_return;
    if (!self || fence.stale()) std::rethrow_exception(failure);
    // Offline the local change stays (the user sees it until the next sync);
    // a server failure takes back the change this call made.
    if (changed && !offline) {
        std::optional<bool> undoLike;
        std::optional<bool> undoBookmark;
        if (liking) {
            undoLike = !on;
        } else {
            undoBookmark = !on;
        }
        co_await _local->updateMyInteraction(articleId, boardId, undoLike, undoBookmark);
    }
    std::rethrow_exception(failure);
}

QCoro::Task<void> BoardRepositoryImpl::likeArticle(QString articleId, qint64 boardId) {
    return interact(std::move(articleId), boardId, Interaction::like);
}
QCoro::Task<void> BoardRepositoryImpl::unlikeArticle(QString articleId, qint64 boardId) {
    return interact(std::move(articleId), boardId, Interaction::unlike);
}
QCoro::Task<void> BoardRepositoryImpl::bookmarkArticle(QString articleId, qint64 boardId) {
    return interact(std::move(articleId), boardId, Interaction::bookmark);
}
QCoro::Task<void> BoardRepositoryImpl::unbookmarkArticle(QString articleId, qint64 boardId) {
    return interact(std::move(articleId), boardId, Interaction::unbookmark);
}

QCoro::Task<BoardMain> BoardRepositoryImpl::createBoard(BoardMain board) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    BoardMain n = board;
    n.boardId.reset();
    n.createdAt = korv::nowMicros();
    n.updatedAt = n.createdAt;
    std::exception_ptr failure;
    try {
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        if (!online) {
            co_await _queue->addCreateBoardOperation(n);
            throw BoardError(repoLabel("board_create_failed_network_queued"));
        }
        std::exception_ptr serverFailure;
        std::optional<BoardMain> created;
        try {
            created = co_await _remote->createBoard(n);
        } catch (...) {
            serverFailure = std::current_exception();
        }
        if (!self || fence.stale()) throw StaleWork();
        if (serverFailure) {
            if (!isTransientFailure(serverFailure)) std::rethrow_exception(serverFailure);
            co_await _queue->addCreateBoardOperation(n);
            throw BoardError(repoLabel("board_create_failed_server_queued"));
        }
        if (!self) co_return *created;
        ensureFresh(fence);
        co_await _local->saveBoardMetadata(*created);
        emitEvent(BoardRepositoryEventType::boardCreated, created->boardId, std::nullopt, created->toJson());
        co_return *created;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_create_board", failure);
}

QCoro::Task<BoardMain> BoardRepositoryImpl::updateBoardMetadata(BoardMain board) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    BoardMain u = board;
    u.updatedAt = korv::nowMicros();
    std::exception_ptr failure;
    try {
        std::optional<BoardMain> before;
        if (u.boardId) before = co_await _local->getBoardMetadata(*u.boardId);
        co_await _local->saveBoardMetadata(u);
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        std::exception_ptr serverFailure;
        std::optional<BoardMain> answer;
        if (online) {
            try {
                answer = co_await _remote->updateBoardMetadata(u);
            } catch (...) {
                serverFailure = std::current_exception();
            }
            if (!self || fence.stale()) throw StaleWork();
            if (serverFailure && !isTransientFailure(serverFailure)) {
                if (before) co_await _local->saveBoardMetadata(*before);
                std::rethrow_exception(serverFailure);
            }
        }
        if (!online || serverFailure) {
            co_await _queue->addUpdateBoardOperation(u);
            co_return u;
        }
        if (!self) co_return *answer;
        ensureFresh(fence);
        co_await _local->saveBoardMetadata(*answer);
        emitEvent(BoardRepositoryEventType::boardUpdated, answer->boardId, std::nullopt, answer->toJson());
        co_return *answer;
    } catch (...) {
        failure = std::current_exception();
    }
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_update_board", failure);
}

QCoro::Task<void> BoardRepositoryImpl::deleteBoard(qint64 boardId) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    std::exception_ptr failure;
    try {
        const auto before = co_await _local->getBoardMetadata(boardId);
        co_await _local->deleteBoardMetadata(boardId);
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) throw StaleWork();
        std::exception_ptr serverFailure;
        if (online) {
            try {
                co_await _remote->deleteBoard(boardId);
            } catch (...) {
                serverFailure = std::current_exception();
            }
            if (!self || fence.stale()) throw StaleWork();
            if (!serverFailure) {
                if (self) emitEvent(BoardRepositoryEventType::boardDeleted, boardId, std::nullopt, std::nullopt);
                co_return;
            }
            if (!isTransientFailure(serverFailure)) {
                if (before) co_await _local->saveBoardMetadata(*before);
                std::rethrow_exception(serverFailure);
            }
        }
        co_await _queue->addDeleteBoardOperation(boardId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    if (isPermanentApiFailure(failure)) std::rethrow_exception(failure);
    failWrapped("board_error_delete_board", failure);
}

// ---- the offline queue

QCoro::Task<void> BoardRepositoryImpl::replayRow(OfflineRow row) {
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    const bool article = row.entityType == QLatin1String("article");
    const QString& op = row.operationType;
    if (article && op == QLatin1String("create")) {
        const Article queued = Article::fromJson(row.data);
        const Article created = co_await _remote->createArticle(queued);
        if (!self || fence.stale()) co_return;
        co_await _local->deleteArticle(queued.id);
        co_await saveArticleWithAttachments(created);
        emitEvent(BoardRepositoryEventType::articleCreated, created.boardId, created.id, created.toJson());
    } else if (article && op == QLatin1String("update")) {
        const Article queued = Article::fromJson(row.data);
        const Article updated = co_await _remote->updateArticle(queued, false);
        if (!self || fence.stale()) co_return;
        co_await saveArticleWithAttachments(updated);
        emitEvent(BoardRepositoryEventType::articleUpdated, updated.boardId, updated.id, updated.toJson());
    } else if (article && op == QLatin1String("delete")) {
        co_await _remote->deleteArticle(row.entityId);
        if (self) emitEvent(BoardRepositoryEventType::articleDeleted, std::nullopt, row.entityId, std::nullopt);
    } else if (article && op == QLatin1String("pin")) {
        const Article pinned = co_await _remote->pinArticle(row.entityId, row.data.value("pin", false));
        if (!self || fence.stale()) co_return;
        co_await saveArticleWithAttachments(pinned);
        emitEvent(BoardRepositoryEventType::articleUpdated, pinned.boardId, pinned.id, pinned.toJson());
    } else if (!article && op == QLatin1String("create")) {
        BoardMain queued = BoardMain::fromJson(row.data);
        queued.boardId.reset();
        const BoardMain created = co_await _remote->createBoard(queued);
        if (!self || fence.stale()) co_return;
        co_await _local->saveBoardMetadata(created);
        emitEvent(BoardRepositoryEventType::boardCreated, created.boardId, std::nullopt, created.toJson());
    } else if (!article && op == QLatin1String("update")) {
        const BoardMain updated = co_await _remote->updateBoardMetadata(BoardMain::fromJson(row.data));
        if (!self || fence.stale()) co_return;
        co_await _local->saveBoardMetadata(updated);
        emitEvent(BoardRepositoryEventType::boardUpdated, updated.boardId, std::nullopt, updated.toJson());
    } else if (!article && op == QLatin1String("delete")) {
        const qint64 id = row.data.value("boardId", qint64(0));
        co_await _remote->deleteBoard(id);
        if (self) emitEvent(BoardRepositoryEventType::boardDeleted, id, std::nullopt, std::nullopt);
    } else {
        throw std::runtime_error("unknown queued change");
    }
}

QCoro::Task<int> BoardRepositoryImpl::replayOfflineQueue() {
    if (_replaying) co_return 0;
    QPointer<BoardRepositoryImpl> self(this);
    LocalDataFence fence;
    _replaying = true;
    int done = 0;
    try {
        const bool online = co_await _network->isConnected();
        // The window may have closed while the device was asked.
        if (!self) co_return done;
        QList<OfflineRow> rows;
        if (online) rows = co_await _queue->pending();
        for (const OfflineRow& row : rows) {
            if (!self || fence.stale()) break;
            std::exception_ptr failure;
            try {
                co_await replayRow(row);
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self || fence.stale()) break;
            if (!failure) {
                co_await _queue->remove(row.id);
                ++done;
                continue;
            }
            const QString text = failureText(failure);
            if (isTransientFailure(failure)) {
                // Not now: the row keeps its place and the run ends here, so
                // later changes never overtake it.
                co_await _queue->markFailed(row.id, text);
                repoLog(QStringLiteral("오프라인 큐 재전송 보류: ") + text);
                break;
            }
            co_await _queue->remove(row.id);
            ++done;
            _queue->announce(repoLabelWith("board_offline_change_refused", "error", text));
        }
    } catch (const std::exception& e) {
        repoLog(QStringLiteral("오프라인 큐 재전송 실패: ") + QString::fromUtf8(e.what()));
    }
    if (self) self->_replaying = false;
    co_return done;
}

}  // namespace board
