#pragma once
// Asks the language model behind the server's AI proxy for the schedules in
// one chat message (its text, the readable text of its links, or its
// images) and answers the model's text unparsed; the schedule screens parse
// it. A failed call is a failure to the caller, never text passed off as the
// model's answer. Prompts and answers stay out of the log.
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "common/sink_slot.h"
#include "lib_data/http_helpers/rest_result.h"

// What the client needs of the schedule parser: the schedule-bearing parts
// of the pages a message links to.
class ScheduleContextSink : public SinkSlot<ScheduleContextSink> {
public:
    static constexpr const char* kSinkName = "ScheduleContextSink";
    virtual ~ScheduleContextSink() = default;
    virtual QCoro::Task<QString> extractScheduleContexts(QString pagesText);
};

class OpenAIService {
public:
    // Kinds of message the caller names.
    static inline const QString kImageUrl = QStringLiteral("image_url");
    static inline const QString kTextLink = QStringLiteral("text_link");
    static inline const QString kText = QStringLiteral("text");
    // The proxy's port on the server host; tests point it elsewhere.
    static inline const QString kAiProxyPortSetting = QStringLiteral("server/ai_proxy_port");
    static constexpr int kDefaultAiProxyPort = 22319;

    OpenAIService();

    // https://<server host>:<proxy port>/api/ai-proxy/schedule
    static QString baseUrl();

    // writingTime: the message's insert time in local ISO-8601 form.
    QCoro::Task<korv::rest::Result<QString>> getChatGptResponseForKorvSchedule(QString writingTime, QString message,
                                                                               QString kind, QStringList urls);
    static int estimateTokenCountAccurate(const QString& text);
    static QString genPrompt(const QString& writingTime, const QString& message, const QString& contexts);

    // The request bodies, in the member order the proxy reads.
    static korv::Json textRequestBody(const QString& prompt);
    static korv::Json imageRequestBody(const QStringList& imageUrls, const QString& prompt);

private:
    QCoro::Task<korv::rest::Result<QString>> _callOpenAIWithImage(QStringList imageUrls, QString prompt);
    QCoro::Task<korv::rest::Result<QString>> _callOpenAIText(QString prompt);
};

enum class DebugArea : int;

// The server's AI proxy, shared by the assistant's clients.
namespace ai_proxy {
// https://<server host>:<proxy port><route>
QUrl url(const QString& route);
// One JSON POST with the app's bearer token, bounded as a whole; the decoded
// answer object of a 200, else the status that ended it. Bodies are never
// logged (they carry the user's text); failures are logged in area as who.
QCoro::Task<korv::rest::Result<korv::Json>> postJson(QUrl url, korv::Json body, korv::Micros bound, DebugArea area,
                                                     QString who);
}  // namespace ai_proxy

namespace parser_pdf {
// The trimmed text of the PDF that an attachment link names (its "code="),
// or the empty text when the server gives none.
QCoro::Task<QString> extractPdfTextFromZelt(QString attachmentLink);
}  // namespace parser_pdf
