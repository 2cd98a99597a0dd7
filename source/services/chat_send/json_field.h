#pragma once
// A member of a server or attachment map as text ("" when absent or null).
#include <QString>

#include "models/json_read.h"

inline QString jsonField(const korv::Json& map, const char* key) {
    return map.is_object() ? korv::json::textForm(map, key, QString()) : QString();
}
