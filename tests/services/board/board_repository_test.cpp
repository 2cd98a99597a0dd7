// The board against the loopback server: the answer envelope, reading with
// delta sync, writing with the offline queue and its replay, identity, the
// local-data epoch, the list and comment machines, and the notification entry.
#include <gtest/gtest.h>

#include <QSet>

#include "lib_data/board_database_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "common/user_display_names.h"
#include "models/group_main.h"
#include "models/user.h"
#include "platform/connectivity.h"
#include "services/board/board_blocs.h"
#include "services/board/board_context.h"
#include "services/board/board_navigation.h"
#include "services/board/board_repository.h"
#include "services/board/local_board_data_source.h"
#include "services/board/remote_board_data_source.h"
#include "support/board_routes.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

using board::Article;
using board::BoardApiException;
using board::RemoteBoardDataSource;
using korv::Json;

namespace {

QByteArray bytes(const char* json) { return QByteArray(json); }

std::string messageOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(no failure)";
}

Json serverArticle(const QString& id, const QString& content, const QString& author = "7",
                   const QString& updated = "2024-05-01T10:00:00.000Z") {
    Json a = Json::object();
    a["id"] = id.toStdString();
    a["boardId"] = 1;
    a["title"] = "T";
    a["content"] = content.toStdString();
    a["originalAuthor"] = author.toStdString();
    a["currentAuthor"] = author.toStdString();
    a["userCode"] = author.toStdString();
    a["createdAt"] = "2024-05-01T10:00:00.000Z";
    a["updatedAt"] = updated.toStdString();
    a["status"] = "published";
    return a;
}

}  // namespace

// ---- the answer envelope, without a network

TEST(BoardEnvelope, AnswersAndFailuresMapAsTheServerMeantThem) {
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* message;  // expected failure text; null: success
        bool permanent;
    } cases[] = {
        {"success false without error", 200, R"({"success":false})",
         "Failed to process board request: Unknown error", true},
        {"null data", 200, R"({"success":true,"data":null})", "No board data received", true},
        {"404 with message", 404, R"({"message":"gone"})", "Resource not found: gone", true},
        {"500 html", 500, "<html>", "Server error (500)", false},
        {"408", 408, "", "Server error (408)", false},
        {"429", 429, "", "Server error (429)", false},
        {"410", 410, "", "Server error (410)", true},
        {"402 keeps message", 402, R"({"message":"pay"})", "pay", true},
        {"403 no access", 403, R"({"error":"USER_MISMATCH"})", "No access permission: Server error (403)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            RemoteBoardDataSource::handleResponse(c.status, bytes(c.body));
            ADD_FAILURE() << "no failure";
        } catch (const BoardApiException& e) {
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message));
            EXPECT_EQ(e.permanent(), c.permanent);
            EXPECT_EQ(e.statusCode(), c.status);
        }
    }
    EXPECT_EQ(RemoteBoardDataSource::handleResponse(200, bytes(R"({"a":1})")), Json::parse(R"({"a":1})"));
    EXPECT_EQ(RemoteBoardDataSource::handleResponse(200, bytes(R"({"data":{"data":{"b":2}}})")), Json::parse(R"({"b":2})"));
}

TEST(BoardEnvelope, ListShapesAndBadItems) {
    EXPECT_EQ(RemoteBoardDataSource::handleListResponse(200, bytes(R"({"data":{"articles":[{"a":1},7,{"b":2}]}})")).size(), 2);
    EXPECT_EQ(RemoteBoardDataSource::handleListResponse(200, bytes(R"([{"a":1}])")).size(), 1);
    EXPECT_EQ(messageOf([] { RemoteBoardDataSource::handleListResponse(200, bytes(R"({"data":{"x":1}})")); }),
              "Unexpected response format - data field does not contain articles, items, or list");
    EXPECT_EQ(messageOf([] { RemoteBoardDataSource::handleListResponse(200, bytes(R"({"x":1})")); }),
              "Unexpected response format - no data or items key");
    const QString since = RemoteBoardDataSource::serverTimeText(*board::parseBoardTime("2024-05-01T10:00:00Z"));
    EXPECT_EQ(since, QStringLiteral("2024-05-01 19:00:00.000Z"));
}

// ---- against the loopback server

class BoardRepositoryTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        korvtest::RestTest::SetUp();
        BoardDatabaseHelper::setStorageDirectory(dir.path());
        korv::Connectivity::instance().setReport(true);
        makeContext();
    }
    void TearDown() override {
        context.reset();
        BoardDatabaseHelper::setStorageDirectory(QString());
        korv::Connectivity::instance().setReport(true);
        korvtest::RestTest::TearDown();
    }

    void makeContext() {
        board::BoardContext::Options options;
        options.monitor = &korv::Connectivity::instance();
        options.probe = [this]() -> QCoro::Task<bool> { co_return serverReachable; };
        context = std::make_unique<board::BoardContext>(options);
    }
    board::BoardRepositoryImpl& repo() { return static_cast<board::BoardRepositoryImpl&>(context->repository()); }
    void goOffline() {
        serverReachable = false;
        korv::Connectivity::instance().setReport(false);
        ASSERT_TRUE(korvtest::waitUntil([&] { return !context->networkInfo().status(); }));
    }
    void goOnline() {
        serverReachable = true;
        korv::Connectivity::instance().setReport(true);
    }
    int queued() { return static_cast<int>(run(context->offlineQueue().pending()).size()); }

    korvtest::TempDir dir;
    korvtest::BoardRoutes boardServer{rest};
    bool serverReachable = true;
    std::unique_ptr<board::BoardContext> context;
};

TEST_F(BoardRepositoryTest, ShortenedEditAppearsWhenTheArticleIsOpened) {
    boardServer.putArticle(serverArticle("a1", QString(400, QLatin1Char('x'))));
    ASSERT_EQ(run(repo().getArticles(1, 0)).first().content.size(), 400);
    // The author shortens the body on the server.
    Json edited = boardServer.article("a1");
    edited["content"] = QString(300, QLatin1Char('y')).toStdString();
    edited["updatedAt"] = "2024-05-02T10:00:00.000Z";
    boardServer.putArticle(edited);
    // A list answer never shortens what is stored...
    EXPECT_EQ(run(repo().getArticles(1, 0)).first().content.size(), 400);
    // ...but opening the article shows the edit.
    const auto opened = run(repo().getArticle("a1"));
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->content, QString(300, QLatin1Char('y')));
    EXPECT_EQ(run(context->localStore().getArticle("a1"))->content.size(), 300);
}

TEST_F(BoardRepositoryTest, RefusedUpdateIsReportedNotQueued) {
    // Someone else's article: the server refuses the edit.
    boardServer.putArticle(serverArticle("a1", "body", "8"));
    run(repo().getArticles(1, 0));
    Article mine = *run(context->localStore().getArticle("a1"));
    mine.title = "changed";
    const std::string message = messageOf([&] { run(repo().updateArticle(mine)); });
    EXPECT_NE(message.find("No access permission"), std::string::npos) << message;
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(boardServer.article("a1")["title"], "T");
}

TEST_F(BoardRepositoryTest, ServerDownUpdateIsQueuedAndReturned) {
    boardServer.putArticle(serverArticle("a1", "body"));
    run(repo().getArticles(1, 0));
    Article mine = *run(context->localStore().getArticle("a1"));
    mine.title = "changed";
    boardServer.failNext("PUT", "articles/a1", 503);
    EXPECT_EQ(run(repo().updateArticle(mine)).title, "changed");
    EXPECT_EQ(queued(), 1);
}

TEST_F(BoardRepositoryTest, AChangeWhoseAnswerComesAfterALogoutIsNotQueuedForTheNextAccount) {
    boardServer.putArticle(serverArticle("a1", "body"));
    run(repo().getArticles(1, 0));
    Article mine = *run(context->localStore().getArticle("a1"));
    mine.title = "changed";
    rest.setAnswer(korvtest::BoardRoutes::kRoute, [](const korvtest::RestCall&) {
        // The flush runs while the request is out; the server then fails as if busy.
        bumpLocalDataEpoch();
        korvtest::Response busy = korvtest::Response::json(Json::object());
        busy.status = 503;
        return busy;
    });
    messageOf([&] { run(repo().updateArticle(mine)); });
    EXPECT_EQ(queued(), 0);
}

TEST_F(BoardRepositoryTest, OfflineChangesLandOnceAfterReconnectAndAfterRestart) {
    boardServer.putArticle(serverArticle("a1", "body"));
    boardServer.putArticle(serverArticle("a2", "body"));
    run(repo().getArticles(1, 0));
    goOffline();

    Article draft = *run(context->localStore().getArticle("a1"));
    draft.title = "new one";
    const std::string createFailure = messageOf([&] { run(repo().createArticle(draft)); });
    EXPECT_NE(createFailure.find("Failed to create post: Exception: Post failed: no network. Queued offline."),
              std::string::npos)
        << createFailure;
    Article edit = *run(context->localStore().getArticle("a1"));
    edit.title = "edited";
    run(repo().updateArticle(edit));
    run(repo().pinArticle("a2", true));
    run(repo().pinArticle("a2", false));
    EXPECT_EQ(queued(), 3);

    // A restart: a new window's objects over the same file send the queue.
    context.reset();
    makeContext();
    goOnline();
    context->repository();
    ASSERT_TRUE(korvtest::waitUntil([&] { return queued() == 0; }));
    EXPECT_EQ(boardServer.articleCount(), 3);
    EXPECT_EQ(boardServer.count("POST", "1/articles"), 1);
    EXPECT_EQ(boardServer.article("a1")["title"], "edited");
    EXPECT_EQ(boardServer.article("a2")["isPinned"], false);
    EXPECT_EQ(boardServer.count("PUT", "articles/a2/pin"), 1);

    // Going offline and back changes nothing further.
    goOffline();
    goOnline();
    ASSERT_TRUE(korvtest::waitUntil([&] { return context->networkInfo().status(); }));
    EXPECT_EQ(boardServer.count("POST", "1/articles"), 1);
}

TEST_F(BoardRepositoryTest, ReplayStopsAtATransientFailureAndDropsARefusal) {
    boardServer.putArticle(serverArticle("a1", "body", "8"));
    boardServer.putArticle(serverArticle("a2", "body"));
    run(repo().getArticles(1, 0));
    goOffline();
    Article foreign = *run(context->localStore().getArticle("a1"));
    foreign.title = "not mine";
    run(repo().updateArticle(foreign));
    run(repo().pinArticle("a2", true));
    QStringList announced;
    QObject::connect(&context->offlineQueue(), &board::OfflineQueueService::changed,
                     [&announced](const board::OfflineQueueEvent& e) {
                         if (e.message) announced << *e.message;
                     });

    // Back online: the refused edit leaves the queue with a message; the pin
    // fails for now and stays, ending the run.
    boardServer.failNext("PUT", "articles/a2/pin", 503);
    goOnline();
    ASSERT_TRUE(korvtest::waitUntil([&] {
        const auto rows = run(context->offlineQueue().pending());
        return rows.size() == 1 && rows.first().retryCount == 1;
    }));
    const auto rows = run(context->offlineQueue().pending());
    EXPECT_EQ(rows.first().operationType, "pin");
    EXPECT_EQ(rows.first().retryCount, 1);
    EXPECT_TRUE(rows.first().lastError);
    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced.first().contains("No access permission")) << announced.first().toStdString();
    EXPECT_EQ(run(repo().replayOfflineQueue()), 1);
    EXPECT_EQ(queued(), 0);
    EXPECT_EQ(boardServer.article("a2")["isPinned"], true);
}

TEST_F(BoardRepositoryTest, LikesChangeCountsOnceAndUndoOnServerFailure) {
    boardServer.putArticle(serverArticle("a1", "body"));
    run(repo().getArticles(1, 0));
    run(repo().likeArticle("a1", 1));
    run(repo().likeArticle("a1", 1));
    auto shown = run(context->localStore().getArticles(1, 0)).first();
    EXPECT_EQ(shown.likeCount, 1);
    EXPECT_TRUE(shown.isLiked);

    boardServer.failNext("POST", "articles/a1/bookmark", 500);
    EXPECT_THROW(run(repo().bookmarkArticle("a1", 1)), BoardApiException);
    shown = run(context->localStore().getArticles(1, 0)).first();
    EXPECT_EQ(shown.bookmarkCount, 0);
    EXPECT_FALSE(shown.isBookmarked);

    goOffline();
    EXPECT_EQ(messageOf([&] { run(repo().unlikeArticle("a1", 1)); }), "You are offline");
    EXPECT_FALSE(run(context->localStore().getArticles(1, 0)).first().isLiked);
    EXPECT_EQ(queued(), 0);
}

TEST_F(BoardRepositoryTest, UserCodeThatIsNoNumberSendsNothing) {
    signIn(QStringLiteral("abc"));
    boardServer.putArticle(serverArticle("a1", "body"));
    rest.clearCalls();
    EXPECT_EQ(messageOf([&] { run(repo().likeArticle("a1", 1)); }), "User info not found");
    EXPECT_EQ(messageOf([&] { run(context->remote().deleteComment(5)); }), "User info not found");
    EXPECT_EQ(rest.count(korvtest::BoardRoutes::kRoute), 0);
}

TEST_F(BoardRepositoryTest, LogoutDuringSyncWritesNothing) {
    boardServer.putArticle(serverArticle("a1", "body"));
    rest.setAnswer(korvtest::BoardRoutes::kRoute, [this](const korvtest::RestCall& call) {
        // The flush runs while the list request is on its way.
        bumpLocalDataEpoch();
        Json list = Json::array();
        list.push_back(boardServer.article("a1"));
        Json data = Json::object();
        data["articles"] = list;
        Json body = Json::object();
        body["data"] = data;
        (void)call;
        return korvtest::Response::json(body);
    });
    EXPECT_TRUE(run(repo().getArticles(1, 0)).isEmpty());
    EXPECT_FALSE(run(context->localStore().getArticle("a1")));
}

TEST_F(BoardRepositoryTest, LoadMoreDropsShownIdsAndQuietReloadRereadsEveryPage) {
    for (int i = 0; i < 25; ++i) {
        boardServer.putArticle(serverArticle(QStringLiteral("a%1").arg(i, 2, 10, QChar('0')), "body"));
    }
    board::BoardBloc& bloc = context->boardBloc(1);
    bloc.add(board::LoadArticlesEvent{1, true});
    ASSERT_TRUE(korvtest::waitUntil([&] { return bloc.state().kind == board::BoardState::Kind::loaded; }));
    EXPECT_EQ(bloc.state().articles.size(), 20);
    EXPECT_EQ(bloc.state().nextCursor, QStringLiteral("page_1"));
    bloc.add(board::LoadMoreArticlesEvent{1});
    ASSERT_TRUE(korvtest::waitUntil([&] { return bloc.state().articles.size() == 25 && !bloc.state().isLoadingMore; }));
    EXPECT_FALSE(bloc.state().hasMore);
    QSet<QString> ids;
    for (const Article& a : bloc.state().articles) ids.insert(a.id);
    EXPECT_EQ(ids.size(), 25);
    // A quiet reload keeps the second page on screen.
    bloc.add(board::LoadArticlesEvent{1, false});
    ASSERT_TRUE(korvtest::waitUntil([&] { return boardServer.count("GET", "1/articles") >= 4; }));
    ASSERT_TRUE(korvtest::waitUntil([&] { return bloc.state().kind == board::BoardState::Kind::loaded; }));
    EXPECT_EQ(bloc.state().articles.size(), 25);
    EXPECT_EQ(&context->boardBloc(1), &bloc);
}

TEST_F(BoardRepositoryTest, CommentEventsRunInOrderAndAFailedCreateIsReported) {
    boardServer.putArticle(serverArticle("a1", "body"));
    board::CommentBloc& comments = context->commentBloc("a1");
    QList<board::CommentState> seen;
    QObject::connect(&comments, &board::CommentBloc::stateChanged,
                     [&seen](const board::CommentState& s) { seen << s; });
    comments.add(board::LoadCommentsEvent{"a1", std::nullopt});
    comments.add(board::CreateCommentEvent{"a1", 1, "first", std::nullopt});
    ASSERT_TRUE(korvtest::waitUntil([&] { return comments.state().kind == board::CommentState::Kind::loaded &&
                                                 comments.state().comments.size() == 1; }));
    // The load finished before the create began: the new comment was not wiped.
    EXPECT_EQ(seen.first().kind, board::CommentState::Kind::loading);

    boardServer.failNext("POST", "articles/a1/comments", 500);
    comments.add(board::CreateCommentEvent{"a1", 1, "second", std::nullopt});
    ASSERT_TRUE(korvtest::waitUntil([&] { return comments.state().kind == board::CommentState::Kind::error; }));
    EXPECT_EQ(comments.state().message, "scripted");
    EXPECT_EQ(&context->commentBloc("a1"), &comments);
}

TEST_F(BoardRepositoryTest, ClosingTheWindowWhileTheQueueWaitsForTheNetworkIsSafe) {
    auto gate = korv::Completer<bool>::create();
    board::BoardContext::Options options;
    options.monitor = &korv::Connectivity::instance();
    options.probe = [gate]() -> QCoro::Task<bool> { co_return co_await gate->wait(); };
    auto window = std::make_unique<board::BoardContext>(options);
    // Making the repository starts a replay, which first asks the network.
    window->repository();
    window.reset();
    gate->complete(true);
    // The replay ends without touching the objects that went with the window.
    board::BoardContext survivor(options);
    EXPECT_TRUE(run(survivor.offlineQueue().pending()).isEmpty());
}

TEST_F(BoardRepositoryTest, SummaryPagingStopsAtTheHundredthPage) {
    boardServer.putArticle(serverArticle("a1", "body"));
    boardServer.setSummariesEndless(true);
    run(repo().syncEventSummary(1));
    EXPECT_EQ(boardServer.count("GET", "1/event-summary"), board::BoardRepositoryImpl::kMaxSummaryPages);
}

TEST_F(BoardRepositoryTest, UnsafeArticleIdsNeverReachAUrlPath) {
    RemoteBoardDataSource remote(board::ApiConfig::current(), board::AuthService{}, std::chrono::seconds(15));
    const auto calls = [this] {
        return boardServer.count("GET", "") + boardServer.count("PUT", "") + boardServer.count("POST", "") +
               boardServer.count("DELETE", "");
    };
    for (const char* id : {"../boards", "a/b", "a?b=1", "a#b", "a b", "a%2Fb", ""}) {
        SCOPED_TRACE(id);
        const QString articleId = QString::fromLatin1(id);
        const int before = calls();
        EXPECT_THROW(run(remote.getArticle(articleId)), board::BoardError);
        EXPECT_THROW(run(remote.deleteArticle(articleId)), board::BoardError);
        EXPECT_THROW(run(remote.getComments(articleId, std::nullopt)), board::BoardError);
        EXPECT_EQ(calls(), before) << "a request left with the id in its path";
    }
    // A plain id goes out.
    boardServer.putArticle(serverArticle("a-1_x", "body"));
    EXPECT_TRUE(run(remote.getArticle("a-1_x")));
}

TEST_F(BoardRepositoryTest, AuthorFilterMatchesTheDisplayNameNotTheUserCode) {
    auto group = std::make_shared<GroupMain>("100", "", "", "School");
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(group);
    korv::Json member = korv::Json::object();
    member["groupcode"] = "100";
    member["usercode"] = "7";
    member["username"] = "Minji Kim";
    auto writer = std::make_shared<User>(User::fromJson(member));
    KORV_GROUP_PROVIDER::instance().appendToPool(writer);
    boardServer.putArticle(serverArticle("a1", "by minji", "7"));
    boardServer.putArticle(serverArticle("a2", "by another", "8"));
    board::BoardBloc& bloc = context->boardBloc(1);
    bloc.add(board::LoadArticlesEvent{1, true});
    ASSERT_TRUE(korvtest::waitUntil([&] { return bloc.state().kind == board::BoardState::Kind::loaded; }));
    ASSERT_TRUE(getUserNameFromInfomation(writer.get(), group.get()).contains("Minji"));

    struct Case {
        const char* author;
        QStringList found;
    } cases[] = {{"minji", {"a1"}}, {"KIM", {"a1"}}, {"7", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.author);
        board::FilterArticlesEvent filter;
        filter.author = QString::fromLatin1(c.author);
        bloc.add(filter);
        ASSERT_EQ(bloc.state().kind, board::BoardState::Kind::filtered);
        QStringList ids;
        for (const Article& a : bloc.state().filteredArticles) ids << a.id;
        EXPECT_EQ(ids, c.found);
        // Each search starts from the whole loaded list.
        EXPECT_EQ(bloc.state().articles.size(), 2);
    }
    KORV_GROUP_PROVIDER::instance().userPool().clear();
    KORV_GROUP_PROVIDER::instance().setCurrentGroup(nullptr);
}

TEST(BoardNotices, TextsOfEachNotice) {
    const auto text = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    using board::BlocNotificationService;
    const QString longContent = QString(31, QLatin1Char('x'));
    struct Case {
        const char* name;
        BlocNotificationService::Notice got;
        BlocNotificationService::Notice want;
    } cases[] = {
        {"long content cut at 30", BlocNotificationService::showPostCreated(longContent, "T"),
         {text("board_noti_post_created"), "T\n" + QString(30, QLatin1Char('x')) + "..."}},
        {"30 characters kept", BlocNotificationService::showPostCreated(QString(30, QLatin1Char('y')), "T"),
         {text("board_noti_post_created"), "T\n" + QString(30, QLatin1Char('y'))}},
        {"empty content", BlocNotificationService::showPostCreated("", "T"),
         {text("board_noti_post_created"), "T\n" + text("board_noti_new_post_default")}},
        {"updated", BlocNotificationService::showPostUpdated("T"),
         {text("board_noti_post_updated"), "T\n" + text("board_noti_post_updated_body")}},
        {"deleted", BlocNotificationService::showPostDeleted("T"),
         {text("board_noti_post_deleted"), "T\n" + text("board_noti_post_deleted_body")}},
        {"pinned", BlocNotificationService::showPostPinToggled(true, "T"),
         {text("board_notify_pinned"), "T\n" + text("board_notify_pinned")}},
        {"unpinned", BlocNotificationService::showPostPinToggled(false, "T"),
         {text("board_noti_post_unpinned"), "T\n" + text("board_noti_post_unpinned")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.got.title, c.want.title);
        EXPECT_EQ(c.got.body, c.want.body);
    }
    const auto failed = BlocNotificationService::showError("Write Post", "boom");
    EXPECT_TRUE(failed.title.contains("Write Post"));
    EXPECT_FALSE(failed.title.contains("{action}"));
    EXPECT_EQ(failed.body, "boom");
}

TEST_F(BoardRepositoryTest, ToggleEventsChangeNothing) {
    boardServer.putArticle(serverArticle("a1", "body"));
    board::BoardBloc& bloc = context->boardBloc(1);
    bloc.add(board::LoadArticlesEvent{1, true});
    ASSERT_TRUE(korvtest::waitUntil([&] { return bloc.state().kind == board::BoardState::Kind::loaded; }));
    const board::BoardState before = bloc.state();
    int changes = 0;
    QObject::connect(&bloc, &board::BoardBloc::stateChanged, [&changes](const board::BoardState&) { ++changes; });
    bloc.add(board::ToggleLikeEvent{});
    bloc.add(board::ToggleBookmarkEvent{});
    korvtest::processEvents();
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(bloc.state(), before);
}

// ---- the entry from a notification

namespace {
QCoro::Task<int> completion(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return 0;
}

class RecordingPages : public board::BoardPages {
public:
    QCoro::Task<void> openArticle(std::shared_ptr<GroupMain>, qint64 boardId, Article article,
                                  std::optional<qint64> commentId) override {
        opened << article.id;
        lastBoard = boardId;
        lastComment = commentId;
        co_return;
    }
    QStringList opened;
    qint64 lastBoard = 0;
    std::optional<qint64> lastComment;
};
}  // namespace

TEST_F(BoardRepositoryTest, NotificationOpensTheArticleOnceWithinTheGuard) {
    korvtest::TestClock clock;
    RecordingPages pages;
    board::BoardPages::install(&pages);
    board::BoardNotificationNavigator::resetGuard();
    auto group = std::make_shared<GroupMain>("100", "", "", "School");
    KORV_GROUP_PROVIDER::instance().userGroups() = {group};
    boardServer.putArticle(serverArticle("a1", "body"));

    // The second click arrives while the first is still fetching.
    auto first = korv::startDetached(completion(board::BoardNotificationNavigator::moveToBoardArticle("a1", 1, "100", 9)));
    clock.advance(std::chrono::seconds(1));
    run(board::BoardNotificationNavigator::moveToBoardArticle("a1", 1, "100", 9));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted(); }));
    EXPECT_EQ(pages.opened, QStringList{"a1"});
    EXPECT_EQ(pages.lastComment, 9);
    // The user is announced on the group's board; the auto-navigation flag is down again.
    const Json& presence = KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal;
    EXPECT_EQ(presence.value("roomcode", ""), "production_board");
    EXPECT_EQ(presence.value("groupcode", ""), "100");
    EXPECT_FALSE(KORV_INTERFACE_PROVIDER::instance().autoNavigationFlag());
    // Once the first is done the same click navigates again.
    run(board::BoardNotificationNavigator::moveToBoardArticle("a1", 1, "100"));
    EXPECT_EQ(pages.opened.size(), 2);
    // A group the user left shows nothing.
    run(board::BoardNotificationNavigator::moveToBoardArticle("a1", 1, "999"));
    EXPECT_EQ(pages.opened.size(), 2);

    board::BoardPages::install(nullptr);
    KORV_GROUP_PROVIDER::instance().userGroups().clear();
}
