#pragma once
// The chat message that announces a box in the rooms it is sent to. Only the
// request fields the box client sends are here so far.
#include <QString>

#include "lib_data/http_helpers/rest_request.h"

struct BoxChatContent {
    QString message;

    // "chatmessage" (the text) and "chatmsgversion" ("0").
    korv::rest::FormFields toRequestFields() const {
        return {{QStringLiteral("chatmessage"), message}, {QStringLiteral("chatmsgversion"), QStringLiteral("0")}};
    }
};
