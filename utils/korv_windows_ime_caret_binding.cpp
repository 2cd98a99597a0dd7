#include "utils/korv_windows_ime_caret_binding.h"

#include <cmath>

#include <QString>

namespace korv {

long long KorvWindowsImeCaret::intOf(const Json& state, const char* key) {
    if (!state.is_object() || !state.contains(key)) return -1;
    const Json& v = state[key];
    if (v.is_number_integer()) return v.get<long long>();
    if (v.is_number()) return static_cast<long long>(std::trunc(v.get<double>()));
    return -1;
}

std::optional<Json> KorvWindowsImeCaret::correctEditingState(const Json& state) {
    if (!state.is_object()) return std::nullopt;
    const long long cb = intOf(state, "composingBase");
    const long long ce = intOf(state, "composingExtent");
    if (cb < 0 || ce <= cb || ce - cb != 1) return std::nullopt;
    const long long sb = intOf(state, "selectionBase");
    const long long se = intOf(state, "selectionExtent");
    if (sb != se || sb != cb) return std::nullopt;
    if (state.contains("text") && state["text"].is_string()) {
        const qsizetype length = QString::fromStdString(state["text"].get<std::string>()).size();
        if (length < ce) return std::nullopt;
    }
    Json corrected = state;
    corrected["selectionBase"] = ce;
    corrected["selectionExtent"] = ce;
    return corrected;
}

}  // namespace korv
