#pragma once
// The state machines of a board's article list and of an article's comments.
// Each event starts its handler at once; states are values, and a state equal
// to the current one is not emitted again.
#include <optional>
#include <variant>

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/board/board_records.h"

namespace board {

class BoardRepository;
struct BoardRepositoryEvent;
class LocalBoardDataSource;
class NetworkInfo;
class RemoteBoardDataSource;

// ---- article list

struct BoardState {
    enum class Kind {
        initial,
        loading,
        loaded,
        filtered,
        error,
        articleCreating,
        articleCreated,
        articleUpdating,
        articleUpdated,
        articleDeleted
    };
    Kind kind = Kind::initial;
    bool isInitialLoad = false;
    bool isRefresh = false;
    QList<Article> articles;  // loaded; filtered: every loaded article
    QList<Article> filteredArticles;
    bool hasMore = false;
    std::optional<QString> nextCursor;
    bool isLoadingMore = false;
    std::optional<QString> query;
    Json filters = Json::object();
    QString message;
    double progress = 0;
    std::optional<Article> article;
    QString articleId;

    bool operator==(const BoardState&) const = default;
};

struct LoadArticlesEvent {
    qint64 boardId = 0;
    bool forceRefresh = false;
};
struct LoadMoreArticlesEvent {
    qint64 boardId = 0;
};
struct RefreshArticlesEvent {
    qint64 boardId = 0;
};
struct CreateArticleEvent {
    qint64 boardId = 0;
    QString title;
    QString content;
    std::optional<QString> richContent;
    QStringList tags;
    ArticleStatus status = ArticleStatus::published;
    bool isPinned = false;
    QStringList attachmentUrls;
};
struct UpdateArticleEvent {
    QString articleId;
    QString title;
    QString content;
    std::optional<QString> richContent;
    QStringList tags;
    ArticleStatus status = ArticleStatus::published;
    bool isPinned = false;
    QStringList attachmentUrls;
    bool isCreateMode = false;
};
struct DeleteArticleEvent {
    QString articleId;
};
struct PinArticleEvent {
    QString articleId;
    bool isPinned = false;
};
struct RealTimeUpdateEvent {
    QString action;
    Json data = Json::object();
};
struct FilterArticlesEvent {
    std::optional<QString> query;
    std::optional<QString> author;
    QStringList tags;
    std::optional<QString> attachmentName;
    bool bookmarkedOnly = false;
};
struct UpdateArticleInListEvent {
    Article article;
};
// Nothing raises these (likes and bookmarks go to the repository directly);
// they are accepted and change nothing.
struct ToggleLikeEvent {};
struct ToggleBookmarkEvent {};

using BoardEvent = std::variant<LoadArticlesEvent, LoadMoreArticlesEvent, RefreshArticlesEvent, CreateArticleEvent,
                                UpdateArticleEvent, DeleteArticleEvent, PinArticleEvent, RealTimeUpdateEvent,
                                FilterArticlesEvent, UpdateArticleInListEvent, ToggleLikeEvent, ToggleBookmarkEvent>;

// The notices of the list's actions. The desktop has no notification
// channels and the display step is off: each notice is composed, written to
// the debug log and returned.
class BlocNotificationService {
public:
    struct Notice {
        QString title;
        QString body;
        bool operator==(const Notice&) const = default;
    };
    // Channel creation; a no-op where the platform has no channels (desktop).
    static void initialize();
    static Notice showPostCreated(const QString& content, const QString& title);
    static Notice showPostUpdated(const QString& title);
    static Notice showPostDeleted(const QString& title);
    static Notice showPostPinToggled(bool isPinned, const QString& title);
    static Notice showError(const QString& action, const QString& message);
};

// The list order of the local store: pinned first (newest update first),
// then by display order, ties newest created first, then by id.
bool listsBefore(const Article& a, const Article& b);

class BoardBloc : public QObject {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    BoardBloc(qint64 boardId, BoardRepository* repository, QObject* parent = nullptr);

    qint64 boardId() const { return _boardId; }
    const BoardState& state() const { return _state; }
    void add(BoardEvent event);

Q_SIGNALS:
    void stateChanged(board::BoardState state);

private:
    void emitState(BoardState state);
    void onRepositoryEvent(const BoardRepositoryEvent& event);
    QCoro::Task<void> onLoadArticles(LoadArticlesEvent event);
    QCoro::Task<void> onLoadMoreArticles(LoadMoreArticlesEvent event);
    QCoro::Task<void> onCreateArticle(CreateArticleEvent event);
    QCoro::Task<void> onUpdateArticle(UpdateArticleEvent event);
    QCoro::Task<void> onDeleteArticle(DeleteArticleEvent event);
    QCoro::Task<void> onPinArticle(PinArticleEvent event);
    void onRealTimeUpdate(const RealTimeUpdateEvent& event);
    void onFilterArticles(const FilterArticlesEvent& event);
    void onUpdateArticleInList(const UpdateArticleInListEvent& event);
    void onToggle(const char* what, const char* errorKey);
    BoardState errorState(const char* key, const std::exception_ptr& error) const;

    qint64 _boardId;
    BoardRepository* _repository;
    BoardState _state;
    bool _emitted = false;
    int _currentPage = 0;
};

// ---- comments

struct CommentState {
    enum class Kind { initial, loading, loaded, created, updated, deleted, error };
    Kind kind = Kind::initial;
    QList<Comment> comments;
    bool hasMore = false;
    std::optional<qint64> nextCursor;
    std::optional<Comment> comment;
    qint64 commentId = 0;
    QString message;

    bool operator==(const CommentState&) const = default;
};

struct LoadCommentsEvent {
    QString articleId;
    std::optional<qint64> cursor;
};
struct CreateCommentEvent {
    QString articleId;
    qint64 boardId = 0;
    QString content;
    std::optional<qint64> parentCommentId;
};
struct UpdateCommentEvent {
    qint64 commentId = 0;
    QString content;
};
struct DeleteCommentEvent {
    qint64 commentId = 0;
    QString articleId;
};
struct RealTimeCommentEvent {
    QString action;
    Json comment = Json::object();
};

using CommentEvent =
    std::variant<LoadCommentsEvent, CreateCommentEvent, UpdateCommentEvent, DeleteCommentEvent, RealTimeCommentEvent>;

class CommentBloc : public QObject {
    Q_OBJECT
public:
    CommentBloc(LocalBoardDataSource* local, NetworkInfo* network, RemoteBoardDataSource* remote,
                QObject* parent = nullptr);

    const CommentState& state() const { return _state; }
    // Events are handled one after the other, in the order they were added.
    void add(CommentEvent event);

Q_SIGNALS:
    void stateChanged(board::CommentState state);

private:
    QCoro::Task<void> drain();
    QCoro::Task<void> handle(CommentEvent event);
    QCoro::Task<void> onLoad(LoadCommentsEvent event);
    QCoro::Task<void> onCreate(CreateCommentEvent event);
    QCoro::Task<void> onUpdate(UpdateCommentEvent event);
    QCoro::Task<void> onDelete(DeleteCommentEvent event);
    QCoro::Task<void> onRealTime(RealTimeCommentEvent event);
    void emitState(CommentState state);
    void emitList();
    void markDeleted(qint64 commentId);
    void merge(const Comment& comment);

    LocalBoardDataSource* _local;
    NetworkInfo* _network;
    RemoteBoardDataSource* _remote;
    CommentState _state;
    QList<Comment> _comments;
    bool _hasMore = false;
    std::optional<qint64> _nextCursor;
    QList<CommentEvent> _queue;
    bool _draining = false;
};

}  // namespace board
