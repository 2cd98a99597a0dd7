#include "support/demo_school.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include <QBuffer>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRandomGenerator>
#include <QSet>
#include <QUuid>

#include "support/loopback_server.h"
#include "support/rest_server.h"

namespace korvtest {

using korv::Json;

namespace demo_detail {

struct GroupSeed {
    const char* code;
    const char* name;
    const char* type;
    const char* desc;
    int share;  // parts of the members and rooms, out of 20
};

// One group of each kind the group list sorts by.
constexpr GroupSeed kGroups[] = {
    {"301", "한빛고등학교", "sch_high", "서울 한빛고등학교 교직원·학부모 공동체", 11},
    {"302", "새봄수학학원", "edu_academy", "중·고등 수학 전문 학원", 4},
    {"303", "다온소프트", "corp", "교육용 소프트웨어 회사", 2},
    {"304", "은혜교회", "church", "은혜교회 청년부와 교사회", 2},
    {"305", "우리 가족", "family", "우리 가족 이야기", 1},
};

constexpr const char* kFamilyNames[] = {"김", "이", "박", "최", "정", "강", "조", "윤", "장", "임", "한", "오", "서", "신"};
constexpr const char* kGivenNames[] = {"민준", "서연", "도윤", "하은", "지호", "수아", "예준", "지유", "시우", "채원",
                                       "주원", "다은", "하준", "서윤", "건우", "지민", "현우", "유나", "우진", "소율"};
constexpr const char* kRoomNames[] = {"공지방", "교무실", "학부모회", "1학년 1반", "1학년 2반", "2학년 1반", "2학년 2반",
                                      "3학년 1반", "동아리 연합", "방과후 수업", "급식 소식", "체육대회 준비", "도서부",
                                      "과학실", "진로상담"};
constexpr const char* kLines[] = {
    "내일 아침 조회는 8시 20분에 시작합니다.",
    "가정통신문 확인 부탁드립니다.",
    "체험학습 신청서는 금요일까지 제출해 주세요.",
    "오늘 급식은 비빔밥과 미역국입니다.",
    "수행평가 일정이 변경되었습니다. 공지를 확인해 주세요.",
    "감사합니다!",
    "네, 확인했습니다.",
    "회의 자료 올려 두었습니다.",
    "다음 주 월요일은 개교기념일로 휴업합니다.",
    "사진 잘 받았습니다 :)",
    "오후 3시에 교무실에서 뵙겠습니다.",
    "방과후 수업 신청이 오늘 마감됩니다.",
};

QString utcText(const QDateTime& t) { return t.toUTC().toString(Qt::ISODate); }

std::string s(const QString& text) { return text.toStdString(); }

}  // namespace demo_detail

DemoAccount DemoSchool::account() {
    return DemoAccount{QStringLiteral("demo@korvani.example"), QStringLiteral("demo1234"), QStringLiteral("2001")};
}

DemoSchool::DemoSchool(DemoSchoolSize size) {
    using namespace demo_detail;
    QRandomGenerator random(20240501);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QDateTime founded = now.addDays(-400);

    for (const GroupSeed& g : kGroups) {
        _groups << Json{{"groupcode", g.code},
                        {"groupname", g.name},
                        {"groupdesc", g.desc},
                        {"grouptype", g.type},
                        {"groupimage", ""},
                        {"groupadmin", s(account().userCode)},
                        {"isgroupadmin", QString::fromLatin1(g.code) == QLatin1String("301") ? 1 : 0},
                        {"is_member", true},
                        {"insertdate", s(utcText(founded))},
                        {"modifydate", s(utcText(founded))},
                        {"del_yn", "N"}};
    }

    // Members: the demo account belongs to every group; the others to one
    // group each by the groups' shares, and a few to a second one.
    const int totalShare = 20;
    for (int i = 0; i < size.users; ++i) {
        Person p;
        p.userCode = QString::number(2001 + i);
        if (i == 0) {
            p.name = QStringLiteral("김데모");
            p.email = account().email;
            for (const GroupSeed& g : kGroups) p.groups << QString::fromLatin1(g.code);
        } else {
            p.name = QString::fromUtf8(kFamilyNames[i % std::size(kFamilyNames)]) +
                     QString::fromUtf8(kGivenNames[(i * 7) % std::size(kGivenNames)]);
            p.email = QStringLiteral("member%1@korvani.example").arg(i);
            int slot = i % totalShare, acc = 0;
            for (const GroupSeed& g : kGroups) {
                acc += g.share;
                if (slot < acc) {
                    p.groups << QString::fromLatin1(g.code);
                    break;
                }
            }
            if (i % 9 == 0 && !p.groups.contains(QStringLiteral("304"))) p.groups << QStringLiteral("304");
        }
        _personByCode.insert(p.userCode, static_cast<int>(_people.size()));
        _people << p;
    }

    // Rooms: shared rooms of each group ("1") and a few personal ones ("2")
    // between the demo account and a member.
    QHash<QString, QStringList> membersByGroup;
    for (const Person& p : std::as_const(_people)) {
        for (const QString& g : p.groups) membersByGroup[g] << p.userCode;
    }
    for (int r = 0; r < size.rooms; ++r) {
        int slot = r % totalShare, acc = 0;
        const GroupSeed* group = &kGroups[0];
        for (const GroupSeed& g : kGroups) {
            acc += g.share;
            if (slot < acc) {
                group = &g;
                break;
            }
        }
        const QString groupCode = QString::fromLatin1(group->code);
        const QStringList& all = membersByGroup[groupCode];
        const bool personal = r % 6 == 5 && all.size() > 1;
        QStringList members{account().userCode};
        QString name;
        if (personal) {
            const QString other = all.at(1 + static_cast<int>(random.bounded(static_cast<int>(all.size() - 1))));
            members << other;
            name = _people.at(_personByCode.value(other)).name;
        } else {
            name = QString::fromUtf8(kRoomNames[r % std::size(kRoomNames)]);
            for (const QString& code : all) {
                if (code != account().userCode && (random.bounded(3) == 0 || all.size() < 12)) members << code;
            }
        }
        _rooms << Json{{"roomcode", std::to_string(5001 + r)},
                       {"groupcode", s(groupCode)},
                       {"roomtype", personal ? "2" : "1"},
                       {"roomname", s(name)},
                       {"membercodes", [&] {
                            Json list = Json::array();
                            for (const QString& m : members) list.push_back(s(m));
                            return list;
                        }()},
                       {"usercode", s(account().userCode)},
                       {"insertdate", s(utcText(founded))},
                       {"modifydate", s(utcText(founded))},
                       {"lastread", "0"},
                       {"del_yn", "N"}};
    }

    // Messages, oldest first, a minute or more apart, up to now.
    for (int m = 0; m < size.messages; ++m) {
        const Json& room = _rooms.at(static_cast<int>(random.bounded(static_cast<quint32>(_rooms.size()))));
        const Json& members = room["membercodes"];
        const std::string sender = members.at(random.bounded(static_cast<quint32>(members.size()))).get<std::string>();
        const QDateTime at = now.addSecs(-static_cast<qint64>(size.messages - m) * 97);
        _messages << Json{{"code", 100001 + m},
                          {"roomcode", room["roomcode"]},
                          {"groupcode", room["groupcode"]},
                          {"usercode", sender},
                          {"message", kLines[random.bounded(static_cast<quint32>(std::size(kLines)))]},
                          {"insertdate", s(utcText(at))}};
    }

    // Pictures for the media viewer: in the first room of the demo account,
    // on six of its messages but never its newest (room previews stay text).
    std::string pictureRoom;
    for (const Json& room : _rooms) {
        for (const Json& member : room["membercodes"]) {
            if (member.get<std::string>() == s(account().userCode)) pictureRoom = room["roomcode"].get<std::string>();
        }
        if (!pictureRoom.empty()) break;
    }
    QList<int> inRoom;
    for (int m = 0; m < _messages.size(); ++m) {
        if (_messages[m]["roomcode"].get<std::string>() == pictureRoom) inRoom << m;
    }
    for (int k = 1; k <= 6 && k < inRoom.size(); ++k) {
        Json& message = _messages[inRoom[inRoom.size() - 1 - k]];
        message["attachedimages"] = Json::array({Json{{"filename", "demo-photo-" + std::to_string(k) + ".png"}}});
    }
}

QStringList DemoSchool::groupCodes() const {
    QStringList out;
    for (const Json& g : _groups) out << QString::fromStdString(g["groupcode"].get<std::string>());
    return out;
}

Json DemoSchool::userRecord(const Person& p, const QString& groupCode) const {
    return Json{{"usercode", demo_detail::s(p.userCode)},
                {"username", demo_detail::s(p.name)},
                {"email", demo_detail::s(p.email)},
                {"groupcode", demo_detail::s(groupCode)},
                {"usertype", p.userCode == account().userCode ? "1" : "2"},
                {"userdesc", ""},
                {"userimage", ""},
                {"del_yn", "N"}};
}

Json DemoSchool::groupsOf(const QString& userCode) const {
    Json out = Json::array();
    const auto it = _personByCode.constFind(userCode);
    if (it == _personByCode.cend()) return out;
    const QStringList& mine = _people.at(*it).groups;
    for (const Json& g : _groups) {
        if (mine.contains(QString::fromStdString(g["groupcode"].get<std::string>()))) out.push_back(g);
    }
    return out;
}

Json DemoSchool::roomsOf(const QString& userCode, const QString& groupCode) const {
    Json out = Json::array();
    for (const Json& r : _rooms) {
        if (!groupCode.isEmpty() && r["groupcode"].get<std::string>() != demo_detail::s(groupCode)) continue;
        for (const Json& m : r["membercodes"]) {
            if (m.get<std::string>() == demo_detail::s(userCode)) {
                out.push_back(r);
                break;
            }
        }
    }
    return out;
}

QStringList DemoSchool::roomCodesOf(const QString& userCode) const {
    QStringList out;
    for (const Json& r : roomsOf(userCode, QString())) out << QString::fromStdString(r["roomcode"].get<std::string>());
    return out;
}

Json DemoSchool::membersOf(const QStringList& groupCodes) const {
    Json out = Json::array();
    for (const Person& p : _people) {
        for (const QString& g : p.groups) {
            if (groupCodes.contains(g)) out.push_back(userRecord(p, g));
        }
    }
    return out;
}

std::optional<Json> DemoSchool::signInRecord(const QString& email, RestServer& rest) const {
    using demo_detail::s;
    const auto who = std::find_if(_people.cbegin(), _people.cend(), [&](const Person& p) { return p.email == email.toLower(); });
    if (who == _people.cend()) return std::nullopt;
    const QString token = QStringLiteral("demo-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    rest.addToken(token, who->userCode);
    Json user = userRecord(*who, QStringLiteral("0"));
    user["resultcode"] = "0";
    user["access_token"] = s(token);
    user["refresh_token"] = s(QStringLiteral("demo-refresh-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    user["expires_in"] = 7 * 24 * 3600;
    return user;
}

void DemoSchool::install(RestServer& rest) const {
    using demo_detail::s;
    const auto route = [&rest](const char* method, const char* path, const char* userField, bool auth, RestAnswer answer) {
        RestRoute r;
        r.method = method;
        r.path = QString::fromLatin1(path);
        r.userField = QString::fromLatin1(userField);
        r.auth = auth;
        r.answer = std::move(answer);
        rest.addRoute(std::move(r));
    };
    const auto ok = [](Json body) { return Response::json(body); };

    // Sign-in: "1" no such account, "2" wrong password, "0" with the tokens.
    route("POST", "loginuser", "", false, [this, &rest](const RestCall& c) {
        const QString email = c.text("email").trimmed().toLower();
        const auto who = std::find_if(_people.cbegin(), _people.cend(), [&](const Person& p) { return p.email == email; });
        if (who == _people.cend()) return Response::json(Json::array({Json{{"resultcode", "1"}}}));
        // Only the demo account has a password; the members exist to be seen.
        if (who->userCode != account().userCode || c.text("pass") != account().password) {
            return Response::json(Json::array({Json{{"resultcode", "2"}}}));
        }
        return Response::json(Json::array({*signInRecord(email, rest)}));
    });

    // Groups, rooms and members: everything on a first fetch, nothing new later.
    const auto fresh = [](const RestCall& c) { return c.text("modifydate").isEmpty(); };
    route("POST", "getgroup3Gzip", "usercode", true, [this, ok, fresh](const RestCall& c) {
        return ok(fresh(c) ? groupsOf(c.user) : Json::array());
    });
    route("POST", "getroom3Gzip", "usercode", true, [this, ok, fresh](const RestCall& c) {
        return ok(fresh(c) ? roomsOf(c.user, c.text("groupcode")) : Json::array());
    });
    route("POST", "getgroupuserbulkGzip", "usercode", true, [this, ok, fresh](const RestCall& c) {
        QStringList groups;
        const Json codes = c.field("groupcodes");
        if (codes.is_array()) {
            for (const Json& g : codes) groups << QString::fromStdString(g.is_string() ? g.get<std::string>() : g.dump());
        }
        return ok(fresh(c) ? membersOf(groups) : Json::array());
    });
    route("POST", "getgroupuserGzip", "usercode", true, [this, ok, fresh](const RestCall& c) {
        return ok(fresh(c) ? membersOf({c.text("groupcode")}) : Json::array());
    });
    const auto oneUser = [this, ok](const RestCall& c) {
        const auto it = _personByCode.constFind(c.text("usercode"));
        if (it == _personByCode.cend()) return ok(Json::array());
        const QString group = c.text("groupcode");
        return ok(Json::array({userRecord(_people.at(*it), group.isEmpty() ? QStringLiteral("0") : group)}));
    };
    // The demo pictures: a drawn scene per name.
    route("GET", "getimage", "", false, [](const RestCall& c) {
        const QString code = c.text("code");
        const uint seed = qHash(code);
        QImage image(960, 640, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(static_cast<int>(seed % 360), 90, 200));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(250, 215, 80));
        p.drawEllipse(QPoint(200 + static_cast<int>(seed % 560), 170), 80, 80);
        p.setBrush(QColor::fromHsv(static_cast<int>((seed / 7) % 360), 120, 120));
        p.drawRect(0, 450, 960, 190);
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return Response::text(png, 200, "image/png");
    });
    route("POST", "getuser", "sendercode", true, oneUser);
    route("POST", "getuserbygroupcode", "sendercode", true, oneUser);

    // Messages of the user's rooms: the newest per room at sign-in, then
    // everything after a code, and older pages of one room.
    const auto page = [](Json rows, Json meta) {
        return Response::json(Json{{"success", true}, {"data", std::move(rows)}, {"meta", std::move(meta)}});
    };
    route("POST", "api/chat/init-messages-by-room2", "usercode", true, [this, page](const RestCall& c) {
        const QStringList rooms = roomCodesOf(c.user);
        const int limit = std::max(1, c.field("limitPerRoom").is_number() ? c.field("limitPerRoom").get<int>() : 30);
        QHash<QString, int> taken;
        Json rows = Json::array();
        for (auto it = _messages.crbegin(); it != _messages.crend(); ++it) {
            const QString room = QString::fromStdString((*it)["roomcode"].get<std::string>());
            if (!rooms.contains(room) || taken.value(room) >= limit) continue;
            ++taken[room];
            rows.push_back(*it);
        }
        return page(std::move(rows), Json{{"roomCount", rooms.size()}});
    });
    route("POST", "api/chat/sync-messages", "usercode", true, [this, page](const RestCall& c) {
        const QStringList rooms = roomCodesOf(c.user);
        const qint64 after = c.text("chatcode").toLongLong();
        const int limit = std::max(1, c.field("limit").is_number() ? c.field("limit").get<int>() : 500);
        Json rows = Json::array();
        bool more = false;
        qint64 last = after;
        for (const Json& m : _messages) {
            if (m["code"].get<qint64>() <= after) continue;
            if (!rooms.contains(QString::fromStdString(m["roomcode"].get<std::string>()))) continue;
            if (static_cast<int>(rows.size()) >= limit) {
                more = true;
                break;
            }
            rows.push_back(m);
            last = m["code"].get<qint64>();
        }
        return page(std::move(rows), Json{{"hasMore", more}, {"lastChatCode", std::to_string(last)}});
    });
    route("POST", "api/chat/fetch-older", "usercode", true, [this, page](const RestCall& c) {
        const std::string room = s(c.text("roomcode"));
        const QString before = c.text("beforeChatCode");
        const qint64 beforeCode = before.isEmpty() ? std::numeric_limits<qint64>::max() : before.toLongLong();
        const int limit = std::max(1, c.field("limit").is_number() ? c.field("limit").get<int>() : 50);
        Json rows = Json::array();
        bool more = false;
        for (auto it = _messages.crbegin(); it != _messages.crend(); ++it) {
            if ((*it)["roomcode"].get<std::string>() != room || (*it)["code"].get<qint64>() >= beforeCode) continue;
            if (static_cast<int>(rows.size()) >= limit) {
                more = true;
                break;
            }
            rows.push_back(*it);
        }
        const Json oldest = rows.empty() ? Json(s(before)) : Json(std::to_string(rows.back()["code"].get<qint64>()));
        return page(std::move(rows), Json{{"hasMore", more}, {"oldestChatCode", oldest}});
    });
    // ---- group search, interest groups and invitation codes: a small
    // directory of groups the demo account does not belong to, the school
    // index, follows kept for the server's run, and one good code.
    const Json directory = Json::array({
        Json{{"groupcode", "401"}, {"groupname", "한빛중학교"}, {"groupdesc", "한빛중학교 공개 그룹"}, {"grouptype", "sch_middle"},
             {"groupimage", ""}, {"is_public", true}, {"groupaddress", "서울 마포구 한빛로 12"},
             {"homepage", "hanbit-ms.example.kr"}, {"groupnoticeurl", "https://hanbit-ms.example.kr/notice"},
             {"org_meta", Json{{"org_id", 7001}, {"org_name", "한빛중학교"}, {"cms_config", Json{{"notice", "https://hanbit-ms.example.kr/notice"}}}}},
             {"org_id", 7001}, {"is_member", false}, {"is_interest", false}},
        Json{{"groupcode", "402"}, {"groupname", "푸른숲 독서모임"}, {"groupdesc", "함께 읽고 이야기하는 동네 모임"},
             {"grouptype", "community"}, {"groupimage", ""}, {"is_public", true}, {"is_member", false}, {"is_interest", false}},
        Json{{"groupcode", "301"}, {"groupname", "한빛고등학교"}, {"groupdesc", "서울 한빛고등학교 교직원·학부모 공동체"},
             {"grouptype", "sch_high"}, {"groupimage", ""}, {"is_public", false}, {"is_member", true}, {"is_interest", false}},
    });
    const Json schools = Json::array({
        Json{{"org_id", 7001}, {"org_name", "한빛중학교"}, {"address", "서울 마포구 한빛로 12"}, {"sub_kind_label", "중학교"}},
        Json{{"org_id", 7002}, {"org_name", "한빛초등학교"}, {"address", "서울 마포구 한빛로 30"}, {"sub_kind_label", "초등학교"},
             {"establishment", "공립"}, {"coeducation", "남여공학"}, {"founded_date", "1998-03-02"}, {"phone", "02-123-4567"},
             {"fax", "null"}, {"homepage_url", "hanbit-es.example.kr"}},
    });
    auto followed = std::make_shared<QSet<QString>>();
    const auto groupOf = [directory](const QString& code) {
        for (const Json& g : directory) {
            if (g["groupcode"].get<std::string>() == s(code)) return g;
        }
        return Json();
    };
    route("POST", "api/interest-group/search", "userCode", true, [directory, followed](const RestCall& c) {
        const QString keyword = c.text("keyword");
        Json found = Json::array();
        for (Json g : directory) {
            if (!QString::fromStdString(g["groupname"].get<std::string>()).contains(keyword)) continue;
            g["is_interest"] = followed->contains(QString::fromStdString(g["groupcode"].get<std::string>()));
            found.push_back(g);
        }
        return Response::json(Json{{"success", true}, {"data", found}});
    });
    route("GET", "v2/searchOrgMeta", "", true, [schools](const RestCall& c) {
        const QString q = c.text("q");
        Json found = Json::array();
        for (const Json& o : schools) {
            if (QString::fromStdString(o["org_name"].get<std::string>()).contains(q)) found.push_back(o);
        }
        return Response::json(Json{{"results", found}});
    });
    route("POST", "api/interest-group/add", "userCode", true, [groupOf, followed](const RestCall& c) {
        const QString code = c.field("orgId").is_number() ? QStringLiteral("org_") + c.text("orgId") : c.text("groupCode");
        Json group = groupOf(code);
        if (group.is_null()) group = Json{{"groupcode", s(code)}, {"groupname", ""}, {"grouptype", "undefined"}};
        followed->insert(code);
        group["is_interest"] = true;
        return Response::json(Json{{"success", true}, {"data", Json{{"group", group}}}});
    });
    route("POST", "api/interest-group/remove", "userCode", true, [followed](const RestCall& c) {
        const QString code = c.field("orgId").is_number() ? QStringLiteral("org_") + c.text("orgId") : c.text("groupCode");
        return Response::json(Json{{"success", followed->remove(code)}});
    });
    // "20240501" joins the academy; any other code is unknown.
    route("POST", "ckinvitecode", "usercode", true, [](const RestCall& c) {
        if (c.text("invitecode") != QLatin1String("20240501")) return Response::json(Json::array({Json{{"resultcode", "1"}}}));
        return Response::json(Json::array({Json{{"resultcode", "0"}, {"usercode", s(c.text("usercode"))}, {"groupcode", "302"},
                                                {"groupname", "새봄수학학원"}, {"invitationname", "김데모"}}}));
    });
}

}  // namespace korvtest
