#include "lib_data/http_helpers/http_emotion_helper.h"

#include "lib_data/http_helpers/http_helper_p.h"
#include "lib_data/http_helpers/shared_http_transport.h"

using namespace korv::rest_detail;
using korv::Json;
namespace rest = korv::rest;

HttpEmotionHelper::HttpEmotionHelper()
    : _client(rest::requestClient(korv::PoolLane::general, std::chrono::seconds(30))) {}

QList<Json> HttpEmotionHelper::decodeReactionRows(const Json& decoded) {
    QList<Json> out;
    for (Json row : rest::requireList(decoded, "emotion")) {
        if (!row.is_object()) throw rest::FormatError("emotion: expected map, got " + rest::kindName(row).toStdString());
        const Json* info = korv::json::member(row, "emotioninfo");
        if (!info || !info->is_string()) throw rest::FormatError("emotion: \"emotioninfo\" is not text");
        row["emotioninfo"] = rest::parseJson(QString::fromStdString(info->get<std::string>()));
        out << std::move(row);
    }
    return out;
}

QCoro::Task<RestResult<QList<Json>>> HttpEmotionHelper::getEmotion(QString userCode,
                                                                   std::optional<korv::TimePoint> since,
                                                                   QString roomCode) {
    const FormFields fields{{QStringLiteral("usercode"), userCode},
                            {QStringLiteral("parenttype"), QStringLiteral("MSG")},
                            {QStringLiteral("parentcode"), QString()},
                            {QStringLiteral("origincode"), roomCode},
                            {QStringLiteral("modifydate"),
                             since ? http_helper_utils::syncServerTimeZone(*since) : QString()}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(_getEmotionRoute), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("getEmotion"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("getEmotion"),
                                         [&] { return decodeReactionRows(rest::parseJson(a.text())); });
}

QCoro::Task<RestResult<QList<Json>>> HttpEmotionHelper::setEmotion(QString userCode, QString parentType,
                                                                   QString parentCode, QString emotionInfo,
                                                                   QString delYn, QString emotionCode, QString method,
                                                                   QString originCode) {
    if (userCode == QLatin1String("0") || parentType.isEmpty() || parentCode.isEmpty() || emotionInfo.isEmpty()) {
        co_return RestResult<QList<Json>>{};
    }
    const FormFields fields{{QStringLiteral("method"), method},         {QStringLiteral("usercode"), userCode},
                            {QStringLiteral("parenttype"), parentType}, {QStringLiteral("parentcode"), parentCode},
                            {QStringLiteral("origincode"), originCode}, {QStringLiteral("emotioninfo"), emotionInfo},
                            {QStringLiteral("emotioncode"), emotionCode}, {QStringLiteral("del_yn"), delYn}};
    const Answer a = co_await rest::exchange(_client, rest::formRequest(rest::routeUrl(_setEmotionRoute), fields));
    if (a.status != 200) {
        logWithRequest(QStringLiteral("setEmotion"), a.status, rest::fieldsText(fields), a.text());
        co_return failedResult<QList<Json>>(a);
    }
    co_return decodedResult<QList<Json>>(QStringLiteral("setEmotion"),
                                         [&] { return decodeReactionRows(rest::parseJson(a.text())); });
}
