#include "support/edr_record_store.h"

#include "common/korv_time_text.h"
#include "models/json_read.h"

using korv::Json;
namespace jr = korv::json;

namespace korvtest {

namespace {

QString edrStoreText(const Json& v) { return v.is_null() ? QString() : jr::textForm(v); }
QString memberOf(const Json& record, const char* key) {
    const Json* v = jr::member(record, key);
    return v ? edrStoreText(*v) : QString();
}
Json answerJson(const Json& body, int status = 200) { return body; }
Response refusedAnswer() { return Response::json(Json{{"error", "FORBIDDEN"}}, 403); }

struct EdrRouteSpec {
    const char* path;
    const char* userField;
};

// Routes whose member names the acting user.
const EdrRouteSpec kEdrRoutes[] = {
    {"api/edr/getedrmain", "usercode"},
    {"api/edr/getedruser", ""},
    {"api/edr/getedrpermission", "usercode"},
    {"api/edr/getedrtab", ""},
    {"api/edr/getedrsection", ""},
    {"api/edr/getedractivity", ""},
    {"api/edr/getedractivitycontent", ""},
    {"api/edr/getedrfinal", ""},
    {"api/edr/getedrpreset/default", ""},
    {"api/edr/createedrmain", "usercode"},
    {"api/edr/createedrtab", "usercode"},
    {"api/edr/createedrsection", ""},
    {"api/edr/createedractivity", ""},
    {"api/edr/createedractivitycontent", "writerusercode"},
    {"api/edr/createedractivitycontent/bulk", ""},
    {"api/edr/createedrfinal", "writerusercode"},
    {"api/edr/createedruser", ""},
    {"api/edr/createedrpermission", ""},
    {"api/edr/updateedrmain", ""},
    {"api/edr/updateedrtab", ""},
    {"api/edr/updateedrsection", ""},
    {"api/edr/updateedractivity", ""},
    {"api/edr/updateedractivitycontent", ""},
    {"api/edr/updateedractivitycontent/bulk", ""},
    {"api/edr/updateedrFinal", "writerusercode"},
    {"api/edr/deleteedrmain", ""},
    {"api/edr/deleteedruser", ""},
    {"api/edr/deleteedrpermission", ""},
    {"api/edr/deleteedrtab", ""},
    {"api/edr/deleteedrsection", ""},
    {"api/edr/deleteedractivity", ""},
    {"api/edr/deleteedractivitycontent", ""},
    {"api/edr/deleteedrFinal", ""},
    {"api/edr/redis/lock", "usercode"},
    {"api/edr/redis/unlock", "usercode"},
    {"api/edr/gpt/chat", ""},
    {"api/edr/gpt/chat/multimodal", ""},
    {"pdfpagestoimages", "usercode"},
};

}  // namespace

EdrRecordStore::EdrRecordStore(RestServer& rest)
    : _now(*korv::parseDateTime(std::string_view("2026-03-02T09:00:00"))) {
    for (const EdrRouteSpec& spec : kEdrRoutes) {
        RestRoute route;
        route.method = "POST";
        route.path = QString::fromLatin1(spec.path);
        route.userField = QString::fromLatin1(spec.userField);
        const QString path = route.path;
        route.answer = [this, path](const RestCall& call) { return handle(path, call); };
        rest.addRoute(route);
    }
}

QString EdrRecordStore::stamp() {
    _now += std::chrono::seconds(1);
    return korv::formatIsoDateTime(_now, false);
}

QString EdrRecordStore::nextNo() { return QString::number(++_nextNo); }

Json EdrRecordStore::seed(const QString& kind, Json record) {
    if (!record.contains("no")) record["no"] = nextNo().toStdString();
    const QString at = stamp();
    if (!record.contains("insertdate")) record["insertdate"] = at.toStdString();
    if (!record.contains("modifydate")) record["modifydate"] = at.toStdString();
    if (!record.contains("del_yn")) record["del_yn"] = "N";
    _records[kind].append(record);
    return record;
}

void EdrRecordStore::change(const QString& kind, const QString& no, const Json& members) {
    for (Json& r : _records[kind]) {
        if (memberOf(r, "no") != no) continue;
        for (auto it = members.begin(); it != members.end(); ++it) r[it.key()] = *it;
        r["modifydate"] = stamp().toStdString();
    }
}

void EdrRecordStore::remove(const QString& kind, const QString& no) { change(kind, no, Json{{"del_yn", "Y"}}); }

QList<Json> EdrRecordStore::live(const QString& kind, const char* member, const QString& value) const {
    QList<Json> out;
    for (const Json& r : _records.value(kind)) {
        if (memberOf(r, "del_yn") == QLatin1String("Y")) continue;
        if (*member && memberOf(r, member) != value) continue;
        out << r;
    }
    return out;
}

std::optional<Json> EdrRecordStore::find(const QString& kind, const QString& no) const {
    for (const Json& r : _records.value(kind)) {
        if (memberOf(r, "no") == no) return r;
    }
    return std::nullopt;
}

int EdrRecordStore::nextOrder(const QString& kind, const char* parentMember, const QString& parent) const {
    int highest = 0;
    for (const Json& r : live(kind, parentMember, parent)) {
        const Json* o = jr::member(r, "displayorder");
        if (o && o->is_number_integer()) highest = std::max(highest, o->get<int>());
    }
    return highest + 1;
}

bool EdrRecordStore::refused(const RestCall& call) const { return readOnlyUsers.contains(call.user); }

Response EdrRecordStore::fetch(const QString& kind, const RestCall& call, const char* member, bool list) {
    const QString filter = call.text(list ? (QString::fromLatin1(member) + QLatin1Char('s')).toLatin1().constData()
                                          : member);
    const QStringList wanted = filter.split(QLatin1Char(','), Qt::SkipEmptyParts);
    const QString sinceText = call.text("modifydate");
    const auto since = sinceText.isEmpty() ? std::nullopt : korv::parseDateTime(QStringView(sinceText));
    Json out = Json::array();
    for (const Json& r : _records.value(kind)) {
        if (!wanted.contains(memberOf(r, member))) continue;
        if (since) {
            const auto at = korv::parseDateTime(QStringView(memberOf(r, "modifydate")));
            if (at && *at < *since) continue;
        }
        out.push_back(r);
    }
    return Response::json(out);
}

Response EdrRecordStore::create(const QString& kind, const RestCall& call) {
    if (refused(call)) return refusedAnswer();
    Json record = Json::object();
    record["no"] = nextNo().toStdString();
    const QString at = stamp();
    const Json& body = call.body;
    for (auto it = body.begin(); it != body.end(); ++it) {
        if (it.key() != "no") record[it.key()] = *it;
    }
    record["insertdate"] = at.toStdString();
    record["modifydate"] = at.toStdString();
    record["del_yn"] = "N";
    Json answer = Json::object();
    answer["insertedRecordNo"] = std::stoll(record["no"].get<std::string>());
    if (kind == QLatin1String("section") || kind == QLatin1String("activity")) {
        const char* parent = kind == QLatin1String("section") ? "tabcode" : "sectioncode";
        const int order = nextOrder(kind, parent, memberOf(record, parent));
        record["displayorder"] = order;
        answer["displayOrder"] = order;
    }
    if (kind == QLatin1String("section") || kind == QLatin1String("tab")) {
        if (record.contains("limits")) record["limits"] = memberOf(record, "limits").toInt();
    }
    _records[kind].append(record);
    return Response::json(answer);
}

Response EdrRecordStore::handle(const QString& route, const RestCall& call) {
    const QString r = route.mid(QStringLiteral("api/edr/").size());
    const auto write = [&](const QString& kind, const char* codeField, Json members) {
        if (refused(call)) return refusedAnswer();
        const QString no = call.text(codeField);
        if (!find(kind, no)) return Response::json(Json{{"error", "NOT_FOUND"}}, 404);
        change(kind, no, members);
        return Response::json(Json{{"success", true}});
    };
    const auto field = [&](const char* key) { return Json(call.text(key).toStdString()); };

    if (r == QLatin1String("getedrmain")) {
        // Documents the user owns or holds a right on.
        QSet<QString> docs;
        for (const Json& p : live("permission", "usercode", call.text("usercode"))) docs << memberOf(p, "edrcode");
        Json out = Json::array();
        const QString sinceText = call.text("modifydate");
        const auto since = sinceText.isEmpty() ? std::nullopt : korv::parseDateTime(QStringView(sinceText));
        for (const Json& m : _records.value(QStringLiteral("main"))) {
            if (memberOf(m, "usercode") != call.user && !docs.contains(memberOf(m, "no"))) continue;
            const auto at = korv::parseDateTime(QStringView(memberOf(m, "modifydate")));
            if (since && at && *at < *since) continue;
            out.push_back(m);
        }
        return Response::json(out);
    }
    if (r == QLatin1String("getedrpermission")) return fetch(QStringLiteral("permission"), call, "usercode", false);
    if (r == QLatin1String("getedruser")) return fetch(QStringLiteral("user"), call, "edrcode", false);
    if (r == QLatin1String("getedrtab")) return fetch(QStringLiteral("tab"), call, "edrcode", false);
    if (r == QLatin1String("getedrsection")) return fetch(QStringLiteral("section"), call, "tabcode", true);
    if (r == QLatin1String("getedractivity")) return fetch(QStringLiteral("activity"), call, "sectioncode", true);
    if (r == QLatin1String("getedractivitycontent"))
        return fetch(QStringLiteral("content"), call, "activitycode", true);
    if (r == QLatin1String("getedrfinal")) return fetch(QStringLiteral("final"), call, "edrcode", false);
    if (r == QLatin1String("getedrpreset/default")) return Response::json(presets);

    if (r == QLatin1String("createedrmain")) return create(QStringLiteral("main"), call);
    if (r == QLatin1String("createedrtab")) return create(QStringLiteral("tab"), call);
    if (r == QLatin1String("createedrsection")) return create(QStringLiteral("section"), call);
    if (r == QLatin1String("createedractivity")) return create(QStringLiteral("activity"), call);
    if (r == QLatin1String("createedrfinal")) return create(QStringLiteral("final"), call);
    if (r == QLatin1String("createedruser")) return create(QStringLiteral("user"), call);
    if (r == QLatin1String("createedrpermission")) return create(QStringLiteral("permission"), call);
    if (r == QLatin1String("createedractivitycontent")) {
        if (refused(call)) return refusedAnswer();
        const QString activity = call.text("activitycode");
        const QString student = call.text("studentusercode");
        int order = 0;
        for (const Json& c : live(QStringLiteral("content"), "activitycode", activity)) {
            if (memberOf(c, "studentusercode") == student) order = std::max(order, c.value("displayorder", 0));
        }
        if (call.body.value("displayorder", 0) == -1) {
            // In front: the student's other texts move one down.
            for (Json& c : _records[QStringLiteral("content")]) {
                if (memberOf(c, "activitycode") == activity && memberOf(c, "studentusercode") == student)
                    c["displayorder"] = c.value("displayorder", 0) + 1;
            }
            order = 1;
        } else {
            order += 1;
        }
        Response made = create(QStringLiteral("content"), call);
        _records[QStringLiteral("content")].last()["displayorder"] = order;
        Json answer = Json::parse(made.body.toStdString());
        answer["displayOrder"] = order;
        return Response::json(answer);
    }
    if (r == QLatin1String("createedractivitycontent/bulk")) {
        if (refused(call)) return refusedAnswer();
        Json answers = Json::array();
        for (const Json& item : call.body.value("activityContentLst", Json::array())) {
            if (jr::textForm(item.value("writerusercode", Json())) != call.user)
                return Response::json(Json{{"error", "USER_MISMATCH"}}, 403);
            Json record = item;
            record["no"] = nextNo().toStdString();
            record["modifydate"] = stamp().toStdString();
            record["displayorder"] = 1;
            _records[QStringLiteral("content")].append(record);
            answers.push_back(Json{{"insertedRecordNo", record["no"]}, {"displayOrder", 1}});
        }
        return Response::json(answers);
    }

    if (r == QLatin1String("updateedrmain")) return write(QStringLiteral("main"), "edrcode", Json{{"edrtitle", field("edrtitle")}});
    if (r == QLatin1String("updateedrtab"))
        return write(QStringLiteral("tab"), "tabcode", Json{{"tabtitle", field("tabtitle")}});
    if (r == QLatin1String("updateedrsection")) {
        Json members = Json::object();
        members["displayorder"] = call.text("displayorder").toInt();
        if (!call.field("sectiontitle").is_null()) members["sectiontitle"] = field("sectiontitle");
        return write(QStringLiteral("section"), "sectioncode", members);
    }
    if (r == QLatin1String("updateedractivity")) {
        Json members = Json::object();
        if (!call.field("displayorder").is_null()) members["displayorder"] = call.text("displayorder").toInt();
        if (!call.field("activitytitle").is_null()) members["activitytitle"] = field("activitytitle");
        return write(QStringLiteral("activity"), "activitycode", members);
    }
    if (r == QLatin1String("updateedractivitycontent"))
        return write(QStringLiteral("content"), "activitycontentcode", Json{{"content", field("content")}});
    if (r == QLatin1String("updateedractivitycontent/bulk")) {
        if (refused(call)) return refusedAnswer();
        for (const Json& u : call.body.value("updates", Json::array()))
            change(QStringLiteral("content"), jr::textForm(u.at("activitycontentcode")),
                   Json{{"displayorder", u.at("displayorder")}});
        return Response::json(Json{{"success", true}});
    }
    if (r == QLatin1String("updateedrFinal"))
        return write(QStringLiteral("final"), "finalcode", Json{{"finalcontent", field("finalcontent")}});

    if (r == QLatin1String("deleteedrmain")) return write(QStringLiteral("main"), "edrmaincode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedrpermission"))
        return write(QStringLiteral("permission"), "permissioncode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedrtab")) return write(QStringLiteral("tab"), "tabcode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedrsection"))
        return write(QStringLiteral("section"), "sectioncode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedractivity"))
        return write(QStringLiteral("activity"), "activitycode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedractivitycontent"))
        return write(QStringLiteral("content"), "activitycontentcode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedrFinal")) return write(QStringLiteral("final"), "finalcode", Json{{"del_yn", "Y"}});
    if (r == QLatin1String("deleteedruser")) {
        if (refused(call)) return refusedAnswer();
        for (const Json& u : live(QStringLiteral("user"), "edrcode", call.text("edrcode"))) {
            if (memberOf(u, "usercode") == call.text("usercode")) remove(QStringLiteral("user"), memberOf(u, "no"));
        }
        return Response::json(Json{{"success", true}});
    }

    if (r == QLatin1String("redis/lock") || r == QLatin1String("redis/unlock")) {
        const QString key = call.text("edrdatascope") + QLatin1Char(':') + call.text("edrdatano");
        const QString owner = lockOwners.value(key);
        if (r == QLatin1String("redis/lock")) {
            if (!owner.isEmpty() && owner != call.user)
                return Response::json(Json{{"success", false},
                                           {"currentlockowner", owner.toStdString()},
                                           {"message", "locked"}});
            lockOwners.insert(key, call.user);
            return Response::json(Json{{"success", true}, {"lockvalue", call.user.toStdString()}});
        }
        if (owner == call.user) lockOwners.remove(key);
        return Response::json(Json{{"success", owner.isEmpty() || owner == call.user}, {"alreadyunlocked", owner.isEmpty()}});
    }
    if (r == QLatin1String("gpt/chat") || r == QLatin1String("gpt/chat/multimodal")) {
        modelCalls.append(call.body);
        return Response::json(answerJson(modelAnswer), modelStatus);
    }
    if (route == QLatin1String("pdfpagestoimages")) {
        Json urls = Json::array();
        for (const QString& u : std::as_const(pageImages)) urls.push_back(u.toStdString());
        return Response::json(Json{{"result", Json{{"result", urls}}}});
    }
    return Response::json(Json{{"error", "unknown route"}}, 404);
}

}  // namespace korvtest
