#pragma once
// The board's client of the "/api/board/" routes on the app server: one call
// per route, the answer envelope unwrapped, failure statuses turned into a
// BoardApiException whose message is already localized. Identity comes from
// the request client's token; the user codes the routes carry are the
// signed-in user's and are never 0.
#include <optional>
#include <stdexcept>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "services/board/board_records.h"

namespace korv::rest {
struct Answer;
}
namespace korv {
class HttpClientWithTimeout;
}

namespace board {

// A board failure whose message is meant for the user.
class BoardError : public std::runtime_error {
public:
    explicit BoardError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    QString message() const { return _message; }

private:
    QString _message;
};

class BoardApiException : public BoardError {
public:
    BoardApiException(int statusCode, const QString& message, std::optional<bool> permanent = std::nullopt);
    int statusCode() const { return _statusCode; }
    bool permanent() const { return _permanent; }
    // 400-499 other than 408 and 429.
    static bool isPermanentStatus(int status);

private:
    int _statusCode;
    bool _permanent;
};

// "Exception: <message>": how a failure is written into another message's {error}.
QString failureText(const std::exception_ptr& error);
QString failureText(const std::exception& error);

// The board's API address: the app server's REST host and port, always https.
class ApiConfig {
public:
    enum class Environment { production, staging, development, local };
    static Environment detectEnvironment() { return Environment::development; }
    static ApiConfig current() { return ApiConfig(detectEnvironment()); }
    explicit ApiConfig(Environment environment = detectEnvironment()) : _environment(environment) {}
    Environment environment() const { return _environment; }
    QString baseUrl() const;

private:
    Environment _environment;
};

// Who the board acts for: the signed-in user. It keeps no token of its own;
// requests are authorized by the request client.
class AuthService {
public:
    QString currentUserId() const;
    // The signed-in user's code as a number; throws "common_user_not_found"
    // when it is not a positive number.
    qint64 requireUserCode() const;
    std::optional<qint64> userCode() const;
};

class RemoteBoardDataSource {
public:
    explicit RemoteBoardDataSource(ApiConfig config = ApiConfig::current(), AuthService auth = {},
                                   std::chrono::seconds timeout = std::chrono::seconds(30));

    QCoro::Task<QList<Article>> getArticles(qint64 boardId, std::optional<TimePoint> modifiedSince, int limit = 20,
                                            int page = 0);
    QCoro::Task<std::optional<Article>> getArticle(QString articleId);
    QCoro::Task<std::optional<Json>> getArticleMetadata(QString articleId);
    QCoro::Task<Article> createArticle(Article article);
    QCoro::Task<Article> updateArticle(Article article, bool isCreateMode);
    QCoro::Task<void> deleteArticle(QString articleId);
    QCoro::Task<Article> pinArticle(QString articleId, bool isPinned);
    QCoro::Task<Json> likeArticle(QString articleId);
    QCoro::Task<Json> unlikeArticle(QString articleId);
    QCoro::Task<Json> bookmarkArticle(QString articleId);
    QCoro::Task<Json> unbookmarkArticle(QString articleId);
    QCoro::Task<void> incrementViewCount(QString articleId);
    QCoro::Task<Json> getEventSummary(qint64 boardId, std::optional<QString> modifiedSince, int page);
    QCoro::Task<Json> getComments(QString articleId, std::optional<qint64> cursor, int limit = 20);
    QCoro::Task<Comment> createComment(QString articleId, QString authorName, qint64 boardId, QString content,
                                       std::optional<qint64> parentCommentId);
    QCoro::Task<Comment> updateComment(qint64 commentId, QString content);
    QCoro::Task<void> deleteComment(qint64 commentId);
    QCoro::Task<QList<BoardMain>> getBoardsByGroup(QString groupCode, std::optional<TimePoint> modifiedSince);
    QCoro::Task<std::optional<BoardMain>> getBoardMetadata(qint64 boardId);
    QCoro::Task<BoardMain> createBoard(BoardMain board);
    QCoro::Task<BoardMain> updateBoardMetadata(BoardMain board);
    QCoro::Task<void> deleteBoard(qint64 boardId);

    const ApiConfig& config() const { return _config; }
    const AuthService& auth() const { return _auth; }

    // The answer rules, public for the envelope tests.
    static Json handleResponse(int status, const QByteArray& body);
    static QList<Json> handleListResponse(int status, const QByteArray& body);
    static BoardApiException createHttpException(int status, const QByteArray& body);
    // "ifModifiedSince": 9 hours ahead of UTC, "YYYY-MM-DD HH:MM:SS.mmmZ".
    static QString serverTimeText(TimePoint t);

private:
    QCoro::Task<korv::rest::Answer> send(QByteArray method, QString path, QList<QPair<QString, QString>> query,
                                         std::optional<Json> body);
    QCoro::Task<Json> interaction(QByteArray method, QString articleId, const char* what);

    ApiConfig _config;
    AuthService _auth;
    std::chrono::seconds _timeout;
    std::shared_ptr<korv::HttpClientWithTimeout> _client;
};

}  // namespace board
