#pragma once
// The REST routes of the loopback server: a data-driven table of every route
// the REST clients call, each with a neutral answer in the shape the client
// reads. Every request is checked like the real server does it: the bearer
// token must be known (401 otherwise), and a body or query member that names
// the requesting user must name the token's user (403 "USER_MISMATCH").
// Tests script answers per route (a replacement answer, or one-shot answers
// queued in front of it); later work adds routes with addRoute().
#include <deque>
#include <functional>
#include <map>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"
#include "support/loopback_server.h"

namespace korvtest {

// One REST request as a route sees it.
struct RestCall {
    RecordedRequest request;
    korv::Json body;        // form → object of texts; JSON (gzip inflated) → its value; no body → null
    QString user;           // the bearer token's user code; empty without a known token
    QString route;          // the route's name (or prefix) in the table
    QStringList pathParts;  // for a prefix route: the segments after the prefix

    // A member of the body object, else of the query; null when neither has it.
    korv::Json field(const char* key) const;
    QString text(const char* key) const;  // the member's text ("" when absent)
};

using RestAnswer = std::function<Response(const RestCall&)>;

struct RestRoute {
    QByteArray method;   // "POST", "GET", "PUT", "PATCH", "DELETE"
    QString path;        // route name without the leading "/" ("getuser"), or a prefix ending in "/"
    bool prefix = false;
    QString userField;   // the member that must name the token's user; empty: none
    bool auth = true;    // false: no token needed (sign-in, mail, status)
    RestAnswer answer;   // the neutral answer
};

class RestServer {
public:
    // Installs the table on the server (a route the test adds later still wins).
    explicit RestServer(LoopbackServer& server);

    void addToken(const QString& token, const QString& userCode);
    void addRoute(RestRoute route);
    static QList<RestRoute> defaultRoutes();

    // Scripting per route (the route's name as in the table).
    void setAnswer(const QString& route, RestAnswer answer);
    void setJson(const QString& route, const korv::Json& body, int status = 200);
    void setStatus(const QString& route, int status, const korv::Json& body = korv::Json::object());
    void enqueue(const QString& route, Response response);
    void resetScripts();

    // Requests that reached a route (checked or not), oldest first.
    QList<RestCall> calls(const QString& route) const;
    RestCall lastCall(const QString& route) const;
    int count(const QString& route) const { return static_cast<int>(calls(route).size()); }
    void clearCalls() { _calls.clear(); }

    // Decodes a request body as the server does.
    static korv::Json decodeBody(const RecordedRequest& request);
    // A gzip route answers gzip-compressed when the client accepts it.
    static bool isGzipRoute(const QString& route);

private:
    Response handle(const RecordedRequest& request);
    const RestRoute* find(const QByteArray& method, const QString& path, QStringList* rest) const;

    LoopbackServer& _server;
    QList<RestRoute> _routes;
    QHash<QString, QString> _tokens;
    QHash<QString, RestAnswer> _scripted;
    QHash<QString, std::deque<Response>> _queued;
    QList<RestCall> _calls;
};

}  // namespace korvtest
