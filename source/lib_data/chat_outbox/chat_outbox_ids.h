#pragma once
// Client message ids of the chat outbox: the key under which the server
// stores one send once, however often it arrives.
#include <optional>

#include <QString>

// 1 to 64 characters from letters, digits, ".", "_" and "-".
bool isValidClientMsgId(const std::optional<QString>& id);
