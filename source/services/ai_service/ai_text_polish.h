#pragma once
// The text polish of the chat composer: the language model behind the
// server's assistant proxy fixes typos and grammar of an already masked text.
// A failed call answers no text and an empty comment, never a failure
// message passed off as the polished text. Prompts and answers stay out of
// the log.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

struct PolishAnswer {
    QString comment;
    // None when the model found nothing to fix, refused, or the call failed.
    std::optional<QString> polishedText;
};

namespace ai_text_polish {
inline const QString kRoute = QStringLiteral("/api/ai-proxy/assistant/v1/chat/completions");
// The request body, in the member order the proxy reads.
korv::Json requestBody(const QString& text);
// Reads the model's reply content (a JSON object text).
PolishAnswer readReply(const QString& content);
QCoro::Task<PolishAnswer> polishText(QString text);
}  // namespace ai_text_polish
