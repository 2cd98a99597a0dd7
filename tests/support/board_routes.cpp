#include "support/board_routes.h"

#include <algorithm>

#include <QCryptographicHash>
#include <QUrlQuery>

#include "common/korv_time_text.h"
#include "services/board/board_records.h"

using korv::Json;

namespace korvtest {

namespace board_routes_detail {

std::string str(const QString& s) { return s.toStdString(); }

QString queryValue(const RestCall& call, const char* key) {
    return call.request.query.queryItemValue(QString::fromLatin1(key), QUrl::FullyDecoded);
}

Response ok(const Json& data) {
    Json body = Json::object();
    body["success"] = true;
    body["data"] = data;
    return Response::json(body);
}

Response status(int code, const char* message) {
    Json body = Json::object();
    body["message"] = message;
    return Response::json(body, code);
}

QString nowText() { return board::boardTimeText(korv::nowMicros()); }

}  // namespace board_routes_detail

using namespace board_routes_detail;

BoardRoutes::BoardRoutes(RestServer& rest) : _rest(rest) {
    for (const char* method : {"GET", "POST", "PUT", "DELETE"}) {
        RestRoute route;
        route.method = method;
        route.path = kRoute;
        route.prefix = true;
        route.userField = QStringLiteral("userCode");
        route.answer = [this](const RestCall& call) { return answer(call); };
        _rest.addRoute(route);
    }
    RestRoute files;
    files.method = "GET";
    files.path = QStringLiteral("files/");
    files.prefix = true;
    files.answer = [this](const RestCall& call) {
        auto it = _fileBytes.find(call.pathParts.join(QLatin1Char('/')));
        if (it == _fileBytes.end()) return Response::json(Json::object(), 404);
        Response r;
        r.body = it->second;
        r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("application/octet-stream"));
        return r;
    };
    _rest.addRoute(files);
}

void BoardRoutes::putArticle(const Json& article) {
    _articles[QString::fromStdString(article.at("id").get<std::string>())] = article;
}

Json BoardRoutes::article(const QString& id) const {
    auto it = _articles.find(id);
    return it == _articles.end() ? Json() : it->second;
}

void BoardRoutes::putBoard(const Json& board) { _boards[board.at("boardId").get<qint64>()] = board; }

void BoardRoutes::failNext(const QByteArray& method, const QString& pathStart, int code, int times) {
    _failures.push_back(Failure{method, pathStart, code, times});
}

int BoardRoutes::count(const QByteArray& method, const QString& pathStart) const {
    return static_cast<int>(std::count_if(_seen.begin(), _seen.end(), [&](const auto& seen) {
        return seen.first == method && seen.second.startsWith(pathStart);
    }));
}

bool BoardRoutes::visible(const StoredFile& file, const QString& user) const {
    if (file.uploader == user) return true;
    const Json id = file.attachment.at("fileId");
    // Every signed-in user reads every article of this small board.
    for (const auto& [articleId, a] : _articles) {
        if (a.contains("attachmentUrls") && a.at("attachmentUrls").is_array()) {
            for (const Json& f : a.at("attachmentUrls")) {
                if (f == id) return !user.isEmpty();
            }
        }
    }
    return false;
}

Json BoardRoutes::articleOut(const Json& stored, const QString& user) const {
    Json out = stored;
    const QString id = QString::fromStdString(stored.at("id").get<std::string>());
    auto flags = _flags.find({user, id});
    out["isLiked"] = flags != _flags.end() && flags->second.first;
    out["isBookmarked"] = flags != _flags.end() && flags->second.second;
    return out;
}

Response BoardRoutes::answer(const RestCall& call) {
    const QString path = call.pathParts.join(QLatin1Char('/'));
    const QByteArray method = call.request.method;
    _seen << qMakePair(method, path);
    for (auto it = _failures.begin(); it != _failures.end(); ++it) {
        if (it->method == method && path.startsWith(it->pathStart)) {
            const int code = it->status;
            if (--it->times <= 0) _failures.erase(it);
            return status(code, "scripted");
        }
    }
    const QStringList& p = call.pathParts;
    const QString user = call.user;

    // ---- articles of a board
    if (p.size() == 2 && p[1] == QLatin1String("articles")) {
        const qint64 boardId = p[0].toLongLong();
        if (method == "GET") {
            const int page = queryValue(call, "page").toInt();
            const int limit = std::max(1, queryValue(call, "limit").toInt());
            const QString since = queryValue(call, "ifModifiedSince");
            std::optional<korv::TimePoint> after;
            if (!since.isEmpty()) {
                // The client sends the time 9 hours ahead, as the real server expects.
                if (auto t = korv::parseDateTime(QStringView(since))) after = *t - std::chrono::hours(9);
            }
            QList<Json> matching;
            for (const auto& [id, a] : _articles) {
                if (a.at("boardId").get<qint64>() != boardId) continue;
                const auto updated = board::parseBoardTime(QString::fromStdString(a.at("updatedAt").get<std::string>()));
                if (after) {
                    if (!updated || *updated <= *after) continue;
                } else if (a.at("status") == Json("deleted")) {
                    continue;
                }
                matching << articleOut(a, user);
            }
            std::sort(matching.begin(), matching.end(), [](const Json& x, const Json& y) {
                const std::string& cx = x.at("createdAt").get_ref<const std::string&>();
                const std::string& cy = y.at("createdAt").get_ref<const std::string&>();
                if (cx != cy) return cx > cy;
                return x.at("id").get_ref<const std::string&>() < y.at("id").get_ref<const std::string&>();
            });
            Json list = Json::array();
            for (int i = page * limit; i < matching.size() && i < (page + 1) * limit; ++i) list.push_back(matching[i]);
            Json data = Json::object();
            data["articles"] = list;
            return ok(data);
        }
        if (method == "POST") {
            const Json& body = call.body;
            if (body.contains("TEMP_CODE")) {
                for (const auto& [id, a] : _articles) {
                    if (a.value("TEMP_CODE", Json()) == body.at("TEMP_CODE")) {
                        Json data = Json::object();
                        data["articleId"] = str(id);
                        return ok(data);
                    }
                }
            }
            Json stored = body;
            const QString id = QStringLiteral("srv-%1").arg(_nextArticle++);
            stored["id"] = str(id);
            stored["boardId"] = boardId;
            stored["createdAt"] = str(nowText());
            stored["updatedAt"] = stored["createdAt"];
            stored["currentAuthor"] = str(user);
            stored["originalAuthor"] = str(user);
            stored["userCode"] = str(user);
            stored.erase("attachments");
            _articles[id] = stored;
            Json data = Json::object();
            data["articleId"] = str(id);
            return ok(data);
        }
    }

    // ---- one article
    if (p.size() >= 2 && p[0] == QLatin1String("articles")) {
        const QString id = p[1];
        auto found = _articles.find(id);
        const bool exists = found != _articles.end() && found->second.at("status") != Json("deleted");
        if (!exists) return status(404, "gone");
        Json& a = found->second;
        if (p.size() == 2 && method == "GET") return ok(articleOut(a, user));
        if (p.size() == 2 && method == "PUT") {
            if (a.at("currentAuthor").get<std::string>() != str(user)) return status(403, "not the author");
            for (const char* key : {"title", "content", "richContent", "tags", "status", "isPinned", "attachmentUrls"}) {
                if (call.body.contains(key)) a[key] = call.body.at(key);
            }
            a["updatedAt"] = str(nowText());
            return ok(articleOut(a, user));
        }
        if (p.size() == 2 && method == "DELETE") {
            a["status"] = "deleted";
            a["updatedAt"] = str(nowText());
            return ok(Json::object());
        }
        if (p.size() == 3 && p[2] == QLatin1String("metadata") && method == "GET") {
            Json meta = Json::object();
            meta["UPDATED_AT"] = a.at("updatedAt");
            meta["VIEW_COUNT"] = a.value("viewCount", 0);
            return ok(meta);
        }
        if (p.size() == 3 && p[2] == QLatin1String("pin") && method == "PUT") {
            a["isPinned"] = call.body.value("isPinned", false);
            a["updatedAt"] = str(nowText());
            return ok(articleOut(a, user));
        }
        if (p.size() == 3 && p[2] == QLatin1String("view") && method == "POST") {
            a["viewCount"] = a.value("viewCount", 0) + 1;
            return ok(Json::object());
        }
        if (p.size() == 3 && (p[2] == QLatin1String("like") || p[2] == QLatin1String("bookmark"))) {
            auto& flags = _flags[{user, id}];
            const bool like = p[2] == QLatin1String("like");
            bool& flag = like ? flags.first : flags.second;
            const char* countKey = like ? "likeCount" : "bookmarkCount";
            const bool on = method == "POST";
            if (flag != on) a[countKey] = std::max<qint64>(0, a.value(countKey, qint64(0)) + (on ? 1 : -1));
            flag = on;
            Json summary = Json::object();
            summary["likeCount"] = a.value("likeCount", 0);
            summary["commentCount"] = a.value("commentCount", 0);
            summary["bookmarkCount"] = a.value("bookmarkCount", 0);
            summary["isLiked"] = flags.first;
            summary["isBookmarked"] = flags.second;
            summary["updatedAt"] = str(nowText());
            return ok(summary);
        }
        if (p.size() == 3 && p[2] == QLatin1String("comments")) {
            if (method == "POST") {
                Json c = Json::object();
                c["commentId"] = _nextComment++;
                c["articleId"] = str(id);
                c["boardId"] = call.body.value("boardId", 0);
                c["parentCommentId"] = call.body.value("parentCommentId", Json());
                c["userCode"] = user.toLongLong();
                c["authorName"] = call.body.value("authorName", "");
                c["content"] = call.body.value("content", "");
                c["createdAt"] = str(nowText());
                c["updatedAt"] = c["createdAt"];
                _comments[c["commentId"].get<qint64>()] = c;
                return ok(c);
            }
            const int limit = std::max(1, queryValue(call, "limit").toInt());
            const QString cursorText = queryValue(call, "cursor");
            const qint64 cursor = cursorText.isEmpty() ? std::numeric_limits<qint64>::max() : cursorText.toLongLong();
            Json list = Json::array();
            qint64 last = 0;
            bool more = false;
            for (auto it = _comments.rbegin(); it != _comments.rend(); ++it) {
                if (it->second.at("articleId") != Json(str(id)) || it->first >= cursor) continue;
                if (!it->second.at("parentCommentId").is_null()) continue;
                if (static_cast<int>(list.size()) == limit) {
                    more = true;
                    break;
                }
                list.push_back(it->second);
                last = it->first;
            }
            Json data = Json::object();
            data["comments"] = list;
            data["hasMore"] = more;
            data["nextCursor"] = more ? Json(last) : Json();
            return ok(data);
        }
    }

    // ---- files
    if (p == QStringList{"files", "check"} && method == "GET") {
        const QString hash = queryValue(call, "hash");
        auto it = _files.find(hash);
        Json body = Json::object();
        body["exists"] = it != _files.end() && visible(it->second, user);
        body["fileHash"] = str(hash);
        body["url"] = nullptr;
        return Response::json(body);
    }
    if (p == QStringList{"upload"} && method == "POST") {
        Json attachment;
        const QString hashField = call.request.header("Content-Type").startsWith("application/json")
                                      ? QString::fromStdString(call.body.value("fileHash", ""))
                                      : QString::fromUtf8(call.request.multipartField("fileHash").value_or(MultipartField{}).data);
        if (call.request.header("Content-Type").startsWith("application/json")) {
            auto it = _files.find(hashField);
            if (it == _files.end() || !visible(it->second, user)) {
                Json body = Json::object();
                body["success"] = false;
                body["message"] = "unknown file";
                return Response::json(body);
            }
            attachment = it->second.attachment;
            attachment["originalName"] = call.body.value("originalName", "");
            attachment["articleId"] = call.body.value("articleId", "");
        } else {
            const auto file = call.request.multipartField("file");
            if (!file) return status(400, "no file");
            ++_byteUploads;
            const QString actual = QString::fromLatin1(QCryptographicHash::hash(file->data, QCryptographicHash::Sha256).toHex());
            if (actual != hashField) return status(422, "hash mismatch");
            const auto text = [&call](const char* name) {
                return call.request.multipartField(name).value_or(MultipartField{}).data.toStdString();
            };
            attachment = Json::object();
            attachment["fileId"] = "file-" + std::to_string(_nextFile++);
            attachment["articleId"] = text("articleId");
            attachment["originalName"] = text("originalName");
            attachment["fileHash"] = str(actual);
            attachment["filePath"] = "/files/" + attachment["fileId"].get<std::string>();
            attachment["fileSize"] = file->data.size();
            attachment["mimeType"] = text("mimeType");
            attachment["fileType"] = text("fileType");
            attachment["uploadedAt"] = str(nowText());
            _files[actual] = StoredFile{attachment, user};
        }
        Json body = Json::object();
        body["success"] = true;
        body["attachment"] = attachment;
        return Response::json(body);
    }

    // ---- event summaries
    if (p.size() == 2 && p[1] == QLatin1String("event-summary") && method == "GET") {
        const qint64 boardId = p[0].toLongLong();
        Json list = Json::array();
        for (const auto& [id, a] : _articles) {
            if (a.at("boardId").get<qint64>() != boardId) continue;
            auto flags = _flags.find({user, id});
            Json s = Json::object();
            s["articleId"] = str(id);
            s["likeCount"] = a.value("likeCount", 0);
            s["commentCount"] = a.value("commentCount", 0);
            s["bookmarkCount"] = a.value("bookmarkCount", 0);
            s["isLiked"] = flags != _flags.end() && flags->second.first;
            s["isBookmarked"] = flags != _flags.end() && flags->second.second;
            s["updatedAt"] = a.at("updatedAt");
            list.push_back(s);
        }
        Json data = Json::object();
        data["summaries"] = list;
        data["hasMore"] = _summariesEndless;
        data["serverTimestamp"] = str(nowText());
        return ok(data);
    }

    // ---- boards
    if (!p.isEmpty() && p[0] == QLatin1String("boards")) {
        if (p.size() == 1 && method == "GET") {
            Json list = Json::array();
            const QString group = queryValue(call, "groupCode");
            for (const auto& [id, b] : _boards) {
                if (b.at("groupCode") == Json(str(group))) list.push_back(b);
            }
            Json body = Json::object();
            body["data"] = list;
            return Response::json(body);
        }
        if (p.size() == 1 && method == "POST") {
            Json b = call.body;
            b["boardId"] = _nextBoard++;
            _boards[b["boardId"].get<qint64>()] = b;
            return ok(b);
        }
        if (p.size() == 2) {
            const qint64 id = p[1].toLongLong();
            auto it = _boards.find(id);
            if (it == _boards.end()) return status(404, "no board");
            if (method == "GET") return ok(it->second);
            if (method == "PUT") {
                it->second = call.body;
                return ok(it->second);
            }
            if (method == "DELETE") {
                _boards.erase(it);
                return ok(Json::object());
            }
        }
    }
    return status(404, "no route");
}

}  // namespace korvtest
