#include "support/rest_server.h"

#include <memory>

#include <QUrl>

#include "common/gzip.h"

namespace korvtest {

using korv::Json;

namespace {

QString textOf(const Json& v) {
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    if (v.is_null()) return QString();
    return QString::fromStdString(v.dump());
}

QString formDecode(QByteArray part) {
    part.replace('+', ' ');
    return QUrl::fromPercentEncoding(part);
}

// A counter for codes the fake server hands out.
QString nextCode() {
    static qint64 next = 90000;
    return QString::number(++next);
}

Response json(const Json& body, int status = 200) { return Response::json(body, status); }

// A route whose neutral answer does not depend on the request.
RestRoute fixed(const char* method, const char* path, const char* userField, Json answer, bool auth = true) {
    RestRoute r;
    r.method = method;
    r.path = QString::fromLatin1(path);
    r.prefix = r.path.endsWith(QLatin1Char('/'));
    r.userField = QString::fromLatin1(userField);
    r.auth = auth;
    r.answer = [answer](const RestCall&) { return json(answer); };
    return r;
}

RestRoute computed(const char* method, const char* path, const char* userField, RestAnswer answer, bool auth = true) {
    RestRoute r = fixed(method, path, userField, Json(), auth);
    r.answer = std::move(answer);
    return r;
}

Json emptyList() { return Json::array(); }
Json successData(Json data) { return Json{{"success", true}, {"data", std::move(data)}}; }
Json successData(Json data, Json meta) {
    return Json{{"success", true}, {"data", std::move(data)}, {"meta", std::move(meta)}};
}

}  // namespace

Json RestCall::field(const char* key) const {
    if (body.is_object() && body.contains(key)) return body[key];
    // The query as a form: "+" is a blank.
    const QString k = QString::fromLatin1(key);
    if (!request.query.hasQueryItem(k)) return Json();
    return formDecode(request.query.queryItemValue(k, QUrl::FullyEncoded).toLatin1()).toStdString();
}

QString RestCall::text(const char* key) const { return textOf(field(key)); }

Json RestServer::decodeBody(const RecordedRequest& request) {
    QByteArray bytes = request.body;
    if (bytes.isEmpty()) return Json();
    if (request.header("Content-Encoding").toLower().contains("gzip")) {
        auto inflated = korv::gzipDecompress(bytes);
        if (!inflated) return Json();
        bytes = *inflated;
    }
    const QByteArray type = request.header("Content-Type").toLower();
    if (type.startsWith("application/x-www-form-urlencoded")) {
        Json out = Json::object();
        for (const QByteArray& pair : bytes.split('&')) {
            if (pair.isEmpty()) continue;
            const qsizetype eq = pair.indexOf('=');
            const QString k = formDecode(eq < 0 ? pair : pair.left(eq));
            const QString v = eq < 0 ? QString() : formDecode(pair.mid(eq + 1));
            out[k.toStdString()] = v.toStdString();
        }
        return out;
    }
    return Json::parse(bytes.constData(), bytes.constData() + bytes.size(), nullptr, false);
}

bool RestServer::isGzipRoute(const QString& route) {
    return route.endsWith(QLatin1String("Gzip")) || route.startsWith(QLatin1String("api/chat/"));
}

QList<RestRoute> RestServer::defaultRoutes() {
    QList<RestRoute> t;
    // ---- service status and accounts
    t << fixed("GET", "status", "", Json{{"message", "ok"}, {"data", Json::object()}}, false)
      << fixed("POST", "loginuser", "", emptyList(), false)
      << computed("POST", "sendmail", "", [](const RestCall& c) {
             return json(Json::array({Json{{"result", true}, {"mail", c.text("receiver").toStdString()}, {"authkey", "0"}}}));
         }, false)
      << computed("POST", "sendmailck", "", [](const RestCall& c) {
             return json(Json::array({Json{{"result", true}, {"mail", c.text("receiver").toStdString()}, {"authkey", "0"}}}));
         }, false)
      << fixed("POST", "reguser", "", emptyList(), false)
      << fixed("POST", "passreset", "", emptyList(), false)
      << fixed("POST", "deluser", "usercode", emptyList())
      << fixed("POST", "set_deviceinformation", "sendercode", emptyList())
      << fixed("POST", "setuserblock", "usercode", Json{{"resultcode", "0"}})
      << fixed("POST", "getblockdelta", "usercode", Json{{"resultcode", "0"}, {"items", emptyList()}, {"servertime", ""}})
      << fixed("POST", "updaterelationusers", "usercode", Json{{"resultcode", "0"}})
      << fixed("POST", "getinvitationsforuser", "", emptyList())
      << fixed("POST", "setinvitecodeforrelationuser", "", emptyList())
      << fixed("POST", "updateuserinformations", "", Json{{"resultcode", "0"}})
      << fixed("POST", "getgroupuserGzip", "usercode", emptyList())
      << fixed("POST", "getgroupusertempGzip", "usercode", emptyList())
      << fixed("POST", "recordtemporaryusers", "", Json::array({Json{{"code", 0}, {"nos", emptyList()}}}))
      << fixed("POST", "getcodelistofroommember", "usercode", emptyList())
      // ---- users, groups, organisations, audience, invitations
      << fixed("POST", "getprivateroom", "usercode", emptyList())
      << fixed("POST", "getuser", "sendercode", emptyList())
      << fixed("POST", "getuserbygroupcode", "sendercode", emptyList())
      << fixed("POST", "getgroupuserbulkGzip", "usercode", emptyList())
      << fixed("POST", "api/group-sync/member-summary", "usercode", successData(emptyList()))
      << fixed("POST", "getgroup3Gzip", "usercode", emptyList())
      << fixed("POST", "updateuserinformation", "", Json{{"resultcode", "0"}})
      << fixed("POST", "api/interest-group/list", "userCode", successData(emptyList()))
      << fixed("POST", "api/interest-group/add", "userCode", Json{{"success", false}})
      << fixed("POST", "api/interest-group/remove", "userCode", Json{{"success", true}})
      << fixed("POST", "api/interest-group/search", "userCode", successData(emptyList()))
      << fixed("GET", "v2/searchOrgMeta", "", Json{{"results", emptyList()}})
      << fixed("GET", "get_org_meta_steward_groups", "usercode", Json{{"ok", true}, {"groups", emptyList()}})
      << fixed("POST", "update_org_meta_steward_groups", "usercode", Json{{"ok", true}})
      << fixed("POST", "admin_update_org_id", "usercode", Json{{"ok", true}})
      << fixed("POST", "update_org_meta_cms_config", "usercode", Json{{"ok", true}})
      << fixed("POST", "api/audience-profile/list", "", Json{{"profiles", emptyList()}})
      << fixed("POST", "api/audience-profile/upsert", "", Json{{"ok", true}})
      << fixed("POST", "api/audience-profile/delete", "", Json{{"ok", true}})
      << fixed("POST", "setaudienceprofile", "", Json::array({Json::object()}))
      << fixed("POST", "ckinvitecode", "usercode", emptyList())
      << fixed("POST", "setinvitecode", "", emptyList())
      << fixed("POST", "getuserroomallgroup", "", emptyList())
      << fixed("POST", "getroomgroup", "", emptyList())
      // ---- rooms and project rooms
      << fixed("POST", "getroom3Gzip", "usercode", emptyList())
      << fixed("POST", "getroombyroomcode", "usercode", emptyList())
      << fixed("POST", "getupdatedpublicrooms", "", emptyList())
      << computed("POST", "makechatroom", "", [](const RestCall&) { return json(nextCode().toLongLong()); })
      << fixed("POST", "makechatroom2", "", emptyList())
      << fixed("POST", "updateroominfo", "", Json{{"resultcode", "0"}})
      << computed("POST", "updateuserroominformation", "", [](const RestCall&) { return Response::text("ok"); })
      << fixed("DELETE", "api/chat-room/", "", Json{{"ok", true}})
      << fixed("POST", "api/chat-room/", "", Json{{"ok", true}})
      << computed("POST", "api/project-room", "creatorcode", [](const RestCall&) {
             return json(Json{{"success", true}, {"roomCode", nextCode().toStdString()}});
         })
      << fixed("GET", "api/project-room/", "userCode", Json{{"isCreator", false}})
      << fixed("POST", "api/project-room/", "", Json{{"ok", true}})
      << fixed("PATCH", "api/project-room/", "", Json{{"ok", true}})
      << fixed("PUT", "api/project-room/", "", Json{{"ok", true}})
      // ---- translation and extraction
      << fixed("POST", "api/chat-translation/auto-state", "usercode", Json{{"success", true}})
      << fixed("POST", "api/chat-translation/message", "usercode", Json{{"success", false}})
      << fixed("POST", "api/chat-translation/bulk-lookup", "usercode", successData(emptyList()))
      << fixed("POST", "api/chat-translation/batch", "usercode", successData(Json{{"items", emptyList()}}))
      << fixed("POST", "webextract", "usercode", Json{{"result", ""}})
      << fixed("POST", "pdfextract", "usercode", Json{{"result", Json{{"result", ""}}}})
      // ---- school data
      << computed("POST", "get_meal_articles_v2", "sendercode", [](const RestCall& c) {
             return json(Json{{"groupcode", c.text("groupcode").toStdString()}, {"nice_sc", c.text("nice_sc").toStdString()},
                              {"nice_sd", c.text("nice_sd").toStdString()}, {"meal_articles", emptyList()}});
         })
      << fixed("POST", "set_meal_article", "editor", emptyList())
      << computed("POST", "get_timetables", "sendercode", [](const RestCall& c) {
             return json(Json{{"groupcode", c.text("groupcode").toStdString()}, {"nice_sc", c.text("nice_sc").toStdString()},
                              {"nice_sd", c.text("nice_sd").toStdString()}, {"time_tables", emptyList()}});
         })
      << computed("POST", "get_timetablesbyclassinfo", "sendercode", [](const RestCall& c) {
             return json(Json{{"groupcode", c.text("groupcode").toStdString()}, {"time_tables", emptyList()}});
         })
      << fixed("POST", "get_teachertimetables", "sendercode", emptyList())
      << computed("POST", "api/school-schedule", "sendercode", [](const RestCall& c) {
             return json(Json{{"nice_sc", c.text("nice_sc").toStdString()}, {"nice_sd", c.text("nice_sd").toStdString()},
                              {"schedules", emptyList()}});
         })
      // ---- chat
      << computed("POST", "setchatonly", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"tempcode", c.text("tempcode").toStdString()},
                                           {"roomcode", c.text("roomcode").toStdString()},
                                           {"code", nextCode().toStdString()}}}));
         })
      << computed("POST", "api/chat/sync-messages", "usercode", [](const RestCall& c) {
             return json(successData(emptyList(), Json{{"hasMore", false}, {"lastChatCode", c.text("chatcode").toStdString()}}));
         })
      << fixed("POST", "api/chat/init-messages-by-room2", "usercode",
               successData(emptyList(), Json{{"roomCount", 0}}))
      << fixed("POST", "api/chat/fetch-older", "usercode",
               successData(emptyList(), Json{{"hasMore", false}}))
      << fixed("POST", "api/chat/check-missing-events", "usercode",
               Json{{"success", true}, {"hasMissing", false}, {"serverCount", 0}, {"data", emptyList()}})
      << fixed("POST", "api/chat/check-missing-messages", "usercode",
               Json{{"success", true}, {"hasMissing", false}, {"roomLatestNo", 0}})
      << fixed("POST", "getallchatevents", "usercode", emptyList())
      << fixed("POST", "getchatevents", "usercode", emptyList())
      << computed("POST", "chat/last-read/update", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"members", Json::array({Json{{"usercode", c.text("usercode").toStdString()},
                                                                         {"lastread", c.text("lastread").toStdString()}}})}}}));
         })
      << fixed("POST", "getlastreadsfromroomcode", "", emptyList())
      << fixed("POST", "getchatroomsummary", "usercode", emptyList())
      << fixed("POST", "getchatbyroom", "usercode", emptyList())
      << computed("POST", "setchatonly_multi", "usercode", [](const RestCall& c) {
             Json out = Json::array();
             const Json targets = Json::parse(c.text("targets").toStdString(), nullptr, false);
             if (targets.is_array()) {
                 for (const Json& t : targets) out.push_back(Json{{"roomcode", t.value("roomcode", "")}, {"code", nextCode().toStdString()}});
             }
             return json(out);
         })
      << fixed("POST", "editchatmessage", "usercode", Json{{"result", "ok"}})
      << fixed("POST", "deletechatmessage", "usercode", Json{{"result", "ok"}})
      << fixed("POST", "updatementionread", "usercode", Json{{"result", "ok"}})
      << computed("POST", "getchateventbymsgcode", "usercode", [](const RestCall&) {
             return Response::text("null", 200, "application/json");
         })
      << fixed("POST", "setchatarticle", "usercode", emptyList())
      << computed("POST", "getarticles", "sendercode", [](const RestCall& c) {
             return json(Json{{"roomcode", c.text("roomcode").toStdString()}, {"articles", emptyList()}});
         })
      // ---- boxes
      << fixed("POST", "getboxGzip", "usercode", emptyList())
      << fixed("POST", "getpublicboxGzip", "usercode", emptyList())
      << fixed("POST", "getpublicboxbulkGzip", "usercode", emptyList())
      << fixed("POST", "getreceivedboxesGzip", "usercode", emptyList())
      << fixed("POST", "getboxresponsesGzip", "sendercode", emptyList())
      << fixed("POST", "getmyboxallresponsesGzip", "sendercode", emptyList())
      << fixed("POST", "getboxbycode", "usercode", emptyList())
      << fixed("POST", "boxdeadlinecapabilities", "", Json{{"deadlinePolicyVersion", 1}})
      << computed("POST", "setboxmessage", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"code", nextCode().toStdString()}, {"tempcode", c.text("boxcode").toStdString()}}}));
         })
      << computed("POST", "savebox", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"code", nextCode().toStdString()}, {"boxcode", c.text("boxcode").toStdString()}}}));
         })
      << fixed("POST", "updatebox", "", Json::array({Json{{"result", Json{{"affectedRows", 1}}}}}))
      << fixed("POST", "updateuserboxresponses", "", Json::array({Json{{"result", Json{{"affectedRows", 1}}}}}))
      << computed("POST", "setboxresponse", "", [](const RestCall& c) {
             return json(Json::array({Json{{"code", nextCode().toStdString()}, {"rescode", c.text("rescode").toStdString()}}}));
         })
      << fixed("POST", "deliverboxmessage", "usercode", Json{{"result", "ok"}})
      << fixed("POST", "cancelboxresponserequest", "usercode", Json{{"cancelled", true}})
      << computed("POST", "setboxnotify", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"boxcode", c.text("boxcode").toStdString()}, {"notify", c.text("notify").toStdString()}}}));
         })
      << computed("POST", "unshareboxtoprivate", "usercode", [](const RestCall& c) {
             return json(Json::array({Json{{"boxcode", c.text("boxcode").toStdString()}}}));
         })
      << computed("POST", "setboxdeadline", "", [](const RestCall& c) {
             return json(Json{{"saved", true}, {"deadline", c.field("deadline")}});
         })
      << fixed("POST", "commitboxapprovaldecision", "", Json{{"reason", "unavailable"}})
      << fixed("POST", "recoverboxapprovaldecision", "", Json{{"reason", "unavailable"}})
      << fixed("POST", "resumeboxapprovaldelivery", "", Json{{"resumed", true}, {"pendingCount", 0}})
      // ---- schedules and reactions
      << fixed("POST", "getemotion", "usercode", emptyList())
      << fixed("POST", "setemotion", "usercode", emptyList())
      << fixed("POST", "updateschedule", "sendercode", Json{{"result", "ok"}})
      << computed("POST", "getchatschedule2Gzip", "sendercode", [](const RestCall&) { return Response::text("", 204); })
      << computed("POST", "getschedule", "sendercode", [](const RestCall&) { return Response::text("", 204); })
      << fixed("POST", "setschedule", "sendercode", Json{{"result", "ok"}, {"schedules", emptyList()}});
    // ---- AI proxy: schedule extraction (chat completions); an empty events list
    t << fixed("POST", "api/ai-proxy/schedule/v1/chat/completions", "",
               Json{{"choices", Json::array({Json{{"message", Json{{"role", "assistant"}, {"content", "[]"}}}}})}});
    // ---- AI proxy: the composer's polish. The masking route finds nothing
    // (the text comes back unmasked); the model finds nothing to fix.
    t << computed("POST", "api/ai-proxy/assistant/pii/mask", "", [](const RestCall& c) {
        return Response::json(Json{{"masked_text", c.text("text").toStdString()}, {"mask_map", Json::object()},
                                   {"categories", Json::array()}, {"has_pii", false}});
    });
    t << fixed("POST", "api/ai-proxy/assistant/v1/chat/completions", "",
               Json{{"choices", Json::array({Json{{"message", Json{{"role", "assistant"},
                                                                   {"content", "{\"polished\":\"\",\"comment\":\"\",\"profanity\":false}"}}}}})}});
    // ---- outgoing messages: an upload stores each file under a name of its
    // own; a chat post stores a client message id once and answers a repeat
    // with the message stored first, as the server does.
    t << computed("POST", "upload_multiple_content", "", [](const RestCall& c) {
        Json out = Json::array();
        for (const MultipartField& f : c.request.multipartFields()) {
            if (f.name != "file") continue;
            out.push_back(Json{{"filename", ("srv_" + nextCode() + "_" + QString::fromUtf8(f.filename)).toStdString()}});
        }
        return json(out);
    });
    auto storedIds = std::make_shared<QHash<QString, Json>>();
    t.removeIf([](const RestRoute& r) { return r.path == QLatin1String("setchatonly"); });
    t << computed("POST", "setchatonly", "usercode", [storedIds](const RestCall& c) {
        const QString id = c.text("client_msg_id");
        if (!id.isEmpty() && storedIds->contains(id)) return json(Json::array({storedIds->value(id)}));
        Json stored{{"tempcode", c.text("tempcode").toStdString()},
                    {"roomcode", c.text("roomcode").toStdString()},
                    {"code", nextCode().toStdString()},
                    {"utctime", "2026-01-02 03:04:05.000Z"}};
        if (!id.isEmpty()) storedIds->insert(id, stored);
        return json(Json::array({stored}));
    });
    return t;
}

RestServer::RestServer(LoopbackServer& server) : _server(server), _routes(defaultRoutes()) {
    _server.routePrefix("*", QStringLiteral("/"), [this](const RecordedRequest& r) { return handle(r); });
}

void RestServer::addToken(const QString& token, const QString& userCode) { _tokens.insert(token, userCode); }

void RestServer::addRoute(RestRoute route) { _routes.prepend(std::move(route)); }

void RestServer::setAnswer(const QString& route, RestAnswer answer) { _scripted.insert(route, std::move(answer)); }

void RestServer::setJson(const QString& route, const Json& body, int status) {
    setAnswer(route, [body, status](const RestCall&) { return Response::json(body, status); });
}

void RestServer::setStatus(const QString& route, int status, const Json& body) { setJson(route, body, status); }

void RestServer::enqueue(const QString& route, Response response) { _queued[route].push_back(std::move(response)); }

void RestServer::resetScripts() {
    _scripted.clear();
    _queued.clear();
}

QList<RestCall> RestServer::calls(const QString& route) const {
    QList<RestCall> out;
    for (const RestCall& c : _calls) {
        if (c.route == route) out << c;
    }
    return out;
}

RestCall RestServer::lastCall(const QString& route) const {
    const auto all = calls(route);
    return all.isEmpty() ? RestCall{} : all.last();
}

const RestRoute* RestServer::find(const QByteArray& method, const QString& path, QStringList* rest) const {
    const RestRoute* best = nullptr;
    for (const RestRoute& r : _routes) {
        if (r.method != method) continue;
        if (!r.prefix && r.path == path) {
            rest->clear();
            return &r;
        }
        if (r.prefix && path.startsWith(r.path) && (!best || r.path.size() > best->path.size())) best = &r;
    }
    if (best) *rest = path.mid(best->path.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return best;
}

Response RestServer::handle(const RecordedRequest& request) {
    const QString path = request.path.startsWith(QLatin1Char('/')) ? request.path.mid(1) : request.path;
    RestCall call;
    call.request = request;
    const RestRoute* route = find(request.method, path, &call.pathParts);
    if (!route) return Response::json(Json{{"error", "not_found"}}, 404);
    call.route = route->path;
    call.body = decodeBody(request);
    const QByteArray auth = request.header("Authorization");
    if (auth.startsWith("Bearer ")) call.user = _tokens.value(QString::fromUtf8(auth.mid(7)));
    _calls << call;

    if (route->auth && call.user.isEmpty()) return Response::json(Json{{"error", "unauthorized"}}, 401);
    if (!route->userField.isEmpty()) {
        const Json named = call.field(route->userField.toLatin1().constData());
        if (!named.is_null() && textOf(named) != call.user) {
            return Response::json(Json{{"error", "USER_MISMATCH"}}, 403);
        }
    }
    // Queued answers go out exactly as the test made them.
    if (auto q = _queued.find(route->path); q != _queued.end() && !q->empty()) {
        Response queued = std::move(q->front());
        q->pop_front();
        return queued;
    }
    Response answer;
    if (auto s = _scripted.constFind(route->path); s != _scripted.cend()) {
        answer = (*s)(call);
    } else {
        answer = route->answer(call);
    }
    if (isGzipRoute(route->path) && request.header("Accept-Encoding").toLower().contains("gzip")) answer.gzip = true;
    return answer;
}

}  // namespace korvtest
