#pragma once
// Reading one whole JSON document from text that came over the network.
#include <optional>
#include <string_view>

#include "common/korv_json.h"

namespace korv {

// Throws Json::parse_error. The reader underneath takes a NUL byte for the
// end of its input and would read the text before one as the whole document;
// a raw NUL is never valid JSON, so a text that holds one fails here.
inline Json parseDocument(std::string_view text) {
    if (const auto at = text.find('\0'); at != std::string_view::npos) {
        throw Json::parse_error::create(101, at + 1, "syntax error while parsing value - invalid literal; last read: a raw NUL byte",
                                        nullptr);
    }
    return Json::parse(text);
}

// The same without exceptions: none for anything but one whole document.
inline std::optional<Json> tryParseDocument(std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
}

}  // namespace korv
