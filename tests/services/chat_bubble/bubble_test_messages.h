#pragma once
// Messages for the bubble model tests: a plain supported text message of
// another member, and attachment maps as the server sends them.
#include <QString>

#include "common/korv_json.h"
#include "models/chat_message.h"

namespace bubbletest {

inline ChatMessage textMessage(const QString& text, const QString& code = QStringLiteral("501")) {
    ChatMessage m(std::nullopt, text, code, QStringLiteral("u9img"), QStringLiteral("Kim"), QStringLiteral("40"),
                  QStringLiteral("2024-05-01 01:02:03"), QStringLiteral("9"));
    m.msgType = QStringLiteral("instant");
    m.msgVersion = 1;
    return m;
}

inline korv::Json serverFile(const char* kind, const QString& code, const QString& shownName) {
    const std::string route = std::string(kind) == "IMAGE" ? "/getimage?type=chat&code=" : "/getfile?type=attachment&code=";
    return korv::Json{{"content_type", kind},
                      {"file", "https://api.test:22319" + route + code.toStdString()},
                      {"filename", code.toStdString()},
                      {"infomation", {{"filename", shownName.toStdString()}}}};
}

}  // namespace bubbletest
