// Room, project-room and briefing routes of the general client.
#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "models/room_rows.h"
#include "platform/net_errors.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;
namespace jr = korv::json;

namespace {

const QString kProjectBase = QStringLiteral("api/project-room");

qint64 msSince(korv::SteadyPoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(korv::steadyNow() - start).count();
}

bool usableRoomCode(const QString& code) { return code != QLatin1String("0") && rest::isPathCode(code); }

QUrl projectUrl(const QString& roomCode, const QString& suffix, const FormFields& query = {}) {
    return url(kProjectBase + QLatin1Char('/') + roomCode + suffix, query);
}

}  // namespace

QCoro::Task<RestResult<QList<RoomMain>>> HttpHelper::getRoom3(QString userCode,
                                                              std::optional<korv::TimePoint> modifyDate, bool update,
                                                              QString groupCode) {
    if (userCode == QLatin1String("0")) co_return RestResult<QList<RoomMain>>{};
    // Rows of a download that a logout flush overtook must not be written.
    const qint64 epoch = localDataEpoch();
    Json body = Json::object();
    body["usercode"] = userCode.toStdString();
    body["groupcode"] = groupCode.toStdString();
    body["modifydate"] =
        (modifyDate ? http_helper_utils::syncServerTimeZone(*modifyDate) : QString())
            .toStdString();
    const auto started = korv::steadyNow();
    const Answer a = co_await rest::exchange(_client, rest::gzipJsonRequest(url(QStringLiteral("getroom3Gzip")), body));
    const qint64 httpMs = msSince(started);
    if (a.status != 200) {
        KORV_INTERFACE_PROVIDER::instance().startupTimingLog(QStringLiteral("getRoom3 http=") + QString::number(httpMs) +
                                                             QStringLiteral("ms decode=0ms record=0ms rooms=0 status=") +
                                                             QString::number(a.status));
        logWithRequest(QStringLiteral("getRoom3"), a.status, rest::mapText(body), a.text());
        co_return failedResult<QList<RoomMain>>(a);
    }
    const auto decodeStart = korv::steadyNow();
    const RestResult<QList<RoomMain>> decoded = decodedResult<QList<RoomMain>>(QStringLiteral("getRoom3"), [&] {
        return listOf<RoomMain>(orNull(_decodeGzipResponse(a)), "getRoom3", RoomMain::fromJson);
    });
    if (!decoded.ok()) co_return decoded;
    const QList<RoomMain>& rooms = decoded.value;
    const qint64 decodeMs = msSince(decodeStart);
    const auto recordStart = korv::steadyNow();
    korv::runDetached(model_room::recordRoomInfo(rooms,
                                                 QStringLiteral("getRoom3()recordRoomInformations: ") +
                                                     QString::number(rooms.size()) + QStringLiteral("개의 업데이트된 방 저장"),
                                                 update, epoch),
                      "recordRoomInfo");
    KORV_INTERFACE_PROVIDER::instance().startupTimingLog(
        QStringLiteral("getRoom3 http=") + QString::number(httpMs) + QStringLiteral("ms decode=") +
        QString::number(decodeMs) + QStringLiteral("ms record=") + QString::number(msSince(recordStart)) +
        QStringLiteral("ms rooms=") + QString::number(rooms.size()) + QStringLiteral(" status=") + QString::number(a.status));
    co_return decoded;
}

QCoro::Task<QList<RoomMain>> HttpHelper::getRoomByRoomCode(QString userCode, QString roomCode, QString desc) {
    if (userCode.isEmpty() || userCode == QLatin1String("0")) {
        qaivDebugPrint(QStringLiteral("[GUARD] getRoomByRoomCode 스킵: userCode=") + userCode + QStringLiteral(" roomCode=") +
                       roomCode + QStringLiteral(" desc=") + desc);
        co_return {};
    }
    if (roomCode.isEmpty() || roomCode == QLatin1String("0")) {
        qaivDebugPrint(QStringLiteral("[GUARD] getRoomByRoomCode 스킵: roomCode=") + roomCode + QStringLiteral(" userCode=") +
                       userCode + QStringLiteral(" desc=") + desc);
        co_return {};
    }
    const FormFields fields{{QStringLiteral("usercode"), userCode}, {QStringLiteral("roomcode"), roomCode}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("getroombyroomcode")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getRoomByRoomCode"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    co_return listOf<RoomMain>(rest::parseJson(a.text()), "getRoomByRoomCode", RoomMain::fromJson);
}

QCoro::Task<RestResult<QList<RoomMain>>> HttpHelper::getUpdatedPublicRooms(QString groupCode,
                                                                           std::optional<korv::TimePoint> modifyDate) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("modifydate"), modifyDate ? korv::formatPlainDateTime(*modifyDate, false) : QString()}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("getupdatedpublicrooms")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getUpdatedPublicRooms"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<RoomMain>>(a);
    }
    co_return decodedResult<QList<RoomMain>>(QStringLiteral("getUpdatedPublicRooms"), [&] {
        QList<RoomMain> rooms =
            listOf<RoomMain>(rest::parseJson(a.text()), "getUpdatedPublicRooms", RoomMain::fromJson);
        rooms.removeIf([](const RoomMain& r) { return r.roomcode == QLatin1String("0"); });
        return rooms;
    });
}

QCoro::Task<QString> HttpHelper::makeChatRoom(QString groupCode, Json interlocutors, int privateKind,
                                              Json privateInformation) {
    const QUrl target = url(QStringLiteral("makechatroom"));
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("roomname"), QString()},
                            {QStringLiteral("roomtype"), QStringLiteral("2")},
                            {QStringLiteral("private"), QString::number(privateKind)},
                            {QStringLiteral("private_information"), QString::fromUtf8(rest::jsonBytes(privateInformation))},
                            {QStringLiteral("interlocutors"), QString::fromUtf8(rest::jsonBytes(interlocutors))},
                            {QStringLiteral("feedbacktype"), QStringLiteral("0")}};
    try {
        const Answer a = co_await rest::exchangeWithin(_client, rest::formRequest(target, fields), std::chrono::seconds(5));
        if (a.status != 200) {
            qaivDebugPrint(QStringLiteral("ERROR: HttpHelp.makeChatRoom() [") + QString::number(a.status) +
                           QStringLiteral("] requestBody: ") + rest::fieldsText(fields));
            co_return QString();
        }
        const Json decoded = rest::parseJson(a.text());
        if (decoded.is_number_integer() || decoded.is_number_unsigned()) co_return QString::number(decoded.get<qint64>());
        if (decoded.is_string()) co_return q(decoded.get<std::string>());
        throw rest::FormatError("makeChatRoom: the answer is a " + rest::kindName(decoded).toStdString());
    } catch (...) {
        const auto e = std::current_exception();
        if (rest::isTimeout(e)) {
            qaivDebugPrint(QStringLiteral("[P0-b] HttpHelp.makeChatRoom() Timeout(5s): ") + target.toString());
        } else if (korv::errorAs<korv::http::ClientException>(e)) {
            qaivDebugPrint(QStringLiteral("[P0-b] HttpHelp.makeChatRoom() ClientException: ") + target.toString());
        } else {
            qaivDebugPrint(QStringLiteral("[P0-b] HttpHelp.makeChatRoom() error: ") + exceptionText(e));
        }
    }
    co_return QString();
}

QCoro::Task<QString> HttpHelper::makeMyPrivateChatRoom(User user) {
    Json one = Json::object();
    one["usercode"] = user.userCode.toStdString();
    one["username"] = user.userName.toStdString();
    Json interlocutors = Json::array();
    interlocutors.push_back(std::move(one));
    co_return co_await makeChatRoom(QStringLiteral("0"), std::move(interlocutors), 1, Json::object());
}

QCoro::Task<QList<Json>> HttpHelper::makeChatRoom2(QString groupCode, QString roomName, Json interlocutors) {
    const FormFields fields{{QStringLiteral("groupcode"), groupCode},
                            {QStringLiteral("roomname"), roomName},
                            {QStringLiteral("roomtype"), QStringLiteral("1")},
                            {QStringLiteral("private"), QStringLiteral("0")},
                            {QStringLiteral("feedbacktype"), QStringLiteral("0")},
                            {QStringLiteral("interlocutors"), QString::fromUtf8(rest::jsonBytes(interlocutors))}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("makechatroom2")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("makeChatRoom2"), a.status, rest::fieldsText(fields), a.text());
        co_return {};
    }
    QList<Json> out;
    const Json parsedList = rest::parseJson(a.text());
    for (const Json& e : rest::requireList(parsedList, "makeChatRoom2")) out << rest::requireObject(e, "makeChatRoom2");
    co_return out;
}

QCoro::Task<std::optional<Json>> HttpHelper::updateRoomInformation(FormFields fields) {
    const Answer a = co_await rest::exchange(_client, rest::formRequest(url(QStringLiteral("updateroominfo")), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("updateRoomInformation"), a.status, rest::fieldsText(fields), a.text());
        co_return std::nullopt;
    }
    co_return rest::parseJson(a.text());
}

QCoro::Task<std::optional<QString>> HttpHelper::updateUserRoomInformation(QString jsonText) {
    const Answer a =
        co_await rest::exchange(_client, rest::jsonRequest(url(QStringLiteral("updateuserroominformation")), jsonText.toUtf8()));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("updateUserRoomInformation"), a.status, jsonText, a.text());
        co_return std::nullopt;
    }
    co_return a.text();
}

QCoro::Task<bool> HttpHelper::clearChatRoomImage(QString roomCode) {
    if (!usableRoomCode(roomCode)) co_return false;
    try {
        const Answer a = co_await rest::exchangeWithin(
            _client, rest::bareRequest("DELETE", url(QStringLiteral("api/chat-room/") + roomCode + QStringLiteral("/image")), true),
            std::chrono::seconds(10));
        if (a.status == 200) co_return true;
        logBody(QStringLiteral("clearChatRoomImage"), a.status, a.text());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[chat-room] clearChatRoomImage error: ") + exceptionText(std::current_exception()));
    }
    co_return false;
}

QCoro::Task<std::optional<Json>> HttpHelper::switchChatRoomType(QString roomCode, QString roomType,
                                                                std::optional<QString> roomImage,
                                                                std::optional<QString> roomName) {
    if (!usableRoomCode(roomCode)) co_return std::nullopt;
    try {
        Json body = Json::object();
        body["roomtype"] = roomType.toStdString();
        if (roomName) body["roomname"] = roomName->toStdString();
        if (roomImage) body["roomimage"] = roomImage->toStdString();
        const Answer a = co_await rest::exchangeWithin(
            _client,
            rest::jsonRequest(url(QStringLiteral("api/chat-room/") + roomCode + QStringLiteral("/room-type")), rest::jsonBytes(body)),
            std::chrono::seconds(10));
        if (a.status != 200) {
            logBody(QStringLiteral("switchChatRoomType"), a.status, a.text());
            co_return std::nullopt;
        }
        Json decoded = rest::parseJson(a.text());
        if (decoded.is_object()) co_return decoded;
        co_return std::nullopt;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[chat-room] switchChatRoomType error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> HttpHelper::convertRoomToProjectRoom(QString roomCode, std::optional<qint64> roomColor,
                                                       std::optional<QString> roomImage, std::optional<QString> roomName) {
    if (!usableRoomCode(roomCode)) co_return false;
    try {
        Json body = Json::object();
        if (roomName) body["roomname"] = roomName->toStdString();
        if (roomImage) body["roomimage"] = roomImage->toStdString();
        if (roomColor) body["roomcolor"] = *roomColor;
        const Answer a = co_await rest::exchangeWithin(
            _client, rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/convert")), rest::jsonBytes(body)),
            std::chrono::seconds(10));
        if (a.status == 200) co_return true;
        logBody(QStringLiteral("convertRoomToProjectRoom"), a.status, a.text());
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[korvani-lab] convertRoomToProjectRoom error: ") +
                       exceptionText(std::current_exception()));
    }
    co_return false;
}

// ---------------------------------------------------------------------------
// Project rooms and briefings

QCoro::Task<QString> HttpHelper::createProjectRoom(QString groupCode, QString roomName, QString creatorCode,
                                                   QStringList interlocutors, Json privateInformation,
                                                   std::optional<qint64> roomColor, QString roomImage) {
    Json codes = Json::array();
    for (const QString& c : interlocutors) codes.push_back(c.toStdString());
    co_return co_await createProjectRoomWith(groupCode, roomName, creatorCode, std::move(codes),
                                             std::move(privateInformation), roomColor, roomImage);
}

QCoro::Task<QString> HttpHelper::createProjectRoomWith(QString groupCode, QString roomName, QString creatorCode,
                                                       Json interlocutors, Json privateInformation,
                                                       std::optional<qint64> roomColor, QString roomImage) {
    const QUrl target = url(kProjectBase);
    try {
        Json body = Json::object();
        body["groupcode"] = groupCode.toStdString();
        body["roomname"] = roomName.toStdString();
        body["creatorcode"] = creatorCode.toStdString();
        body["interlocutors"] = interlocutors.is_array() ? std::move(interlocutors) : Json::array();
        body["private_information"] = privateInformation.is_object() ? privateInformation : Json::object();
        body["roomimage"] = roomImage.toStdString();
        body["roomcolor"] = roomColor ? Json(*roomColor) : Json();
        const Answer a =
            co_await rest::exchangeWithin(_client, rest::jsonRequest(target, rest::jsonBytes(body)), std::chrono::seconds(5));
        if (a.status != 200) {
            logBody(QStringLiteral("createProjectRoom"), a.status, a.text());
            co_return QString();
        }
        const Json decoded = rest::parseJson(a.text());
        if (!decoded.is_object()) co_return textOf(decoded);
        const Json* success = jr::member(decoded, "success");
        if (success && success->is_boolean() && !success->get<bool>()) co_return QString();
        const Json* code = jr::member(decoded, "roomCode");
        if (jr::isNone(code)) code = jr::member(decoded, "roomcode");
        co_return jr::isNone(code) ? QString() : textOf(*code);
    } catch (...) {
        const auto e = std::current_exception();
        if (rest::isTimeout(e)) {
            qaivDebugPrint(QStringLiteral("[project-room] createProjectRoom Timeout(5s): ") + target.toString());
        } else if (korv::errorAs<korv::http::ClientException>(e)) {
            qaivDebugPrint(QStringLiteral("[project-room] createProjectRoom ClientException: ") + target.toString());
        } else {
            qaivDebugPrint(QStringLiteral("[project-room] createProjectRoom error: ") + exceptionText(e));
        }
    }
    co_return QString();
}

namespace {

// The shared road of the project-room routes with a room code in the path:
// an answer of 200 goes to the caller's reader, another status is logged.
QCoro::Task<std::optional<Answer>> projectCall(rest::ClientPtr client, QString method, korv::http::RequestPtr request,
                                               korv::Micros callerTimeout) {
    try {
        Answer a = co_await rest::exchangeWithin(client, request, callerTimeout);
        if (a.status != 200) {
            logBody(method, a.status, a.text());
            co_return std::nullopt;
        }
        co_return a;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[project-room] ") + method + QStringLiteral(" error: ") +
                       exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

void logProjectError(const QString& method, const std::exception& e) {
    qaivDebugPrint(QStringLiteral("[project-room] ") + method + QStringLiteral(" error: ") + QString::fromUtf8(e.what()));
}

}  // namespace

QCoro::Task<bool> HttpHelper::closeProjectRoom(QString roomCode) {
    if (!usableRoomCode(roomCode)) co_return false;
    const auto a = co_await projectCall(_client, QStringLiteral("closeProjectRoom"),
                                        rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/close")), QByteArray()),
                                        std::chrono::seconds(10));
    co_return a.has_value();
}

QCoro::Task<bool> HttpHelper::patchProjectRoomColor(QString roomCode, std::optional<qint64> color) {
    if (!usableRoomCode(roomCode)) co_return false;
    Json body = Json::object();
    body["roomcolor"] = color ? Json(*color) : Json();
    const auto a = co_await projectCall(
        _client, QStringLiteral("patchProjectRoomColor"),
        rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/color")), rest::jsonBytes(body), "PATCH"),
        std::chrono::seconds(8));
    co_return a.has_value();
}

QCoro::Task<std::optional<Json>> HttpHelper::getRoomActivity(QString roomCode, int tzOffsetMinutes) {
    if (!usableRoomCode(roomCode)) co_return std::nullopt;
    const FormFields query{{QStringLiteral("days"), QStringLiteral("7")},
                           {QStringLiteral("tz"), QString::number(tzOffsetMinutes)}};
    auto request = rest::bareRequest("GET", projectUrl(roomCode, QStringLiteral("/activity"), query));
    const auto a = co_await projectCall(_client, QStringLiteral("getRoomActivity"), request, std::chrono::seconds(8));
    if (!a) co_return std::nullopt;
    try {
        Json decoded = rest::parseJson(a->text());
        if (decoded.is_object()) co_return decoded;
        logBody(QStringLiteral("getRoomActivity"), a->status, a->text());
    } catch (const std::exception& e) {
        logProjectError(QStringLiteral("getRoomActivity"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<BriefingsFetchResult> HttpHelper::getBriefings(QString roomCode) {
    BriefingsFetchResult out;
    if (!usableRoomCode(roomCode)) co_return out;
    try {
        const FormFields query{{QStringLiteral("limit"), QStringLiteral("30")}};
        auto request = rest::bareRequest("GET", projectUrl(roomCode, QStringLiteral("/briefings"), query));
        const Answer a = co_await rest::exchangeWithin(_client, request, std::chrono::seconds(8));
        if (a.status != 200) {
            logBody(QStringLiteral("getBriefings"), a.status, a.text());
            out.statusCode = a.status;
            co_return out;
        }
        const Json decoded = rest::parseJson(a.text());
        const Json* items = jr::member(decoded, "items");
        if (items && items->is_array()) {
            for (const Json& e : *items) out.items << (e.is_object() ? e : Json::object());
        }
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[project-room] getBriefings error: ") + exceptionText(std::current_exception()));
        out = {};
        out.failed = true;
    }
    co_return out;
}

QCoro::Task<bool> HttpHelper::setBriefingConfig(QString roomCode, QString customPrompt, bool shareWithTeachers,
                                                bool standardOn) {
    if (!usableRoomCode(roomCode)) co_return false;
    Json body = Json::object();
    body["customPrompt"] = customPrompt.toStdString();
    body["standardOn"] = standardOn;
    body["shareWithTeachers"] = shareWithTeachers;
    const auto a = co_await projectCall(
        _client, QStringLiteral("setBriefingConfig"),
        rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/briefing/config")), rest::jsonBytes(body), "PUT"),
        std::chrono::seconds(8));
    co_return a.has_value();
}

QCoro::Task<std::optional<BriefingConfig>> HttpHelper::getBriefingConfig(QString roomCode) {
    if (!usableRoomCode(roomCode)) co_return std::nullopt;
    const auto a = co_await projectCall(_client, QStringLiteral("getBriefingConfig"),
                                        rest::bareRequest("GET", projectUrl(roomCode, QStringLiteral("/briefing/config"))),
                                        std::chrono::seconds(8));
    if (!a) co_return std::nullopt;
    try {
        const Json decoded = rest::parseJson(a->text());
        if (!decoded.is_object()) {
            logBody(QStringLiteral("getBriefingConfig"), a->status, a->text());
            co_return std::nullopt;
        }
        BriefingConfig c;
        const Json* prompt = jr::member(decoded, "customPrompt");
        c.customPrompt = jr::isNone(prompt) ? QString() : textOf(*prompt);
        c.shareWithTeachers = isTrue(decoded, "shareWithTeachers");
        const Json* standard = jr::member(decoded, "standardOn");
        c.standardOn = jr::isNone(standard) || (standard->is_boolean() && standard->get<bool>());
        co_return c;
    } catch (const std::exception& e) {
        logProjectError(QStringLiteral("getBriefingConfig"), e);
    }
    co_return std::nullopt;
}

QCoro::Task<std::optional<Json>> HttpHelper::triggerBriefing(QString roomCode, std::optional<QString> date) {
    if (!usableRoomCode(roomCode)) co_return std::nullopt;
    try {
        Json body = Json::object();
        if (date && !date->isEmpty()) body["date"] = date->toStdString();
        const Answer a = co_await rest::exchangeWithin(
            _client, rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/briefing/generate")), rest::jsonBytes(body)),
            std::chrono::seconds(120));
        Json decoded = rest::parseJson(a.text());
        if (decoded.is_object()) co_return decoded;
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[project-room] triggerBriefing error: ") + exceptionText(std::current_exception()));
    }
    co_return std::nullopt;
}

QCoro::Task<bool> HttpHelper::markBriefingReadAll(QString roomCode) {
    if (!usableRoomCode(roomCode)) co_return false;
    const auto a = co_await projectCall(_client, QStringLiteral("markBriefingReadAll"),
                                        rest::jsonRequest(projectUrl(roomCode, QStringLiteral("/briefing/read")), QByteArray()),
                                        std::chrono::seconds(8));
    co_return a.has_value();
}
