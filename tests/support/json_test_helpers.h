#pragma once
// Small readers of JSON values that several tests share.
#include <string>
#include <vector>

#include <QString>
#include <QStringList>

#include "common/korv_json.h"

namespace korvtest {

// The member names of an object in their order; none for anything else.
inline QStringList keysOf(const korv::Json& object) {
    QStringList out;
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it) out << QString::fromStdString(it.key());
    return out;
}
inline std::vector<std::string> keyNames(const korv::Json& object) {
    std::vector<std::string> out;
    if (!object.is_object()) return out;
    for (auto it = object.begin(); it != object.end(); ++it) out.push_back(it.key());
    return out;
}
// The text of a string member; throws when it is absent or not a string.
inline QString textOf(const korv::Json& map, const char* key) {
    return QString::fromStdString(map.at(key).get<std::string>());
}

}  // namespace korvtest
