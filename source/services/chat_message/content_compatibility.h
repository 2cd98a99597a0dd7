#pragma once
// Payload versions of chat messages.
#include <QtGlobal>

#include "common/korv_json.h"

namespace ContentCompatibility {
// From "msg_version" and "msgversion": each is 0 when absent or null, itself
// when an integer (a negative one as -1), its number when a text of digits,
// else -1. One key present: its value; both: their common value, or -1 when
// they differ; neither: 0.
qint64 parseChatPayloadVersion(const korv::Json& message);
// The same from the two members (null pointers for absent ones).
qint64 parseChatPayloadVersion(const korv::Json* msgVersion, const korv::Json* msgversion);
}  // namespace ContentCompatibility
