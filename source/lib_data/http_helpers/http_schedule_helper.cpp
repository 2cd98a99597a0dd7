#include "lib_data/http_helpers/http_schedule_helper.h"

#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/shared_http_transport.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;

namespace {

std::string sinceText(const std::optional<korv::TimePoint>& since) {
    return (since ? http_helper_utils::syncServerTimeZone(*since) : QString()).toStdString();
}

// A 200 answer of another kind than a map fails the call (null passes where allowed).
std::optional<Json> objectAnswer(const Answer& a, const char* what, bool nullAllowed) {
    Json decoded = rest::parseJson(a.text());
    if (nullAllowed && decoded.is_null()) return std::nullopt;
    return rest::requireObject(decoded, what);
}

}  // namespace

HttpScheduleHelper::HttpScheduleHelper()
    : _client(rest::requestClient(korv::PoolLane::general, std::chrono::seconds(30))) {}

KorvSchedule HttpScheduleHelper::_decodeSyncedSchedule(const Json& map) {
    KorvSchedule s = KorvSchedule::fromJson(map);
    const std::optional<qint64> id = s.id();
    if (!id || *id <= 0) throw rest::FormatError("Invalid synchronized schedule identity");
    return s;
}

QCoro::Task<ScheduleReadResult> HttpScheduleHelper::fetchChatSchedules2(std::optional<korv::TimePoint> since,
                                                                       QString userCode) {
    if (userCode == QLatin1String("0")) co_return ScheduleReadResult{};
    Json body = Json::object();
    body["sendercode"] = signedInCode().toStdString();
    body["usercode"] = userCode.toStdString();
    body["since"] = sinceText(since);
    const Answer a =
        co_await rest::exchange(_client, rest::gzipJsonRequest(rest::routeUrl(QStringLiteral("getchatschedule2Gzip")), body));
    if (a.status == 204) co_return ScheduleReadResult::success(QList<KorvSchedule>(), 204);
    if (a.status != 200) {
        qaivDebugSCHEDULE(QStringLiteral("ERROR: KorvScheduleHttpHelper.getChatSchedules2() [") + QString::number(a.status) +
                          QStringLiteral("] requestBody: ") + rest::mapText(body) + QStringLiteral(" response.body: ") +
                          a.text());
        co_return failedResult<QList<KorvSchedule>>(a);
    }
    co_return schedule_sync_coverage::decodeScheduleRead(a.status, http_helper_utils::decodeGzipResponse(a.body),
                                                         &HttpScheduleHelper::_decodeSyncedSchedule);
}

QCoro::Task<ScheduleReadResult> HttpScheduleHelper::fetchSchedules(std::optional<qint64> originCode,
                                                                  std::optional<korv::TimePoint> since) {
    Json body = Json::object();
    body["sendercode"] = signedInCode().toStdString();
    body["parent_type"] = "CHAT";
    if (originCode) body["origin_code"] = *originCode;
    body["since"] = sinceText(since);
    const QUrl url = rest::routeUrl(QStringLiteral("getschedule"));
    qaivDebugSCHEDULE(QStringLiteral("getSchedules() ") + url.toString() + QStringLiteral(" body: ") + rest::mapText(body));
    const Answer a = co_await rest::exchange(_client, rest::jsonRequest(url, rest::jsonBytes(body)));
    if (a.status == 204) co_return ScheduleReadResult::success(QList<KorvSchedule>(), 204);
    if (a.status != 200) {
        qaivDebugSCHEDULE(QStringLiteral("Failed to securely fetch schedules. Status code: ") + QString::number(a.status) +
                          QLatin1Char(' ') + a.text());
        co_return failedResult<QList<KorvSchedule>>(a);
    }
    co_return schedule_sync_coverage::decodeScheduleRead(a.status, rest::tryParseJson(a.body),
                                                         &HttpScheduleHelper::_decodeSyncedSchedule);
}

QCoro::Task<std::optional<Json>> HttpScheduleHelper::setSchedules(std::optional<qint64> originCode, qint64 parentCode,
                                                                 QString parentType, QList<KorvSchedule> schedules,
                                                                 QString userCode) {
    Json body = Json::object();
    body["sendercode"] = signedInCode().toStdString();
    body["method"] = "insert";
    body["usercode"] = userCode.toStdString();
    body["parent_type"] = parentType.toStdString();
    body["parent_code"] = parentCode;
    if (originCode) body["origin_code"] = *originCode;
    Json list = Json::array();
    for (const KorvSchedule& s : schedules) list.push_back(s.toJson());
    body["schedules"] = std::move(list);
    const Answer a =
        co_await rest::exchange(_client, rest::jsonRequest(rest::routeUrl(QStringLiteral("setschedule")), rest::jsonBytes(body)));
    if (a.status != 200) co_return std::nullopt;
    co_return objectAnswer(a, "setSchedules", false);
}

QCoro::Task<std::optional<Json>> HttpScheduleHelper::updateSchedule(qint64 id, KorvSchedule schedule) {
    Json body = Json::object();
    body["sendercode"] = signedInCode().toStdString();
    body["id"] = id;
    body["schedule"] = schedule.toJson();
    const Answer a = co_await rest::exchange(
        _client, rest::jsonRequest(rest::routeUrl(QStringLiteral("updateschedule")), rest::jsonBytes(body)));
    if (a.status != 200) co_return std::nullopt;
    co_return objectAnswer(a, "updateSchedule", true);
}
