#pragma once
// JSON on the wire and on disk keeps member order: request bodies, stored rows
// and hashes of JSON text depend on it.
#include <nlohmann/json.hpp>

namespace korv {
using Json = nlohmann::ordered_json;
}
