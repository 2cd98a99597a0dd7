#pragma once
// Forward declaration of korv::Json for headers that only pass it around.
#include <nlohmann/json_fwd.hpp>

namespace korv {
using Json = nlohmann::ordered_json;
}
