#include "services/ai_service/ai_text_polish.h"

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/net_errors.h"
#include "services/ai_service/open_ai_service.h"

namespace ai_text_polish_detail {

using korv::Json;

constexpr korv::Micros kPolishBound{330'000'000};

const char* const kPolishSystemPrompt =
    "Fix typos and grammar. Return JSON: {\"polished\":\"text\",\"comment\":\"note\",\"profanity\":false}\n"
    "\n"
    "RULES:\n"
    "1. Same language and the same tone: casual stays casual, polite stays polite (반말→반말, 존댓말→존댓말). "
    "Never change formality.\n"
    "2. Keep ㅎㅎ, ㅋㅋ, ~~ and emoticons. Chat style, not formal.\n"
    "3. Meaningless input (random characters): empty polished and a comment that explains why.\n"
    "4. Text that is already perfect: empty polished and the comment \"잘 작성된 내용입니다\".\n"
    "5. Input with profanity or slurs: profanity true, empty polished and a comment with the reason.\n"
    "6. Placeholders such as [PHONE_1], [NAME_2], [REF_ADDR_1] stay exactly as written: never translated, "
    "renamed, merged or removed.\n"
    "JSON only. No markdown.";

QString polishTextMember(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return QString();
    return QString::fromStdString(it->get<std::string>()).trimmed();
}

}  // namespace ai_text_polish_detail

namespace ai_text_polish {

korv::Json requestBody(const QString& text) {
    using korv::Json;
    Json messages = Json::array();
    messages.push_back(Json{{"role", "system"}, {"content", ai_text_polish_detail::kPolishSystemPrompt}});
    messages.push_back(Json{{"role", "user"}, {"content", text.toStdString()}});
    return Json{{"model", "gpt-4.1-mini"}, {"messages", std::move(messages)},
                {"response_format", Json{{"type", "json_object"}}}};
}

PolishAnswer readReply(const QString& content) {
    using namespace ai_text_polish_detail;
    const std::optional<Json> reply = korv::rest::tryParseJson(content.toUtf8());
    if (!reply || !reply->is_object()) {
        // Not the JSON asked for: nothing of it is offered as the polished text.
        qaivDebug_AI_ASSISTANT(QStringLiteral("[AI_POLISH] JSON 파싱 실패: 답 ") + QString::number(content.size()) +
                               QStringLiteral("자 버림"));
        return {};
    }
    const QString polished = polishTextMember(*reply, "polished");
    const QString comment = polishTextMember(*reply, "comment");
    const auto flag = reply->find("profanity");
    const bool profanity = flag != reply->end() && flag->is_boolean() && flag->get<bool>();
    qaivDebug_AI_ASSISTANT(QStringLiteral("[AI_POLISH] polished=") + QString::number(polished.size()) +
                           QStringLiteral("자, comment=") + QString::number(comment.size()) +
                           QStringLiteral("자, profanity=") + (profanity ? QStringLiteral("true") : QStringLiteral("false")));
    if (profanity) return {korv_localization::getLocalizedLabel(QStringLiteral("this_content_can_t_be")), std::nullopt};
    if (polished.isEmpty()) return {comment, std::nullopt};
    return {comment, polished};
}

QCoro::Task<PolishAnswer> polishText(QString text) {
    using namespace ai_text_polish_detail;
    if (text.trimmed().isEmpty()) co_return PolishAnswer{};
    try {
        const auto answer = co_await ai_proxy::postJson(ai_proxy::url(kRoute), requestBody(text), kPolishBound,
                                                        DebugArea::AIASSISTANT, QStringLiteral("[AI_POLISH]"));
        if (!answer.ok()) co_return PolishAnswer{};
        const Json* choices = nullptr;
        if (auto it = answer.value.find("choices"); it != answer.value.end() && it->is_array() && !it->empty()) {
            choices = &*it;
        }
        if (!choices || !choices->front().is_object()) co_return PolishAnswer{};
        const Json& first = choices->front();
        const auto message = first.find("message");
        if (message == first.end() || !message->is_object()) co_return PolishAnswer{};
        const auto content = message->find("content");
        if (content == message->end() || !content->is_string()) co_return PolishAnswer{};
        co_return readReply(QString::fromStdString(content->get<std::string>()));
    } catch (...) {
        qaivDebug_AI_ASSISTANT(QStringLiteral("[AI_POLISH] 에러: ") + korv::errorText(std::current_exception()));
    }
    co_return PolishAnswer{};
}

}  // namespace ai_text_polish
