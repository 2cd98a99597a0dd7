#pragma once
// What a box window asks the main window's chat tab for when it starts: the
// user's groups and, for its group, the members, boxes and received answers.
#include <optional>

#include <QString>

#include "common/korv_json.h"

struct WindowCaller;

// The answer to a window call reaching the chat tab: the start-up data as one
// JSON text for "getInitData" from a proven window of this launch; none for
// any other method, an unproven caller or data that cannot be encoded.
std::optional<QString> chatListSubWindowData(const WindowCaller& caller, const QString& method, const korv::Json& args);
