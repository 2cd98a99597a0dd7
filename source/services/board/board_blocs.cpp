#include "services/board/board_blocs.h"

#include <algorithm>

#include <QPointer>
#include <QSet>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "common/user_display_names.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "services/board/board_offline.h"
#include "services/board/board_repository.h"
#include "services/board/local_board_data_source.h"
#include "services/board/remote_board_data_source.h"

namespace board {

namespace blocs_detail {

QString blocLabelWith(const char* key, const QString& error) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{QStringLiteral("error"), error}});
}

bool containsCi(const QString& text, const QString& part) { return text.contains(part, Qt::CaseInsensitive); }

// The author's display name as the current group's pool knows the writer.
QString displayAuthorName(const Article& article) {
    const auto group = KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo();
    const QString groupCode = group ? group->groupCode : QString();
    const auto user = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupCode, article.userCode);
    return getUserNameFromInfomation(user.get(), group.get());
}

void applyPage(BoardState& state, int page, qsizetype count) {
    state.hasMore = count == BoardBloc::kPageSize;
    if (state.hasMore) {
        state.nextCursor = QStringLiteral("page_") + QString::number(page + 1);
    } else {
        state.nextCursor.reset();
    }
}

}  // namespace blocs_detail

using namespace blocs_detail;

bool listsBefore(const Article& a, const Article& b) {
    if (a.isPinned != b.isPinned) return a.isPinned;
    if (a.isPinned) {
        if (a.updatedAt != b.updatedAt) return a.updatedAt > b.updatedAt;
    } else if (a.displayOrder != b.displayOrder) {
        return a.displayOrder > b.displayOrder;
    }
    if (a.createdAt != b.createdAt) return a.createdAt > b.createdAt;
    return a.id < b.id;
}

// ---- article list

// ---- notices

void BlocNotificationService::initialize() {
    // Notification channels exist only on platforms that have them; the desktop has none.
    qaivDebug_BOARD(QStringLiteral("게시판 알림 채널: 이 플랫폼에는 채널이 없음"));
}

namespace blocs_detail {
BlocNotificationService::Notice loggedNotice(QString title, QString body) {
    // The display step is off: the notice is only logged.
    qaivDebug_BOARD(QStringLiteral("[BoardNotice] ") + title + QStringLiteral(" / ") + body);
    return {std::move(title), std::move(body)};
}
QString blocLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
}  // namespace blocs_detail

BlocNotificationService::Notice BlocNotificationService::showPostCreated(const QString& content, const QString& title) {
    QString shown = content;
    if (content.isEmpty()) {
        shown = blocLabel("board_noti_new_post_default");
    } else if (content.size() > 30) {
        shown = content.left(30) + QStringLiteral("...");
    }
    return loggedNotice(blocLabel("board_noti_post_created"), title + QLatin1Char('\n') + shown);
}

BlocNotificationService::Notice BlocNotificationService::showPostUpdated(const QString& title) {
    return loggedNotice(blocLabel("board_noti_post_updated"), title + QLatin1Char('\n') + blocLabel("board_noti_post_updated_body"));
}

BlocNotificationService::Notice BlocNotificationService::showPostDeleted(const QString& title) {
    return loggedNotice(blocLabel("board_noti_post_deleted"), title + QLatin1Char('\n') + blocLabel("board_noti_post_deleted_body"));
}

BlocNotificationService::Notice BlocNotificationService::showPostPinToggled(bool isPinned, const QString& title) {
    const QString text = isPinned ? blocLabel("board_notify_pinned") : blocLabel("board_noti_post_unpinned");
    return loggedNotice(text, title + QLatin1Char('\n') + text);
}

BlocNotificationService::Notice BlocNotificationService::showError(const QString& action, const QString& message) {
    const QString title = korv_localization::getLocalizedLabelWithParams(QStringLiteral("board_noti_action_failed_title"),
                                                                         {{QStringLiteral("action"), action}});
    return loggedNotice(title, message);
}

// ---- list machine

BoardBloc::BoardBloc(qint64 boardId, BoardRepository* repository, QObject* parent)
    : QObject(parent), _boardId(boardId), _repository(repository) {
    connect(_repository, &BoardRepository::realTimeUpdate, this,
            [this](const BoardRepositoryEvent& event) { onRepositoryEvent(event); });
    BlocNotificationService::initialize();
    qaivDebug_BOARD(QStringLiteral("BoardBloc 생성: %1").arg(boardId));
}

void BoardBloc::emitState(BoardState state) {
    if (_emitted && state == _state) return;
    _state = std::move(state);
    _emitted = true;
    Q_EMIT stateChanged(_state);
}

BoardState BoardBloc::errorState(const char* key, const std::exception_ptr& error) const {
    BoardState s;
    s.kind = BoardState::Kind::error;
    s.message = blocLabelWith(key, failureText(error));
    return s;
}

void BoardBloc::add(BoardEvent event) {
    std::visit(
        [this](auto&& e) {
            using T = std::decay_t<decltype(e)>;
            if constexpr (std::is_same_v<T, LoadArticlesEvent>) {
                korv::runDetached(onLoadArticles(e), "board load");
            } else if constexpr (std::is_same_v<T, LoadMoreArticlesEvent>) {
                korv::runDetached(onLoadMoreArticles(e), "board load more");
            } else if constexpr (std::is_same_v<T, RefreshArticlesEvent>) {
                add(LoadArticlesEvent{e.boardId, true});
            } else if constexpr (std::is_same_v<T, CreateArticleEvent>) {
                korv::runDetached(onCreateArticle(e), "board create");
            } else if constexpr (std::is_same_v<T, UpdateArticleEvent>) {
                korv::runDetached(onUpdateArticle(e), "board update");
            } else if constexpr (std::is_same_v<T, DeleteArticleEvent>) {
                korv::runDetached(onDeleteArticle(e), "board delete");
            } else if constexpr (std::is_same_v<T, PinArticleEvent>) {
                korv::runDetached(onPinArticle(e), "board pin");
            } else if constexpr (std::is_same_v<T, RealTimeUpdateEvent>) {
                onRealTimeUpdate(e);
            } else if constexpr (std::is_same_v<T, FilterArticlesEvent>) {
                onFilterArticles(e);
            } else if constexpr (std::is_same_v<T, ToggleLikeEvent>) {
                onToggle("like", "board_error_like");
            } else if constexpr (std::is_same_v<T, ToggleBookmarkEvent>) {
                onToggle("bookmark", "board_error_bookmark");
            } else {
                onUpdateArticleInList(e);
            }
        },
        std::move(event));
}

void BoardBloc::onRepositoryEvent(const BoardRepositoryEvent& event) {
    if (event.boardId != _boardId) return;
    switch (event.type) {
        case BoardRepositoryEventType::articleCreated:
            add(RealTimeUpdateEvent{QStringLiteral("CREATE"), event.data.value_or(Json::object())});
            break;
        case BoardRepositoryEventType::articleUpdated:
            add(RealTimeUpdateEvent{QStringLiteral("UPDATE"), event.data.value_or(Json::object())});
            break;
        case BoardRepositoryEventType::articleDeleted: {
            Json data = Json::object();
            if (event.articleId) data["articleId"] = event.articleId->toStdString();
            add(RealTimeUpdateEvent{QStringLiteral("DELETE"), data});
            break;
        }
        case BoardRepositoryEventType::refreshRequested: add(RefreshArticlesEvent{_boardId}); break;
        default: break;
    }
}

QCoro::Task<void> BoardBloc::onLoadArticles(LoadArticlesEvent event) {
    QPointer<BoardBloc> self(this);
    const bool fromInitial = _state.kind == BoardState::Kind::initial;
    const bool forced = fromInitial || event.forceRefresh;
    if (forced) {
        BoardState loading;
        loading.kind = BoardState::Kind::loading;
        loading.isInitialLoad = fromInitial;
        loading.isRefresh = event.forceRefresh;
        emitState(loading);
        _currentPage = 0;
    }
    const int lastPage = _currentPage;
    try {
        // A quiet reload shows every page already shown, not only the last one.
        QList<Article> all;
        QList<Article> last;
        for (int page = 0; page <= lastPage; ++page) {
            last = co_await _repository->getArticles(event.boardId, page, kPageSize);
            if (!self) co_return;
            all += last;
        }
        BoardState loaded;
        loaded.kind = BoardState::Kind::loaded;
        loaded.articles = all;
        applyPage(loaded, lastPage, last.size());
        emitState(loaded);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) emitState(errorState("board_error_load_articles", error));
    }
}

QCoro::Task<void> BoardBloc::onLoadMoreArticles(LoadMoreArticlesEvent event) {
    QPointer<BoardBloc> self(this);
    if (_state.kind != BoardState::Kind::loaded || !_state.hasMore || _state.isLoadingMore) co_return;
    BoardState before = _state;
    BoardState busy = before;
    busy.isLoadingMore = true;
    emitState(busy);
    ++_currentPage;
    const int page = _currentPage;
    try {
        const QList<Article> next = co_await _repository->getArticles(event.boardId, page, kPageSize);
        if (!self) co_return;
        BoardState loaded = _state;
        loaded.kind = BoardState::Kind::loaded;
        // Rows move between pages when articles change meanwhile: a shown article is not shown twice.
        QSet<QString> shown;
        for (const Article& a : std::as_const(loaded.articles)) shown.insert(a.id);
        for (const Article& a : next) {
            if (!shown.contains(a.id)) loaded.articles << a;
        }
        applyPage(loaded, page, next.size());
        loaded.isLoadingMore = false;
        emitState(loaded);
    } catch (const std::exception& e) {
        if (!self) co_return;
        --_currentPage;
        before.isLoadingMore = false;
        emitState(before);
        qaivDebug_BOARD(QStringLiteral("더 불러오기 실패: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> BoardBloc::onCreateArticle(CreateArticleEvent event) {
    QPointer<BoardBloc> self(this);
    BoardState creating;
    creating.kind = BoardState::Kind::articleCreating;
    creating.progress = 0.1;
    emitState(creating);
    try {
        const auto user = _repository->getCurrentUser();
        QString code;
        if (user) code = user->userCode;
        Article a;
        a.boardId = event.boardId;
        a.title = event.title.trimmed();
        a.content = event.content.trimmed();
        a.richContent = event.richContent;
        a.tags = event.tags;
        a.status = event.status;
        a.isPinned = event.isPinned;
        a.attachmentUrls = event.attachmentUrls;
        a.originalAuthor = a.currentAuthor = a.userCode = code;
        a.createdAt = a.updatedAt = korv::nowMicros();
        creating.progress = 0.5;
        emitState(creating);
        const Article created = co_await _repository->createArticle(a);
        if (!self) co_return;
        BoardState done;
        done.kind = BoardState::Kind::articleCreated;
        done.article = created;
        emitState(done);
        BlocNotificationService::showPostCreated(created.content, created.title);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) {
            BlocNotificationService::showError(blocLabel("board_action_write"),
                                               blocLabelWith("board_error_write_article", failureText(error)));
            emitState(errorState("board_error_write_article", error));
        }
    }
}

QCoro::Task<void> BoardBloc::onUpdateArticle(UpdateArticleEvent event) {
    QPointer<BoardBloc> self(this);
    BoardState updating;
    updating.kind = BoardState::Kind::articleUpdating;
    updating.articleId = event.articleId;
    emitState(updating);
    try {
        const auto stored = co_await _repository->getArticle(event.articleId);
        if (!self) co_return;
        if (!stored) throw BoardError(korv_localization::getLocalizedLabel(QStringLiteral("board_article_not_found")));
        Article copy = *stored;
        copy.title = event.title.trimmed();
        copy.content = event.content.trimmed();
        copy.richContent = event.richContent;
        copy.attachmentUrls = event.attachmentUrls;
        copy.tags = event.tags;
        copy.status = event.status;
        copy.isPinned = event.isPinned;
        copy.updatedAt = korv::nowMicros();
        const Article result = co_await _repository->updateArticle(copy, event.isCreateMode);
        if (!self) co_return;
        BoardState done;
        done.kind = BoardState::Kind::articleUpdated;
        done.article = result;
        emitState(done);
        BlocNotificationService::showPostUpdated(result.title);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) emitState(errorState("board_error_edit_article", error));
    }
}

QCoro::Task<void> BoardBloc::onDeleteArticle(DeleteArticleEvent event) {
    QPointer<BoardBloc> self(this);
    try {
        // The title only names the notice: a failed read does not stop the delete.
        QString title = blocLabel("board_deleted_article");
        try {
            const auto stored = co_await _repository->getArticle(event.articleId);
            if (stored && !stored->title.isEmpty()) title = stored->title;
        } catch (const std::exception& e) {
            qaivDebug_BOARD(QStringLiteral("삭제 전 글 읽기 실패: ") + QString::fromUtf8(e.what()));
        }
        if (!self) co_return;
        co_await _repository->deleteArticle(event.articleId);
        if (!self) co_return;
        BoardState done;
        done.kind = BoardState::Kind::articleDeleted;
        done.articleId = event.articleId;
        emitState(done);
        BlocNotificationService::showPostDeleted(title);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) emitState(errorState("board_error_delete_article", error));
    }
}

QCoro::Task<void> BoardBloc::onPinArticle(PinArticleEvent event) {
    QPointer<BoardBloc> self(this);
    try {
        const Article pinned = co_await _repository->pinArticle(event.articleId, event.isPinned);
        if (!self) co_return;
        BlocNotificationService::showPostPinToggled(event.isPinned, pinned.title);
        BoardState done;
        done.kind = BoardState::Kind::articleUpdated;
        done.article = pinned;
        emitState(done);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        if (self) emitState(errorState("board_error_pin_notice", error));
    }
}

void BoardBloc::onToggle(const char* what, const char* errorKey) {
    // Nothing to do: the repository takes likes and bookmarks directly. A
    // failure here would still reach the list as an error state.
    try {
        qaivDebug_BOARD(QStringLiteral("토글 이벤트(%1): 처리할 일 없음").arg(QString::fromLatin1(what)));
    } catch (...) {
        emitState(errorState(errorKey, std::current_exception()));
    }
}

void BoardBloc::onRealTimeUpdate(const RealTimeUpdateEvent& event) {
    if (_state.kind != BoardState::Kind::loaded) return;
    try {
        QList<Article> list = _state.articles;
        if (event.action == QLatin1String("CREATE") || event.action == QLatin1String("UPDATE")) {
            if (!event.data.empty()) {
                const Article incoming = Article::fromJson(event.data);
                const auto it = std::find_if(list.begin(), list.end(),
                                             [&incoming](const Article& a) { return a.id == incoming.id; });
                if (it != list.end()) {
                    *it = incoming;
                } else {
                    list.prepend(incoming);
                }
                if (event.action == QLatin1String("CREATE")) {
                    list.removeIf([&incoming](const Article& a) {
                        return a.id != incoming.id && a.id.startsWith(QLatin1String("temp_"));
                    });
                }
            }
        } else if (event.action == QLatin1String("DELETE")) {
            if (event.data.contains("articleId")) return;
        } else {
            return;
        }
        // The same order as the store's pages, so a later load moves nothing.
        std::stable_sort(list.begin(), list.end(), listsBefore);
        BoardState next = _state;
        next.articles = list;
        emitState(next);
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("실시간 반영 실패: ") + QString::fromUtf8(e.what()));
    }
}

void BoardBloc::onFilterArticles(const FilterArticlesEvent& event) {
    if (_state.kind != BoardState::Kind::loaded && _state.kind != BoardState::Kind::filtered) {
        add(LoadArticlesEvent{_boardId, true});
        return;
    }
    const QList<Article> base = _state.articles;
    QList<Article> result;
    for (const Article& a : base) {
        if (event.query && !event.query->isEmpty()) {
            bool hit = containsCi(a.title, *event.query) || containsCi(a.content, *event.query);
            for (const QString& t : a.tags) hit = hit || containsCi(t, *event.query);
            if (!hit) continue;
        }
        if (!event.tags.isEmpty()) {
            bool hit = false;
            for (const QString& wanted : event.tags) {
                for (const QString& t : a.tags) hit = hit || containsCi(t, wanted);
            }
            if (!hit) continue;
        }
        if (event.author && !event.author->isEmpty() && !containsCi(displayAuthorName(a), *event.author)) continue;
        if (event.attachmentName && !event.attachmentName->isEmpty()) {
            bool hit = false;
            for (const Attachment& att : a.attachments) hit = hit || containsCi(att.originalName, *event.attachmentName);
            if (!hit) continue;
        }
        if (event.bookmarkedOnly && !a.isBookmarked) continue;
        result << a;
    }
    BoardState filtered;
    filtered.kind = BoardState::Kind::filtered;
    filtered.articles = base;
    filtered.filteredArticles = result;
    filtered.query = event.query;
    Json filters = Json::object();
    filters["author"] = event.author ? Json(event.author->toStdString()) : Json();
    Json tags = Json::array();
    for (const QString& t : event.tags) tags.push_back(t.toStdString());
    filters["tags"] = tags;
    filters["attachmentName"] = event.attachmentName ? Json(event.attachmentName->toStdString()) : Json();
    filters["bookmarkedOnly"] = event.bookmarkedOnly;
    filters["startDate"] = nullptr;
    filters["endDate"] = nullptr;
    filtered.filters = filters;
    emitState(filtered);
}

void BoardBloc::onUpdateArticleInList(const UpdateArticleInListEvent& event) {
    const auto replace = [&event](QList<Article>& list) {
        for (Article& a : list) {
            if (a.id == event.article.id) a = event.article;
        }
    };
    if (_state.kind == BoardState::Kind::loaded) {
        BoardState next = _state;
        replace(next.articles);
        next.nextCursor.reset();
        next.isLoadingMore = false;
        emitState(next);
    } else if (_state.kind == BoardState::Kind::filtered) {
        BoardState next = _state;
        replace(next.articles);
        replace(next.filteredArticles);
        next.filters = Json::object();
        emitState(next);
    }
}

// ---- comments

CommentBloc::CommentBloc(LocalBoardDataSource* local, NetworkInfo* network, RemoteBoardDataSource* remote,
                         QObject* parent)
    : QObject(parent), _local(local), _network(network), _remote(remote) {}

void CommentBloc::emitState(CommentState state) {
    if (state == _state) return;
    _state = std::move(state);
    Q_EMIT stateChanged(_state);
}

void CommentBloc::emitList() {
    CommentState s;
    s.kind = CommentState::Kind::loaded;
    s.comments = _comments;
    s.hasMore = _hasMore;
    s.nextCursor = _nextCursor;
    emitState(s);
}

void CommentBloc::add(CommentEvent event) {
    _queue << std::move(event);
    if (!_draining) korv::runDetached(drain(), "comment events");
}

QCoro::Task<void> CommentBloc::drain() {
    QPointer<CommentBloc> self(this);
    _draining = true;
    // One event at a time: a real-time comment never lands in a list that a
    // load in flight is about to replace.
    while (self && !self->_queue.isEmpty()) {
        CommentEvent next = self->_queue.takeFirst();
        co_await self->handle(std::move(next));
    }
    if (self) self->_draining = false;
}

QCoro::Task<void> CommentBloc::handle(CommentEvent event) {
    if (auto* e = std::get_if<LoadCommentsEvent>(&event)) {
        co_await onLoad(*e);
        co_return;
    }
    if (auto* e = std::get_if<CreateCommentEvent>(&event)) {
        co_await onCreate(*e);
        co_return;
    }
    if (auto* e = std::get_if<UpdateCommentEvent>(&event)) {
        co_await onUpdate(*e);
        co_return;
    }
    if (auto* e = std::get_if<DeleteCommentEvent>(&event)) {
        co_await onDelete(*e);
        co_return;
    }
    if (auto* e = std::get_if<RealTimeCommentEvent>(&event)) {
        co_await onRealTime(*e);
        co_return;
    }
}

void CommentBloc::merge(const Comment& comment) {
    if (!comment.parentCommentId) {
        _comments.prepend(comment);
        return;
    }
    for (Comment& top : _comments) {
        if (top.commentId == *comment.parentCommentId) {
            top.replies << comment;
            return;
        }
    }
}

namespace blocs_detail {

// The error state a failed comment step shows.
CommentState commentFailure(const std::exception& e) {
    CommentState error;
    error.kind = CommentState::Kind::error;
    error.message = failureText(e).mid(11);
    return error;
}

}  // namespace blocs_detail

void CommentBloc::markDeleted(qint64 commentId) {
    for (Comment& top : _comments) {
        if (top.commentId == commentId) {
            top.status = CommentStatus::deleted;
            break;
        }
        for (Comment& reply : top.replies) {
            if (reply.commentId == commentId) reply.status = CommentStatus::deleted;
        }
    }
    _comments.removeIf([](const Comment& c) { return c.status == CommentStatus::deleted && c.replies.isEmpty(); });
}

QCoro::Task<void> CommentBloc::onLoad(LoadCommentsEvent event) {
    QPointer<CommentBloc> self(this);
    // The bloc outlives a logout: an answer for the account that left is dropped.
    const LocalDataFence fence;
    const bool first = !event.cursor;
    if (first) {
        CommentState loading;
        loading.kind = CommentState::Kind::loading;
        emitState(loading);
        _comments.clear();
    }
    try {
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) co_return;
        if (online) {
            const Json answer = co_await _remote->getComments(event.articleId, event.cursor);
            if (!self || fence.stale()) co_return;
            QList<Comment> parsed;
            if (answer.contains("comments") && answer.at("comments").is_array()) {
                for (const Json& c : answer.at("comments")) parsed << Comment::fromJson(c);
            }
            _hasMore = answer.value("hasMore", false);
            const Json cursor = answer.value("nextCursor", Json());
            _nextCursor = cursor.is_number_integer() ? std::optional<qint64>(cursor.get<qint64>()) : std::nullopt;
            co_await _local->saveComments(parsed);
            if (!self || fence.stale()) co_return;
            if (first) {
                _comments = parsed;
            } else {
                _comments += parsed;
            }
        } else if (first) {
            _comments = co_await _local->getComments(event.articleId);
            if (!self || fence.stale()) co_return;
            _hasMore = false;
            _nextCursor.reset();
        }
        emitList();
    } catch (const std::exception& e) {
        if (!self || fence.stale()) co_return;
        emitState(commentFailure(e));
    }
}

QCoro::Task<void> CommentBloc::onCreate(CreateCommentEvent event) {
    QPointer<CommentBloc> self(this);
    const LocalDataFence fence;
    try {
        const bool online = co_await _network->isConnected();
        if (!self || fence.stale()) co_return;
        if (!online) throw BoardError(QStringLiteral("Network required to post comments"));
        const QString name = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userName;
        const Comment created = co_await _remote->createComment(event.articleId, name, event.boardId, event.content,
                                                                event.parentCommentId);
        if (!self || fence.stale()) co_return;
        co_await _local->saveComment(created);
        if (!self || fence.stale()) co_return;
        merge(created);
        CommentState done;
        done.kind = CommentState::Kind::created;
        done.comment = created;
        emitState(done);
        emitList();
    } catch (const std::exception& e) {
        if (!self || fence.stale()) co_return;
        // The user must hear that the comment was not posted.
        emitState(commentFailure(e));
    }
}

QCoro::Task<void> CommentBloc::onUpdate(UpdateCommentEvent event) {
    QPointer<CommentBloc> self(this);
    const LocalDataFence fence;
    try {
        const Comment updated = co_await _remote->updateComment(event.commentId, event.content);
        if (!self || fence.stale()) co_return;
        co_await _local->saveComment(updated);
        for (Comment& top : _comments) {
            if (top.commentId == updated.commentId) {
                top = updated;
                break;
            }
            for (Comment& reply : top.replies) {
                if (reply.commentId == updated.commentId) reply = updated;
            }
        }
        CommentState done;
        done.kind = CommentState::Kind::updated;
        done.comment = updated;
        emitState(done);
        emitList();
    } catch (const std::exception& e) {
        if (!self || fence.stale()) co_return;
        emitState(commentFailure(e));
    }
}

QCoro::Task<void> CommentBloc::onDelete(DeleteCommentEvent event) {
    QPointer<CommentBloc> self(this);
    const LocalDataFence fence;
    try {
        co_await _remote->deleteComment(event.commentId);
        if (!self || fence.stale()) co_return;
        co_await _local->deleteComment(event.commentId);
        markDeleted(event.commentId);
        CommentState done;
        done.kind = CommentState::Kind::deleted;
        done.commentId = event.commentId;
        emitState(done);
        emitList();
    } catch (const std::exception& e) {
        if (!self || fence.stale()) co_return;
        emitState(commentFailure(e));
    }
}

QCoro::Task<void> CommentBloc::onRealTime(RealTimeCommentEvent event) {
    QPointer<CommentBloc> self(this);
    try {
        if (event.action == QLatin1String("CREATE")) {
            const Comment c = Comment::fromJson(event.comment);
            bool duplicate = false;
            for (const Comment& top : std::as_const(_comments)) {
                if (!c.parentCommentId && top.commentId == c.commentId) duplicate = true;
                if (c.parentCommentId && top.commentId == *c.parentCommentId) {
                    for (const Comment& r : top.replies) duplicate = duplicate || r.commentId == c.commentId;
                }
            }
            if (duplicate) co_return;
            co_await _local->saveComment(c);
            if (!self) co_return;
            merge(c);
        } else if (event.action == QLatin1String("UPDATE")) {
            const Comment c = Comment::fromJson(event.comment);
            co_await _local->saveComment(c);
            if (!self) co_return;
            for (Comment& top : _comments) {
                if (top.commentId == c.commentId) {
                    const QList<Comment> replies = top.replies;
                    top = c;
                    top.replies = replies;
                    break;
                }
                for (Comment& reply : top.replies) {
                    if (reply.commentId == c.commentId) reply = c;
                }
            }
        } else if (event.action == QLatin1String("DELETE")) {
            const qint64 id = optIntOf(pick(event.comment, "commentId", "COMMENT_ID")).value_or(0);
            co_await _local->deleteComment(id);
            if (!self) co_return;
            markDeleted(id);
        } else {
            co_return;
        }
        emitList();
    } catch (const std::exception& e) {
        qaivDebug_BOARD(QStringLiteral("실시간 댓글 반영 실패: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace board
