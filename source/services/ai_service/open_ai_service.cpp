#include "services/ai_service/open_ai_service.h"

#include <cmath>

#include <QRegularExpression>

#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"
#include "common/staff_checks.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "models/json_read.h"
#include "platform/app_settings.h"

namespace open_ai_detail {

using korv::Json;
template <class T>
using RestResult = korv::rest::Result<T>;
using korv::rest::Status;

// Sent to the model as they stand (trailing blanks included).
const char16_t* const kPromptFormatBlock = uR"PROMPT(📌 Output format:
Return a JSON array of objects. Each object may include the following fields:
- title (required): Must be in the same language as the message, concise, specific, and contextually relevant.  
  - Must NOT include time or date expressions (e.g., "15일", "3:30 PM", "today", "this afternoon", etc.)
  - Bad: "15일 오후 3시 30분 별무리악단 방문" → Good: "별무리악단 방문"
  - Bad: "Soccer this afternoon" → Good: "Soccer Match with Alumni"
- start (required): Datetime in ISO 8601 format (e.g., "2025-04-22T13:30:00")
- end (optional): Only include if the message clearly defines a duration (e.g., multi-day or start-end time range)
- location (optional): Only include if location is explicitly mentioned
description (optional): Briefly describe the event's purpose, context, participants, and timing based on the message. Focus on the event itself, not on summarizing the message. Include useful info like deadlines or instructions if present.
  - Must be relevant information that provides more context about the event
  
- textrange (required): Object with:
  - text: A **verbatim substring** from the original message that contains the date or time expression used to determine the schedule.
    - Must be copy-pasted from the original message.
    - Do **NOT** modify, summarize, or rephrase.
    - Must be **unique per event**. Do not reuse the same `text` for multiple schedules.

📌 TextRange Rules:
- The `text` must allow users to clearly identify **which part of the original message the time/date was derived from.**
- You may use a full sentence if needed, not just the time phrase.
- `text` must be **exactly present in the message**, character by character.
- If multiple events are on the same date, ensure that their `text` fields each contain a **distinct phrase or sentence**, such as:
  - `"오후 2시부터 학생회 회의"` and `"오후 4시에 교내 행사"`
- If no valid events are found, return an empty array: `{"events":[]}`.

📌 Title Rules:
- Must be concise, specific, meaningful, and contextually relevant.
- Must NOT contain time/date words like "15th", "3:30 PM", "today", "this afternoon", etc.
- Bad: "15일 오후 3시 30분 별무리악단 방문" → Good: "별무리악단 방문"
- Bad: "Soccer this afternoon" → Good: "Soccer Match with Alumni"

📌 Filtering Rules:
- Only extract schedules that are clearly shared or announced.  
- Ignore questions, small talk, vague plans, canceled/postponed/unconfirmed events.  
- If no valid schedule exists, return an empty array: `{"events":[]}`. 
- Exclude events starting before writing time ()PROMPT";

const char16_t* const kPromptConstraintsBlock = uR"PROMPT().

📌 Output Constraints:
- Include all scheduled events that have not yet ended.
- Use pure JSON array (no stringified, no markdown, no text).
- Format all datetime values in ISO 8601 (e.g., "2025-04-22T13:30:00").
- No extra text, quotes, or formatting. Just valid JSON array.

Begin.
)PROMPT";

const char* const kSystemPrompt = "You are a helpful schedule-extracting assistant.";
// The text request is bounded as a whole; the image request gets the same bound.
constexpr korv::Micros kRequestBound{120'000'000};

std::string utf8(const QString& s) { return s.toStdString(); }

QUrl completionsUrl() { return QUrl(OpenAIService::baseUrl() + QStringLiteral("/v1/chat/completions")); }

// One POST of a request body to the schedule route.
QCoro::Task<RestResult<Json>> postCompletion(Json body) {
    co_return co_await ai_proxy::postJson(completionsUrl(), std::move(body), kRequestBound, DebugArea::SCHEDULE,
                                          QStringLiteral("OpenAIService"));
}

// The first choice's message content, or null when the answer has none.
const Json* firstContent(const Json& answer) {
    const Json* choices = korv::json::member(answer, "choices");
    if (!choices || !choices->is_array() || choices->empty()) return nullptr;
    const Json& first = choices->front();
    const Json* message = first.is_object() ? korv::json::member(first, "message") : nullptr;
    return message && message->is_object() ? korv::json::member(*message, "content") : nullptr;
}

QString q(const std::string& s) { return QString::fromStdString(s); }

}  // namespace open_ai_detail

QCoro::Task<QString> ScheduleContextSink::extractScheduleContexts(QString) {
    notWired("extractScheduleContexts");
    co_return QString();
}

OpenAIService::OpenAIService() = default;

QString OpenAIService::baseUrl() { return ai_proxy::url(QStringLiteral("/api/ai-proxy/schedule")).toString(); }

namespace ai_proxy {

QUrl url(const QString& route) {
    const auto& s = korv::AppSettings::instance();
    const int configured = s.integer(OpenAIService::kAiProxyPortSetting);
    const int port = configured > 0 ? configured : OpenAIService::kDefaultAiProxyPort;
    return QUrl(QStringLiteral("https://") + s.text(korv::AppSettings::kServerHost) + QLatin1Char(':') +
                QString::number(port) + route);
}

QCoro::Task<korv::rest::Result<korv::Json>> postJson(QUrl url, korv::Json body, korv::Micros bound, DebugArea area,
                                                     QString who) {
    using korv::Json;
    using korv::rest::Status;
    using Answer = korv::rest::Result<Json>;
    static korv::rest::ClientPtr slot;
    auto request = korv::rest::jsonRequest(url, korv::rest::jsonBytes(body));
    try {
        const auto token = co_await korv::HttpClientWithTimeout::_acquireAccessToken();
        if (token && !token->isEmpty()) request->headers.set("Authorization", "Bearer " + token->toUtf8());
    } catch (...) {
        korv::debug_detail::log(area, who + QStringLiteral(" 토큰 받기 실패: ") + korv::errorText(std::current_exception()));
    }
    auto client = korv::rest::sharedRequestClient(slot, korv::PoolLane::long_, bound);
    try {
        const korv::rest::Answer a = co_await korv::rest::exchangeWithin(client, request, bound);
        const Status status = korv::rest::statusOf(a);
        if (!status.isOk()) {
            // The body of a refusal is not logged: it may echo the user's text.
            korv::debug_detail::log(area, who + QStringLiteral(" 요청 실패: ") + status.text());
            co_return Answer::failure(status);
        }
        const std::optional<Json> decoded = korv::rest::tryParseJson(a.body);
        if (!decoded || !decoded->is_object()) co_return Answer::failure(Status::badBody());
        co_return Answer::success(*decoded);
    } catch (...) {
        co_return Answer::failure(korv::rest::statusOf(std::current_exception()));
    }
}

}  // namespace ai_proxy

int OpenAIService::estimateTokenCountAccurate(const QString& text) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QString trimmed = text.trimmed();
    const qsizetype words = trimmed.isEmpty() ? 1 : trimmed.split(blanks).size();
    const qsizetype codePoints = text.toUcs4().size();
    return static_cast<int>(std::lround(static_cast<double>(words) * 1.3 + static_cast<double>(codePoints) * 0.5));
}

QString OpenAIService::genPrompt(const QString& writingTime, const QString& message, const QString& contexts) {
    using namespace open_ai_detail;
    return QStringLiteral("Extract schedule information from the following message.\n\n- Writing time: ") +
           writingTime + QStringLiteral("  \n- Message: ") + message + QLatin1Char(' ') +
           (contexts.isEmpty() ? QString() : QLatin1Char('[') + contexts + QLatin1Char(']')) + QStringLiteral("\n\n") +
           QString::fromUtf16(kPromptFormatBlock) + writingTime + QString::fromUtf16(kPromptConstraintsBlock);
}

korv::Json OpenAIService::textRequestBody(const QString& prompt) {
    using open_ai_detail::utf8;
    korv::Json messages = korv::Json::array();
    messages.push_back(korv::Json{{"role", "system"}, {"content", open_ai_detail::kSystemPrompt}});
    messages.push_back(korv::Json{{"role", "user"}, {"content", utf8(prompt)}});
    return korv::Json{{"model", "gpt-4.1-mini"}, {"messages", std::move(messages)}};
}

korv::Json OpenAIService::imageRequestBody(const QStringList& imageUrls, const QString& prompt) {
    using open_ai_detail::utf8;
    korv::Json userParts = korv::Json::array();
    userParts.push_back(korv::Json{{"type", "text"}, {"text", utf8(prompt)}});
    for (const QString& url : imageUrls) {
        userParts.push_back(korv::Json{{"type", "image_url"}, {"image_url", korv::Json{{"url", utf8(url)}}}});
    }
    korv::Json messages = korv::Json::array();
    messages.push_back(korv::Json{
        {"role", "system"},
        {"content", korv::Json::array({korv::Json{{"type", "text"}, {"text", open_ai_detail::kSystemPrompt}}})}});
    messages.push_back(korv::Json{{"role", "user"}, {"content", std::move(userParts)}});
    return korv::Json{{"model", "gpt-4.1"}, {"messages", std::move(messages)}};
}

QCoro::Task<korv::rest::Result<QString>> OpenAIService::_callOpenAIText(QString prompt) {
    using namespace open_ai_detail;
    const RestResult<Json> answer = co_await postCompletion(textRequestBody(prompt));
    if (!answer.ok()) co_return RestResult<QString>::failure(answer.status);
    if (const Json* error = korv::json::member(answer.value, "error")) {
        const Json* message = error->is_object() ? korv::json::member(*error, "message") : nullptr;
        qaivDebugSCHEDULE(QStringLiteral("OpenAIService 모델 오류: ") +
                          (message && message->is_string() ? q(message->get<std::string>()) : QStringLiteral("?")));
        co_return RestResult<QString>::failure(Status::badBody());
    }
    const Json* content = firstContent(answer.value);
    if (!content) co_return RestResult<QString>::failure(Status::badBody());
    if (content->is_string()) co_return RestResult<QString>::success(q(content->get<std::string>()));
    if (!content->is_array() || content->empty()) co_return RestResult<QString>::failure(Status::badBody());
    const Json& part = content->front();
    const Json* text = part.is_object() ? korv::json::member(part, "text") : nullptr;
    co_return RestResult<QString>::success(text && text->is_string() ? q(text->get<std::string>()) : QStringLiteral("null"));
}

QCoro::Task<korv::rest::Result<QString>> OpenAIService::_callOpenAIWithImage(QStringList imageUrls, QString prompt) {
    using namespace open_ai_detail;
    qaivDebugSCHEDULE(QStringLiteral("_callOpenAIWithImage modelVersion: gpt-4.1"));
    const RestResult<Json> answer = co_await postCompletion(imageRequestBody(imageUrls, prompt));
    if (!answer.ok()) co_return RestResult<QString>::failure(answer.status);
    const Json* content = firstContent(answer.value);
    if (!content) co_return RestResult<QString>::success(QString());
    if (content->is_string()) co_return RestResult<QString>::success(q(content->get<std::string>()));
    if (!content->is_array()) co_return RestResult<QString>::success(QString());
    QStringList texts;
    for (const Json& part : *content) {
        if (!part.is_object()) continue;
        const Json* type = korv::json::member(part, "type");
        if (!type || !type->is_string() || type->get<std::string>() != "text") continue;
        const Json* text = korv::json::member(part, "text");
        texts << (text && text->is_string() ? q(text->get<std::string>()) : QString());
    }
    co_return RestResult<QString>::success(texts.join(QLatin1Char('\n')).trimmed());
}

QCoro::Task<korv::rest::Result<QString>> OpenAIService::getChatGptResponseForKorvSchedule(QString writingTime,
                                                                                          QString message,
                                                                                          QString kind,
                                                                                          QStringList urls) {
    QString contexts;
    if (!urls.isEmpty() && kind != kImageUrl) {
        QString pages;
        for (const QString& url : urls) {
            const std::optional<QString> summary = co_await lib_korv_data_web::extractReadableSummary(url);
            pages += summary ? *summary : QStringLiteral("\n");
        }
        contexts = co_await ScheduleContextSink::instance().extractScheduleContexts(pages);
    }
    const QString prompt = genPrompt(writingTime, message, contexts);
    const int estimate = estimateTokenCountAccurate(prompt);
    // Only sizes are logged: the prompt holds the user's message.
    qaivDebugSCHEDULE(QStringLiteral("예상 토큰 수: ") + QString::number(estimate) +
                      QStringLiteral(" (프롬프트 ") + QString::number(prompt.size()) + QStringLiteral("자)"));
    korv::rest::Result<QString> result;
    if (!urls.isEmpty() && kind == kImageUrl) {
        result = co_await _callOpenAIWithImage(urls, prompt);
    } else {
        result = co_await _callOpenAIText(prompt);
    }
    if (!result.ok()) {
        qaivDebugSCHEDULE(QStringLiteral("[ERROR] OpenAIService.getChatGptResponse() ") + result.status.text());
        // The maker's staff see why it failed (the status, never the message).
        if (isHALVEK_CREW_RND()) {
            NotificationsProvider::showAppAlert(QStringLiteral("notification"),
                                                QString::number(estimate) +
                                                    QStringLiteral("토큰 사용.\n일정 확인을 실패했습니다. ") +
                                                    result.status.text());
        }
    } else {
        qaivDebugSCHEDULE(QStringLiteral("AI생성 결과 :urls:") + QString::number(urls.size()) +
                          QStringLiteral("개, 응답 ") + QString::number(result.value.size()) + QStringLiteral("자"));
    }
    co_return result;
}

namespace parser_pdf {

QCoro::Task<QString> extractPdfTextFromZelt(QString attachmentLink) {
    const QString code = attachmentLink.split(QStringLiteral("code=")).last();
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    const std::unique_ptr<HttpHelper> helper = HttpHelper::create();
    const std::optional<QString> text = co_await helper->pdfPageExtract(code, me);
    co_return text ? text->trimmed() : QString();
}

}  // namespace parser_pdf
