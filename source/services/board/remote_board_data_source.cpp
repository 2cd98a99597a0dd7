#include "services/board/remote_board_data_source.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper_utils.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"

namespace rest = korv::rest;

namespace board {

namespace remote_detail {

QString remoteLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString remoteLabelWith(const char* key, const char* name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

// Ids that go into a URL path: letters, digits, "_" and "-" only, so no
// outside text can change the route.
QString pathId(const QString& id) {
    static const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!allowed.match(id).hasMatch()) throw BoardError(remoteLabel("board_article_not_found"));
    return id;
}

// The body as text: strict UTF-8 of the bytes.
std::optional<Json> decode(const QByteArray& body) {
    if (body.isEmpty()) return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(body);
    if (decoder.hasError()) return std::nullopt;
    try {
        return Json::parse(text.toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

Json parseOrThrow(const QByteArray& body) {
    const auto json = decode(body);
    if (!json) throw std::runtime_error("board answer is not JSON");
    return *json;
}

const QList<QPair<QString, QString>>& noQuery() {
    static const QList<QPair<QString, QString>> none;
    return none;
}

bool ok2xx(int status) { return status >= 200 && status < 300; }

}  // namespace remote_detail

using namespace remote_detail;

// ---- failures

bool BoardApiException::isPermanentStatus(int status) {
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

BoardApiException::BoardApiException(int statusCode, const QString& message, std::optional<bool> permanent)
    : BoardError(message), _statusCode(statusCode), _permanent(permanent.value_or(isPermanentStatus(statusCode))) {}

QString failureText(const std::exception& error) {
    if (const auto* board = dynamic_cast<const BoardError*>(&error)) {
        return QStringLiteral("Exception: ") + board->message();
    }
    return QStringLiteral("Exception: ") + QString::fromUtf8(error.what());
}

QString failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return failureText(e);
    } catch (...) {
        return QStringLiteral("Exception: unknown");
    }
}

// ---- configuration and identity

QString ApiConfig::baseUrl() const {
    const auto& s = korv::AppSettings::instance();
    const QString host = s.text(korv::AppSettings::kServerHost);
    // The local development server is never used: the token must not travel
    // over plain http, so every environment is the TLS address.
    return QStringLiteral("https://") + host + QLatin1Char(':') + QString::number(s.integer(korv::AppSettings::kRestPort));
}

QString AuthService::currentUserId() const { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode; }

std::optional<qint64> AuthService::userCode() const {
    bool ok = false;
    const qint64 code = currentUserId().toLongLong(&ok);
    if (!ok || code <= 0) return std::nullopt;
    return code;
}

qint64 AuthService::requireUserCode() const {
    const auto code = userCode();
    if (!code) throw BoardError(remoteLabel("common_user_not_found"));
    return *code;
}

// ---- answers

Json RemoteBoardDataSource::handleResponse(int status, const QByteArray& body) {
    if (!ok2xx(status)) throw createHttpException(status, body);
    const Json json = parseOrThrow(body);
    if (!json.is_object()) throw std::runtime_error("board answer is not a map");
    if (json.contains("success") && json.at("success") == Json(false)) {
        const Json& error = json.contains("error") ? json.at("error") : Json();
        const QString text = error.is_null() ? remoteLabel("common_unknown_error") : textOf(error);
        throw BoardApiException(status, remoteLabelWith("board_error_request_failed", "error", text), true);
    }
    if (!json.contains("data")) return json;
    const Json& data = json.at("data");
    if (data.is_null()) throw BoardApiException(status, remoteLabel("board_data_not_received"), true);
    const Json& inner = data.is_object() && data.contains("data") ? data.at("data") : data;
    if (!inner.is_object()) throw std::runtime_error("board data is not a map");
    return inner;
}

QList<Json> RemoteBoardDataSource::handleListResponse(int status, const QByteArray& body) {
    if (!ok2xx(status)) throw createHttpException(status, body);
    const Json json = parseOrThrow(body);
    Json items;
    if (json.is_object()) {
        if (json.contains("data")) {
            const Json& data = json.at("data");
            if (data.is_object() && data.contains("articles")) {
                items = data.at("articles");
            } else if (data.is_array()) {
                items = data;
            } else if (data.is_object() && data.contains("items")) {
                items = data.at("items");
            } else {
                throw std::runtime_error("Unexpected response format - data field does not contain articles, items, or list");
            }
        } else if (json.contains("items")) {
            items = json.at("items");
        } else {
            throw std::runtime_error("Unexpected response format - no data or items key");
        }
    } else if (json.is_array()) {
        items = json;
    } else {
        throw std::runtime_error("Unexpected response format");
    }
    if (!items.is_array()) throw std::runtime_error("Unexpected response format");
    QList<Json> out;
    int index = 0;
    for (const Json& item : items) {
        if (item.is_object()) {
            out << item;
        } else {
            qaivDebug_BOARD(QStringLiteral("Skipping invalid item at index %1: %2").arg(index).arg(rest::kindName(item)));
        }
        ++index;
    }
    return out;
}

BoardApiException RemoteBoardDataSource::createHttpException(int status, const QByteArray& body) {
    QString message = remoteLabelWith("board_error_server_with_code", "code", QString::number(status));
    if (const auto json = decode(body); json && json->is_object() && json->contains("message") &&
                                        json->at("message").is_string()) {
        message = QString::fromStdString(json->at("message").get<std::string>());
    }
    const char* key = nullptr;
    switch (status) {
        case 401: key = "board_error_auth_required"; break;
        case 403: key = "board_error_no_access"; break;
        case 404: key = "board_error_not_found"; break;
        case 409: key = "board_error_conflict"; break;
        case 422: key = "board_error_invalid_input"; break;
        default: break;
    }
    if (key) message = remoteLabelWith(key, "message", message);
    return BoardApiException(status, message);
}

QString RemoteBoardDataSource::serverTimeText(TimePoint t) { return ::http_helper_utils::syncServerTimeZone(t); }

// ---- requests

namespace remote_detail {

template <class T>
QList<T> convertAll(const QList<Json>& items, T (*convert)(const Json&)) {
    QList<T> out;
    int index = 0;
    for (const Json& item : items) {
        try {
            out << convert(item);
        } catch (const std::exception& e) {
            // The item's id only: its title and body are the users' own text.
            const Json* id = item.is_object() && item.contains("id") ? &item.at("id") : nullptr;
            qaivDebug_BOARD(QStringLiteral("Failed to parse item at index %1 (id %2): %3")
                                .arg(index)
                                .arg(id ? QString::fromStdString(id->dump()) : QStringLiteral("-"))
                                .arg(QString::fromUtf8(e.what())));
        }
        ++index;
    }
    return out;
}

bool isNotFound(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const BoardApiException& e) {
        return e.statusCode() == 404;
    } catch (...) {
        return false;
    }
}

}  // namespace remote_detail

RemoteBoardDataSource::RemoteBoardDataSource(ApiConfig config, AuthService auth, std::chrono::seconds timeout)
    : _config(config), _auth(auth), _timeout(timeout) {}

QCoro::Task<rest::Answer> RemoteBoardDataSource::send(QByteArray method, QString path,
                                                      QList<QPair<QString, QString>> query, std::optional<Json> body) {
    auto client = rest::sharedRequestClient(_client, korv::PoolLane::general, _timeout);
    const QUrl url = rest::routeUrl(path, query);
    korv::http::RequestPtr request;
    if (body) {
        request = rest::jsonRequest(url, rest::jsonBytes(*body), method);
    } else {
        request = rest::bareRequest(method, url, true);
    }
    request->headers.set("Content-Type", "application/json; charset=UTF-8");
    request->headers.set("Accept", "application/json");
    // No Authorization header here: the request client adds the session's
    // token for the app server only, and never an empty one.
    co_return co_await rest::exchange(client, request);
}

QCoro::Task<QList<Article>> RemoteBoardDataSource::getArticles(qint64 boardId, std::optional<TimePoint> modifiedSince,
                                                                int limit, int page) {
    QList<QPair<QString, QString>> query{{QStringLiteral("page"), QString::number(page)},
                                         {QStringLiteral("limit"),
                                          QString::number(modifiedSince ? 100000 : limit)}};
    if (const auto code = _auth.userCode()) query << qMakePair(QStringLiteral("userCode"), QString::number(*code));
    if (modifiedSince) query << qMakePair(QStringLiteral("ifModifiedSince"), serverTimeText(*modifiedSince));
    const QString path = QStringLiteral("api/board/%1/articles").arg(boardId);
    const rest::Answer a = co_await send("GET", path, query, std::nullopt);
    co_return convertAll<Article>(handleListResponse(a.status, a.body), &Article::fromJson);
}

QCoro::Task<std::optional<Article>> RemoteBoardDataSource::getArticle(QString articleId) {
    QList<QPair<QString, QString>> query;
    if (const auto code = _auth.userCode()) query << qMakePair(QStringLiteral("userCode"), QString::number(*code));
    const QString path = QStringLiteral("api/board/articles/") + pathId(articleId);
    const rest::Answer a = co_await send("GET", path, query, std::nullopt);
    try {
        co_return Article::fromJson(handleResponse(a.status, a.body));
    } catch (...) {
        if (isNotFound(std::current_exception())) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<std::optional<Json>> RemoteBoardDataSource::getArticleMetadata(QString articleId) {
    QList<QPair<QString, QString>> query;
    if (const auto code = _auth.userCode()) query << qMakePair(QStringLiteral("userCode"), QString::number(*code));
    const QString path = QStringLiteral("api/board/articles/%1/metadata").arg(pathId(articleId));
    const rest::Answer a = co_await send("GET", path, query, std::nullopt);
    try {
        co_return handleResponse(a.status, a.body);
    } catch (...) {
        if (isNotFound(std::current_exception())) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<Article> RemoteBoardDataSource::createArticle(Article article) {
    Json body = article.toJson();
    if (article.id.startsWith(QLatin1String("temp_"))) {
        body["TEMP_CODE"] = article.id.toStdString();
        body["id"] = nullptr;
    }
    const QString path = QStringLiteral("api/board/%1/articles").arg(article.boardId);
    const rest::Answer a = co_await send("POST", path, noQuery(), body);
    // A refusal is a refusal, whatever the body names.
    if (!ok2xx(a.status)) throw createHttpException(a.status, a.body);
    const Json json = parseOrThrow(a.body);
    QString id;
    if (json.is_object() && json.contains("data")) {
        const Json* data = &json.at("data");
        if (data->is_object() && data->contains("data")) data = &data->at("data");
        if (data->is_object() && data->contains("articleId")) {
            const Json& value = data->at("articleId");
            if (!value.is_null() && !value.is_string()) throw std::runtime_error("articleId must be a text");
            if (value.is_string()) id = QString::fromStdString(value.get<std::string>());
        }
    }
    if (id.isEmpty()) throw BoardError(remoteLabel("board_error_no_article_id"));
    const auto created = co_await getArticle(id);
    if (!created) throw BoardError(remoteLabelWith("board_error_created_article_not_found", "id", id));
    co_return *created;
}

QCoro::Task<Article> RemoteBoardDataSource::updateArticle(Article article, bool isCreateMode) {
    Json body = article.toJson();
    body["userCode"] = _auth.requireUserCode();
    body["isCreateMode"] = isCreateMode;
    const QString path = QStringLiteral("api/board/articles/") + pathId(article.id);
    const rest::Answer a = co_await send("PUT", path, noQuery(), body);
    co_return Article::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<void> RemoteBoardDataSource::deleteArticle(QString articleId) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("userCode"), QString::number(_auth.requireUserCode())}};
    const QString path = QStringLiteral("api/board/articles/") + pathId(articleId);
    const rest::Answer a = co_await send("DELETE", path, query, std::nullopt);
    if (!ok2xx(a.status)) throw createHttpException(a.status, a.body);
}

QCoro::Task<Article> RemoteBoardDataSource::pinArticle(QString articleId, bool isPinned) {
    Json body = Json::object();
    body["isPinned"] = isPinned;
    const QString path = QStringLiteral("api/board/articles/%1/pin").arg(pathId(articleId));
    const rest::Answer a = co_await send("PUT", path, noQuery(), body);
    co_return Article::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<Json> RemoteBoardDataSource::interaction(QByteArray method, QString articleId, const char* what) {
    const QList<QPair<QString, QString>> query{{QStringLiteral("userCode"), QString::number(_auth.requireUserCode())}};
    const QString path = QStringLiteral("api/board/articles/%1/%2").arg(pathId(articleId), QLatin1String(what));
    const rest::Answer a = co_await send(method, path, query, std::nullopt);
    co_return handleResponse(a.status, a.body);
}

QCoro::Task<Json> RemoteBoardDataSource::likeArticle(QString id) { return interaction("POST", std::move(id), "like"); }
QCoro::Task<Json> RemoteBoardDataSource::unlikeArticle(QString id) { return interaction("DELETE", std::move(id), "like"); }
QCoro::Task<Json> RemoteBoardDataSource::bookmarkArticle(QString id) {
    return interaction("POST", std::move(id), "bookmark");
}
QCoro::Task<Json> RemoteBoardDataSource::unbookmarkArticle(QString id) {
    return interaction("DELETE", std::move(id), "bookmark");
}

QCoro::Task<void> RemoteBoardDataSource::incrementViewCount(QString articleId) {
    QList<QPair<QString, QString>> query;
    if (const auto code = _auth.userCode()) query << qMakePair(QStringLiteral("userCode"), QString::number(*code));
    const QString path = QStringLiteral("api/board/articles/%1/view").arg(pathId(articleId));
    const rest::Answer a = co_await send("POST", path, query, std::nullopt);
    if (!ok2xx(a.status)) throw createHttpException(a.status, a.body);
}

QCoro::Task<Json> RemoteBoardDataSource::getEventSummary(qint64 boardId, std::optional<QString> modifiedSince, int page) {
    QList<QPair<QString, QString>> query{{QStringLiteral("userCode"), QString::number(_auth.requireUserCode())},
                                         {QStringLiteral("page"), QString::number(page)},
                                         {QStringLiteral("limit"), QStringLiteral("100")}};
    if (modifiedSince) {
        query << qMakePair(QStringLiteral("ifModifiedSince"),
                           ::http_helper_utils::syncServerTimeZone(*modifiedSince));
    }
    const QString path = QStringLiteral("api/board/%1/event-summary").arg(boardId);
    const rest::Answer a = co_await send("GET", path, query, std::nullopt);
    const Json payload = handleResponse(a.status, a.body);
    if (!payload.contains("summaries") || !payload.at("summaries").is_array()) {
        throw std::runtime_error("event summary answer has no summaries list");
    }
    const Json& list = payload.at("summaries");
    if (!list.empty() && !list.at(0).is_object()) throw std::runtime_error("event summary is not a map");
    qaivDebug_BOARD(QStringLiteral("이벤트 요약 %1개, hasMore %2").arg(list.size()).arg(textOf(payload.value("hasMore", Json()))));
    co_return payload;
}

QCoro::Task<Json> RemoteBoardDataSource::getComments(QString articleId, std::optional<qint64> cursor, int limit) {
    QList<QPair<QString, QString>> query{{QStringLiteral("limit"), QString::number(limit)}};
    if (cursor) query << qMakePair(QStringLiteral("cursor"), QString::number(*cursor));
    const QString path = QStringLiteral("api/board/articles/%1/comments").arg(pathId(articleId));
    const rest::Answer a = co_await send("GET", path, query, std::nullopt);
    co_return handleResponse(a.status, a.body);
}

QCoro::Task<Comment> RemoteBoardDataSource::createComment(QString articleId, QString authorName, qint64 boardId,
                                                          QString content, std::optional<qint64> parentCommentId) {
    Json body = Json::object();
    body["boardId"] = boardId;
    body["userCode"] = _auth.requireUserCode();
    body["authorName"] = authorName.toStdString();
    body["content"] = content.toStdString();
    if (parentCommentId) body["parentCommentId"] = *parentCommentId;
    const QString path = QStringLiteral("api/board/articles/%1/comments").arg(pathId(articleId));
    const rest::Answer a = co_await send("POST", path, noQuery(), body);
    co_return Comment::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<Comment> RemoteBoardDataSource::updateComment(qint64 commentId, QString content) {
    Json body = Json::object();
    body["userCode"] = _auth.requireUserCode();
    body["content"] = content.toStdString();
    const rest::Answer a = co_await send("PUT", QStringLiteral("api/board/comments/%1").arg(commentId), noQuery(), body);
    co_return Comment::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<void> RemoteBoardDataSource::deleteComment(qint64 commentId) {
    Json body = Json::object();
    body["userCode"] = _auth.requireUserCode();
    const rest::Answer a = co_await send("DELETE", QStringLiteral("api/board/comments/%1").arg(commentId), noQuery(), body);
    if (!ok2xx(a.status)) throw createHttpException(a.status, a.body);
}

QCoro::Task<QList<BoardMain>> RemoteBoardDataSource::getBoardsByGroup(QString groupCode,
                                                                      std::optional<TimePoint> modifiedSince) {
    QList<QPair<QString, QString>> query{{QStringLiteral("groupCode"), groupCode}};
    if (modifiedSince) query << qMakePair(QStringLiteral("ifModifiedSince"), serverTimeText(*modifiedSince));
    const rest::Answer a = co_await send("GET", QStringLiteral("api/board/boards"), query, std::nullopt);
    co_return convertAll<BoardMain>(handleListResponse(a.status, a.body), &BoardMain::fromJson);
}

QCoro::Task<std::optional<BoardMain>> RemoteBoardDataSource::getBoardMetadata(qint64 boardId) {
    const rest::Answer a = co_await send("GET", QStringLiteral("api/board/boards/%1").arg(boardId), noQuery(), std::nullopt);
    try {
        co_return BoardMain::fromJson(handleResponse(a.status, a.body));
    } catch (...) {
        if (isNotFound(std::current_exception())) co_return std::nullopt;
        throw;
    }
}

QCoro::Task<BoardMain> RemoteBoardDataSource::createBoard(BoardMain board) {
    const rest::Answer a = co_await send("POST", QStringLiteral("api/board/boards"), noQuery(), board.toJson());
    co_return BoardMain::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<BoardMain> RemoteBoardDataSource::updateBoardMetadata(BoardMain board) {
    if (!board.boardId) throw BoardError(remoteLabel("board_error_not_found"));
    const rest::Answer a =
        co_await send("PUT", QStringLiteral("api/board/boards/%1").arg(*board.boardId), noQuery(), board.toJson());
    co_return BoardMain::fromJson(handleResponse(a.status, a.body));
}

QCoro::Task<void> RemoteBoardDataSource::deleteBoard(qint64 boardId) {
    const rest::Answer a = co_await send("DELETE", QStringLiteral("api/board/boards/%1").arg(boardId), noQuery(), std::nullopt);
    if (!ok2xx(a.status)) throw createHttpException(a.status, a.body);
}

}  // namespace board
