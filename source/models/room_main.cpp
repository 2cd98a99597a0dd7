#include "models/room_main.h"

#include <algorithm>
#include <stdexcept>
#include <unordered_map>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/image_url.h"
#include "models/json_read.h"
#include "models/member_sort.h"
#include "models/room_operations.h"

namespace jr = korv::json;
using korv::Json;

namespace {

const QString kRoomKind = QStringLiteral("room");
const QString kRoomThumbKind = QStringLiteral("roomthumb");
const QString kCodeMarker = QStringLiteral("&code=");

// The stored form of an image member keeps only the code.
QString imageCodeOf(const QString& value) { return korv::textAfterLast(value, kCodeMarker); }

QString roomImageUrl(const QString& code) { return code.isEmpty() ? QString() : korv::imageUrl(kRoomKind, code); }
QString roomThumbUrl(const QString& code) {
    return code.isEmpty() ? QString() : korv::imageUrl(kRoomThumbKind, code);
}

// Text form with null and absence giving the fallback.
QString textFormOr(const Json& map, std::string_view key, const QString& fallback) {
    return jr::textForm(map, key, fallback);
}

// Trimmed text form; empty for absence and null.
QString trimmedText(const Json& map, std::string_view key) { return textFormOr(map, key, QString()).trimmed(); }

// Room flags arrive as booleans, numbers (true above 0) or integer texts;
// lists and maps are a wrong kind.
bool roomFlag(const Json& map, std::string_view key, bool fallback) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return fallback;
    if (v->is_array() || v->is_object()) jr::throwWrongKind(key, "flag", *v);
    return jr::flag(v);
}

korv::TimePoint parseDateOr(const Json* v, korv::TimePoint fallback) {
    if (!v || !v->is_string() || v->get_ref<const std::string&>().empty()) return fallback;
    return korv::parseDateTime(std::string_view(v->get_ref<const std::string&>())).value_or(fallback);
}

Json noticeFrom(const Json& e) {
    auto text = [&e](const char* key) { return jr::textFormUtf8(jr::isNone(jr::member(e, key)) ? Json("") : e[key]); };
    auto raw = [&e](const char* key) { return jr::member(e, key) ? e[key] : Json(nullptr); };
    Json n = Json::object();
    n["articlecode"] = text("articlecode");
    n["roomcode"] = text("roomcode");
    n["msgcode"] = text("msgcode");
    n["usercode"] = text("usercode");
    n["override"] = text("override");
    n["override_images"] = raw("override_images");
    n["override_files"] = raw("override_files");
    n["override_links"] = raw("override_links");
    n["state"] = text("state");
    n["insertdate"] = text("insertdate");
    n["modifydate"] = text("modifydate");
    return n;
}

QList<Json> readNotifications(const Json* v) {
    QList<Json> out;
    if (jr::isNone(v)) return out;
    Json list;
    if (v->is_string()) {
        if (v->get_ref<const std::string&>().empty()) return out;
        list = Json::parse(v->get_ref<const std::string&>(), nullptr, false);
    } else {
        list = *v;
    }
    if (!list.is_array()) return out;
    for (const Json& e : list) {
        if (e.is_object()) out << noticeFrom(e);
    }
    return out;
}

// Each element of a read-mark list as a map; throws for anything else.
Json mapsOfReadList(const Json& list, const char* errorPrefix) {
    Json out = Json::array();
    for (const Json& e : list) {
        if (e.is_object()) {
            out.push_back(e);
            continue;
        }
        if (e.is_string()) {
            Json decoded = Json::parse(e.get_ref<const std::string&>(), nullptr, false);
            if (decoded.is_object()) {
                out.push_back(std::move(decoded));
                continue;
            }
        }
        throw std::runtime_error(std::string(errorPrefix) + jr::kindName(e));
    }
    return out;
}

qint64 markOf(const Json& member) {
    const Json* v = jr::member(member, "lastread");
    if (!v) return 0;
    return jr::intOfTextForm(v).value_or(0);
}

bool usableCode(const QString& code) { return !code.isEmpty() && code != QLatin1String("null"); }

std::optional<qint64> codeNumber(const QString& code) { return jr::parseInt(QStringView(code)); }

Json stringArray(const QStringList& list) {
    Json out = Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

QStringList textList(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return {};
    if (!v->is_array()) jr::throwWrongKind(key, "list", *v);
    QStringList out;
    for (const Json& e : *v) out << jr::textForm(e);
    return out;
}

UserPtr poolUser(const QString& groupCode, const QString& userCode) {
    return KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupCode, userCode);
}

}  // namespace

RoomMain::RoomMain(QString groupcode_, korv::TimePoint insertdate_, korv::TimePoint joiningdate_,
                   korv::TimePoint modifydate_, QString roomcode_, QString roomimage_, QString roomimagethumb_,
                   QString roomname_, QString roomtype_)
    : groupcode(std::move(groupcode_)),
      roomcode(std::move(roomcode_)),
      roomname(std::move(roomname_)),
      displayRoomName(roomname),
      roomtype(std::move(roomtype_)),
      roomimage(std::move(roomimage_)),
      roomimagethumb(std::move(roomimagethumb_)),
      displayRoomImage(roomimage),
      insertdate(insertdate_),
      joiningdate(joiningdate_),
      modifydate(modifydate_) {}

void RoomMain::setLastreadinfo(Json list) {
    _lastreadinfo = list.is_array() ? std::move(list) : Json::array();
    ++_lastreadinfoVersion;
}

RoomMain RoomMain::fromJson(const Json& map) {
    // A missing code or name stays empty rather than reading "null".
    const QString groupcode = textFormOr(map, "groupcode", QString());
    const QString roomcode = textFormOr(map, "roomcode", QString());
    const QString roomname = textFormOr(map, "roomname", QString());
    const QString roomtype = textFormOr(map, "roomtype", QString());
    const QString overrideName = textFormOr(map, "overrideroomname", QString());
    QString displayName;
    if (jr::member(map, "displayroomname")) {
        displayName = textFormOr(map, "displayroomname", QString());
    } else {
        displayName = overrideName.isEmpty() ? roomname : overrideName;
    }
    const QString privateKind = textFormOr(map, "private", QStringLiteral("0"));

    QString roomImageCode = trimmedText(map, "roomimage");
    if (roomImageCode.isEmpty()) roomImageCode = roomcode;
    const QString overrideCode = trimmedText(map, "overrideroomimage");
    QString displayCode = trimmedText(map, "displayroomimage");
    if (displayCode.isEmpty()) {
        if (privateKind == QLatin1String("4")) {
            displayCode = roomImageCode;
        } else if (roomtype == QLatin1String("2") && !overrideCode.isEmpty()) {
            displayCode = overrideCode;
        } else {
            displayCode = roomImageCode;
        }
    }

    const korv::TimePoint now = korv::nowMicros();
    const korv::TimePoint insert = parseDateOr(jr::member(map, "insertdate"), now);
    RoomMain room(groupcode, insert, parseDateOr(jr::member(map, "joiningdate"), insert),
                  parseDateOr(jr::member(map, "modifydate"), insert), roomcode, roomImageUrl(roomImageCode),
                  roomThumbUrl(displayCode), roomname, roomtype);
    room.roomMainTitle = textFormOr(map, "roommain_title", QString());
    room.overrideRoomName = overrideName;
    room.displayRoomName = displayName;
    room.isAllowedChat = roomFlag(map, "allowchat", true);
    room.private_ = privateKind;
    if (privateKind == QLatin1String("3")) {
        const Json* info = jr::member(map, "private_information");
        const Json given = info && info->is_object() ? *info : Json::object();
        for (const char* key : {"roomcode", "usercode1", "usercode2", "urcode1", "urcode2", "urdelyn1", "urdelyn2"}) {
            room.private_information[key] = jr::textFormUtf8(jr::isNone(jr::member(given, key)) ? Json("") : given[key]);
        }
    }
    room.overrideRoomImage = roomImageUrl(overrideCode);
    room.displayRoomImage = roomImageUrl(displayCode);
    room.lastRead = textFormOr(map, "lastread", QStringLiteral("0"));
    room.briefingLatest = textFormOr(map, "briefing_latest", QString());
    room.briefingLastRead = textFormOr(map, "briefing_lastread", QString());
    room.briefingDate = textFormOr(map, "briefing_date", QString());
    room.briefingHeadline = textFormOr(map, "briefing_headline", QString());
    room.briefingExcerpt = textFormOr(map, "briefing_excerpt", QString());
    room.briefingMood = textFormOr(map, "briefing_mood", QStringLiteral("clear"));
    room.projectColorIndex = jr::intOfTextForm(jr::member(map, "roomcolor"));
    room.projectRole = textFormOr(map, "project_role", QString());
    room.creatorUserCode = textFormOr(map, "creator_user_code", QString());
    room.notification = jr::text(map, "notification");
    room.notifications = readNotifications(jr::member(map, "notifications"));

    if (const Json* v = jr::member(map, "lastreadinfo"); v && v->is_array() && !v->empty()) {
        try {
            room.setLastreadinfo(mapsOfReadList(*v, "Unexpected type in lastreadinfo list: "));
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("ERROR: RoomMain.fromJson() json[lastreadinfo]:") +
                           QString::fromStdString(v->dump()) + QLatin1Char(' ') + QString::fromUtf8(e.what()));
        }
    }

    room.favorite = roomFlag(map, "favorite", false);
    room.pined = roomFlag(map, "pined", false);
    room.mute = roomFlag(map, "mute", false);
    for (const QString& tag : textList(map, "tags")) {
        if (!tag.trimmed().isEmpty()) room.tags << tag;
    }
    room.memberCodes = textList(map, "membercodes");
    for (const QString& code : std::as_const(room.memberCodes)) room.members << poolUser(room.groupcode, code);
    room.isDeleted = textFormOr(map, "del_yn", QString()).toUpper() == QLatin1String("Y");
    return room;
}

Json RoomMain::toJson() const {
    Json j = Json::object();
    j["groupcode"] = groupcode.toStdString();
    j["roomcode"] = roomcode.toStdString();
    j["roommain_title"] = roomMainTitle.toStdString();
    j["roomname"] = roomname.toStdString();
    j["overrideroomname"] = overrideRoomName.toStdString();
    j["displayroomname"] = displayRoomName.toStdString();
    j["roomtype"] = roomtype.toStdString();
    j["allowchat"] = isAllowedChat ? 1 : 0;
    j["private"] = private_.toStdString();
    j["private_information"] = private_information;
    j["roomimage"] = imageCodeOf(roomimage).toStdString();
    j["overrideroomimage"] = imageCodeOf(overrideRoomImage).toStdString();
    j["roomimagethumb"] = imageCodeOf(roomimagethumb).toStdString();
    j["displayroomimage"] = imageCodeOf(displayRoomImage).toStdString();
    j["lastread"] = lastRead.toStdString();
    j["briefing_latest"] = briefingLatest.toStdString();
    j["briefing_lastread"] = briefingLastRead.toStdString();
    j["briefing_date"] = briefingDate.toStdString();
    j["briefing_headline"] = briefingHeadline.toStdString();
    j["briefing_excerpt"] = briefingExcerpt.toStdString();
    j["briefing_mood"] = briefingMood.toStdString();
    j["roomcolor"] = projectColorIndex ? Json(*projectColorIndex) : Json(nullptr);
    j["project_role"] = projectRole.toStdString();
    j["creator_user_code"] = creatorUserCode.toStdString();
    j["notification"] = notification.toStdString();
    Json notices = Json::array();
    for (const Json& n : notifications) notices.push_back(n);
    j["notifications"] = std::move(notices);
    j["lastreadinfo"] = _lastreadinfo;
    j["favorite"] = favorite;
    j["pined"] = pined;
    j["mute"] = mute;
    j["tags"] = stringArray(tags);
    j["membercodes"] = stringArray(memberCodes);
    j["usercnt"] = memberCodes.size();
    j["insertdate"] = korv::formatUtcText(insertdate).toStdString();
    j["joiningdate"] = korv::formatUtcText(joiningdate).toStdString();
    j["modifydate"] = korv::formatUtcText(modifydate).toStdString();
    j["del_yn"] = isDeleted ? "Y" : "N";
    return j;
}

void RoomMain::setFromMap(const Json& map) {
    auto dateOf = [&map](const char* key) -> std::optional<std::optional<korv::TimePoint>> {
        const Json* v = jr::member(map, key);
        if (!v) return std::nullopt;  // absent
        if (!v->is_string()) jr::throwWrongKind(key, "text", *v);
        return korv::parseDateTime(std::string_view(v->get_ref<const std::string&>()));
    };
    const korv::TimePoint now = korv::nowMicros();
    std::optional<korv::TimePoint> insert;
    if (auto d = dateOf("insertdate")) insert = d->value_or(now);
    insertdate = insert.value_or(now);
    const auto join = dateOf("joiningdate");
    joiningdate = (join && *join) ? **join : insert.value_or(now);
    const auto modify = dateOf("modifydate");
    if (modify && *modify) {
        modifydate = **modify;
    } else if (modify && insert) {
        modifydate = *insert;
    } else {
        modifydate = now;
    }

    auto requireText = [](const std::string& key, const Json& v) {
        if (!v.is_string()) jr::throwWrongKind(key, "text", v);
        return jr::qstr(v.get_ref<const std::string&>());
    };
    auto trimmedOf = [](const Json& v) { return v.is_null() ? QString() : jr::textForm(v).trimmed(); };

    for (auto it = map.begin(); it != map.end(); ++it) {
        const std::string& key = it.key();
        const Json& v = it.value();
        if (key == "lastreadinfo") {
            setLastreadinfo(mergeLastReadInfo(_lastreadinfo, normalizeLastReadInfo(v)));
        } else if (key == "roommain_title") {
            roomMainTitle = requireText(key, v);
        } else if (key == "roomname") {
            roomname = requireText(key, v);
        } else if (key == "overrideroomname") {
            overrideRoomName = requireText(key, v);
        } else if (key == "displayroomname") {
            displayRoomName = requireText(key, v);
        } else if (key == "roomtype") {
            roomtype = requireText(key, v);
        } else if (key == "private") {
            private_ = requireText(key, v);
        } else if (key == "groupcode") {
            groupcode = requireText(key, v);
        } else if (key == "lastread") {
            lastRead = requireText(key, v);
        } else if (key == "allowchat") {
            isAllowedChat = (v.is_number_integer() && v.get<std::int64_t>() == 1) ||
                            (v.is_string() && v.get_ref<const std::string&>() == "1");
        } else if (key == "private_information") {
            if (!v.is_object()) jr::throwWrongKind(key, "map", v);
            private_information = v;
        } else if (key == "usercnt") {
            if (!v.is_number_integer()) jr::throwWrongKind(key, "int", v);
        } else if (key == "roomimage") {
            QString code = trimmedOf(v);
            if (code.isEmpty()) code = textFormOr(map, "roomcode", QString());
            roomimage = roomImageUrl(imageCodeOf(code));
        } else if (key == "overrideroomimage") {
            overrideRoomImage = roomImageUrl(imageCodeOf(trimmedOf(v)));
        } else if (key == "displayroomimage") {
            displayRoomImage = roomImageUrl(imageCodeOf(trimmedOf(v)));
        } else if (key == "roomimagethumb") {
            const QString displayCode = imageCodeOf(trimmedText(map, "displayroomimage"));
            QString roomCode = imageCodeOf(trimmedText(map, "roomimage"));
            if (roomCode.isEmpty()) roomCode = textFormOr(map, "roomcode", QString());
            const QString overrideCode = imageCodeOf(trimmedText(map, "overrideroomimage"));
            const QString kind = jr::member(map, "private") ? textFormOr(map, "private", QString()) : private_;
            const QString type = jr::member(map, "roomtype") ? textFormOr(map, "roomtype", QString()) : roomtype;
            QString code;
            if (!displayCode.isEmpty()) {
                code = displayCode;
            } else if (kind == QLatin1String("4")) {
                code = roomCode;
            } else if (type == QLatin1String("2") && !overrideCode.isEmpty()) {
                code = overrideCode;
            } else {
                code = roomCode;
            }
            roomimagethumb = roomThumbUrl(code);
        } else if (key == "briefing_latest") {
            briefingLatest = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "briefing_lastread") {
            briefingLastRead = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "briefing_date") {
            briefingDate = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "briefing_headline") {
            briefingHeadline = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "briefing_excerpt") {
            briefingExcerpt = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "project_role") {
            projectRole = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "creator_user_code") {
            creatorUserCode = v.is_null() ? QString() : jr::textForm(v);
        } else if (key == "briefing_mood") {
            briefingMood = v.is_null() ? QStringLiteral("clear") : jr::textForm(v);
        } else if (key == "roomcolor") {
            projectColorIndex = jr::intOfTextForm(&v);
        } else if (key == "notification") {
            notification = requireText(key, v);
        } else if (key == "notifications") {
            if (!v.is_array()) jr::throwWrongKind(key, "list", v);
            notifications.clear();
            for (const Json& n : v) notifications << n;
        } else if (key == "membercodes") {
            memberCodes = textList(map, "membercodes");
            memberSetupCompletion();
        } else if (key == "favorite" || key == "pined" || key == "mute") {
            const bool on = roomFlag(map, key, false);
            (key == "favorite" ? favorite : key == "pined" ? pined : mute) = on;
        } else if (key == "del_yn") {
            isDeleted = !v.is_null() && jr::textForm(v).toUpper() == QLatin1String("Y");
        }
    }

    if (trimmedText(map, "displayroomimage").isEmpty() &&
        (jr::member(map, "roomimage") || jr::member(map, "overrideroomimage") || jr::member(map, "roomtype"))) {
        applyDisplayImageRule();
    }
}

QList<UserPtr>& RoomMain::memberSetupCompletion() {
    QStringList distinct;
    for (const QString& code : std::as_const(memberCodes)) {
        if (!distinct.contains(code)) distinct << code;
    }
    memberCodes = distinct;
    members.clear();
    for (const QString& code : std::as_const(memberCodes)) {
        UserPtr u = poolUser(groupcode, code);
        if (!u || u->userCode == QLatin1String("0")) continue;
        const bool present =
            std::any_of(members.cbegin(), members.cend(), [&u](const UserPtr& m) { return m->userCode == u->userCode; });
        if (!present) members << u;
    }
    return members;
}

QList<UserPtr>& RoomMain::setMemberByUserList(const QList<UserPtr>& users) {
    if (private_ == QLatin1String("3")) {
        const Json* other = jr::member(private_information, "usercode2");
        memberCodes = {KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode,
                       other ? jr::textForm(*other) : QString()};
    } else {
        QStringList codes;
        for (const UserPtr& u : users) {
            if (u && !codes.contains(u->userCode)) codes << u->userCode;
        }
        memberCodes = codes;
    }
    return memberSetupCompletion();
}

int RoomMain::visibleMemberCount() const {
    QStringList seen;
    int count = 0;
    for (const QString& raw : memberCodes) {
        const QString code = raw.trimmed();
        if (code.isEmpty() || seen.contains(code)) continue;
        seen << code;
        const UserPtr u = poolUser(groupcode, code);
        if (u && u->userCode != QLatin1String("0")) ++count;
    }
    return count;
}

void RoomMain::memberSort(bool isDoSetup) {
    if (isDoSetup) memberSetupCompletion();
    members = sortListByUser<UserPtr>(members, [](const UserPtr& u) -> const User& { return *u; });
}

QString RoomMain::groupName() const {
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == groupcode) return g->groupName;
    }
    return QString();
}

bool RoomMain::isPendingServerRoom() const { return roomcode.isEmpty() || roomcode == QLatin1String("0"); }

QString RoomMain::displayOverrideRoomImage() const {
    return (roomtype == QLatin1String("2") && private_ != QLatin1String("4")) ? overrideRoomImage : QString();
}

QString RoomMain::resolveDisplayRoomImage() const {
    if (private_ == QLatin1String("4")) return roomimage;
    if (roomtype == QLatin1String("2") && !overrideRoomImage.isEmpty()) return overrideRoomImage;
    return roomimage;
}

void RoomMain::applyDisplayImageRule() {
    displayRoomImage = resolveDisplayRoomImage();
    roomimagethumb = thumbUrlFromRoomImageUrl(displayRoomImage);
}

QString RoomMain::thumbUrlFromRoomImageUrl(const QString& url) {
    if (url.isEmpty() || korv::isBuiltInImageRef(url)) return url;
    QString out = url;
    const qsizetype at = out.indexOf(QLatin1String("type=room&"));
    if (at >= 0) out.replace(at, 10, QStringLiteral("type=roomthumb&"));
    return out;
}

korv::TimePoint RoomMain::getLatestModifyDate(QList<Json>& notices, bool* carriesZone) {
    auto modifyText = [](const Json& n) {
        const Json* v = jr::member(n, "modifydate");
        return (v && v->is_string()) ? v->get_ref<const std::string&>() : std::string();
    };
    std::stable_sort(notices.begin(), notices.end(),
                     [&](const Json& a, const Json& b) { return modifyText(a) > modifyText(b); });
    if (notices.isEmpty()) throw std::runtime_error("no notices");
    const Json* v = jr::member(notices.first(), "modifydate");
    if (!v || !v->is_string()) throw std::runtime_error("modifydate is not text");
    const auto parsed = korv::parseDateTimeText(std::string_view(v->get_ref<const std::string&>()));
    if (!parsed) throw std::runtime_error("modifydate does not parse");
    if (carriesZone) *carriesZone = parsed->isUtc;
    return parsed->instant;
}

QCoro::Task<QList<Json>> RoomMain::updateArticles() {
    if (notifications.isEmpty()) {
        notifications = (co_await getRoomArticles(roomcode)).value;
        // A copy: g++ 12 moves a data member named in co_return.
        co_return QList<Json>(notifications);
    }
    QList<Json> fetched;
    bool fallback = false;
    try {
        bool zone = false;
        const korv::TimePoint latest = getLatestModifyDate(notifications, &zone);
        fetched = (co_await getRoomArticles(roomcode, korv::formatPlainDateTime(latest, zone))).value;
    } catch (const std::exception&) {
        fallback = true;
    }
    if (fallback) {
        // The full list decides which notices are gone: without it none is.
        const korv::rest::Result<QList<Json>> full = co_await getRoomArticles(roomcode);
        if (!full.ok()) {
            qaivDebugPrint(QStringLiteral("updateArticles() 전체 목록 받기 실패 [") + full.status.text() +
                           QStringLiteral("] — 공지를 그대로 둠: ") + roomcode);
            co_return QList<Json>(notifications);
        }
        fetched = full.value;
        std::unordered_map<std::string, bool> deletedByCode;
        for (const Json& n : std::as_const(fetched)) {
            const Json* state = jr::member(n, "state");
            deletedByCode[jr::textFormUtf8(n.value("articlecode", Json("")))] =
                state && state->is_string() && state->get_ref<const std::string&>() == "D";
        }
        notifications.removeIf([&](const Json& n) {
            const auto it = deletedByCode.find(jr::textFormUtf8(n.value("articlecode", Json(""))));
            return it == deletedByCode.end() || it->second;
        });
    }
    static const char* const kCopied[] = {"roomcode",        "usercode",       "msgcode", "override",
                                          "override_images", "override_files", "override_links", "state",
                                          "insertdate",      "modifydate"};
    for (auto it = fetched.crbegin(); it != fetched.crend(); ++it) {
        const Json& f = *it;
        const std::string code = jr::textFormUtf8(f.value("articlecode", Json("")));
        auto held = std::find_if(notifications.begin(), notifications.end(), [&code](const Json& n) {
            return jr::textFormUtf8(n.value("articlecode", Json(""))) == code;
        });
        if (held == notifications.end()) {
            notifications.prepend(f);
            continue;
        }
        for (const char* key : kCopied) (*held)[key] = f.value(key, Json(nullptr));
    }
    notifications.removeIf([](const Json& n) {
        const Json* state = jr::member(n, "state");
        return state && state->is_string() && state->get_ref<const std::string&>() == "D";
    });
    co_return QList<Json>(notifications);
}

// ---- read marks

Json RoomMain::mergeLastReadInfo(const Json& a, const Json& b) {
    QList<QString> order;
    QHash<QString, qint64> marks;
    for (const Json* list : {&a, &b}) {
        if (!list->is_array() || list->empty()) continue;
        const Json* members = jr::member(list->front(), "members");
        if (!members || !members->is_array()) continue;
        for (const Json& m : *members) {
            if (!m.is_object()) continue;
            const Json* codeValue = jr::member(m, "usercode");
            const QString code = jr::isNone(codeValue) ? QString() : jr::textForm(*codeValue);
            if (!usableCode(code)) continue;
            const qint64 mark = markOf(m);
            auto it = marks.find(code);
            if (it == marks.end()) {
                marks.insert(code, mark);
                order << code;
            } else if (mark > *it) {
                *it = mark;
            }
        }
    }
    if (order.isEmpty()) return Json::array();
    Json members = Json::array();
    for (const QString& code : std::as_const(order)) {
        members.push_back(Json{{"usercode", code.toStdString()}, {"lastread", marks.value(code)}});
    }
    return Json::array({Json{{"members", std::move(members)}}});
}

Json RoomMain::normalizeLastReadInfo(const Json& value) {
    if (!value.is_array() || value.empty()) return Json::array();
    try {
        return mapsOfReadList(value, "Unexpected type in lastreadinfo: ");
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("ERROR: normalizeLastReadInfo: ") + QString::fromUtf8(e.what()));
        return Json::array();
    }
}

void RoomMain::ingestMemberReads(const QList<Json>& reads) {
    Json members = Json::array();
    for (const Json& r : reads) {
        if (!r.is_object()) continue;
        members.push_back(Json{{"usercode", r.value("usercode", Json(nullptr))},
                               {"lastread", r.value("lastread", Json(nullptr))}});
    }
    if (members.empty()) return;
    setLastreadinfo(mergeLastReadInfo(_lastreadinfo, Json::array({Json{{"members", std::move(members)}}})));
}

void RoomMain::applyOptimisticReads(const QStringList& userCodes, const QString& msgCode) {
    const qint64 n = codeNumber(msgCode).value_or(-1);
    if (n <= 0) return;
    for (const QString& code : userCodes) {
        if (!usableCode(code)) continue;
        auto it = _optimisticReads.find(code);
        if (it == _optimisticReads.end()) {
            _optimisticReads.insert(code, n);
        } else if (*it < n) {
            *it = n;
        }
    }
}

void RoomMain::rebuildMarkCache() {
    _memberLastReadsCache.clear();
    if (_lastreadinfo.is_array() && !_lastreadinfo.empty()) {
        const Json* members = jr::member(_lastreadinfo.front(), "members");
        if (members && members->is_array()) {
            for (const Json& m : *members) {
                if (!m.is_object()) continue;
                const Json* codeValue = jr::member(m, "usercode");
                const QString code = jr::isNone(codeValue) ? QString() : jr::textForm(*codeValue);
                if (!usableCode(code)) continue;
                const qint64 mark = markOf(m);
                auto same = std::find_if(_memberLastReadsCache.begin(), _memberLastReadsCache.end(),
                                         [&code](const MemberMark& mm) { return mm.userCode == code; });
                if (same != _memberLastReadsCache.end()) {
                    same->mark = mark;  // a later entry wins
                } else {
                    _memberLastReadsCache.append({code, mark});
                }
            }
        }
    }
    _memberLastReadsSource = _lastreadinfoVersion;
    // Optimistic marks the server has caught up with are no longer needed.
    for (auto it = _optimisticReads.begin(); it != _optimisticReads.end();) {
        qint64 server = 0;
        for (const MemberMark& mm : std::as_const(_memberLastReadsCache)) {
            if (mm.userCode == it.key()) {
                server = mm.mark;
                break;
            }
        }
        it = server >= it.value() ? _optimisticReads.erase(it) : std::next(it);
    }
}

const QList<RoomMain::MemberMark>& RoomMain::memberLastReads() {
    if (_memberLastReadsSource != _lastreadinfoVersion) rebuildMarkCache();
    return _memberLastReadsCache;
}

QStringList RoomMain::unreadersForMessage(const QString& msgCode, const QString& senderCode) {
    const qint64 n = codeNumber(msgCode).value_or(-1);
    if (n < 0) return {};
    const auto& marks = memberLastReads();
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    QStringList out;
    for (const MemberMark& mm : marks) {
        if (mm.userCode == senderCode || mm.userCode == me) continue;
        qint64 effective = mm.mark;
        if (auto it = _optimisticReads.constFind(mm.userCode); it != _optimisticReads.cend() && *it > effective) {
            effective = *it;
        }
        if (effective < n) out << mm.userCode;
    }
    return out;
}

int RoomMain::unreadCountForMessage(const QString& msgCode, const QString& senderCode) {
    return static_cast<int>(unreadersForMessage(msgCode, senderCode).size());
}

QCoro::Task<Json> RoomMain::getAndSetChatLastRead(QString msgCode) {
    const QString tag = QStringLiteral("r&m_code(") + roomcode + QLatin1Char(':') + msgCode + QLatin1Char(')');
    const LocalDataFence fence;
    const korv::rest::Result<QList<Json>> reported =
        co_await KORV_INTERFACE_PROVIDER::instance().setChatLastRead(roomcode, msgCode, tag);
    if (fence.stale()) {
        qaivDebugPrint(QStringLiteral("getAndSetChatLastRead: local data flushed during the request, not kept ") + tag);
        co_return Json(_lastreadinfo);
    }
    // Without an answer the marks held stay as they are, and so does the stored room.
    if (!reported.ok()) {
        qaivDebugPrint(QStringLiteral("getAndSetChatLastRead() 실패 [") + reported.status.text() +
                       QStringLiteral("] ") + tag);
        co_return Json(_lastreadinfo);
    }
    const QList<Json>& answer = reported.value;
    Json answerList = Json::array();
    for (const Json& e : answer) answerList.push_back(e);
    Json merged = mergeLastReadInfo(_lastreadinfo, answerList);
    if (!answer.isEmpty() && !memberCodes.isEmpty() && !merged.empty()) {
        Json& members = merged.front()["members"];
        Json kept = Json::array();
        for (const Json& m : members) {
            if (memberCodes.contains(jr::textForm(m.value("usercode", Json(""))))) kept.push_back(m);
        }
        members = std::move(kept);
    }
    if (!merged.empty()) {
        const Json& members = merged.front()["members"];
        const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        for (const Json& m : members) {
            if (jr::textForm(m.value("usercode", Json(""))) == me) {
                lastRead = jr::textForm(m.value("lastread", Json(0)));
                break;
            }
        }
    }
    setLastreadinfo(std::move(merged));
    co_await record();
    co_return Json(_lastreadinfo);
}
