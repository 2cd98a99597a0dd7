#pragma once
// The answer of an item drawn on: references to the picture drawn on, to the
// stroke data and to the flattened picture, and the background colour.
#include <optional>

#include <QString>

#include "common/korv_json.h"

class SketchValue {
public:
    std::optional<korv::Json> image;  // lists of reference objects ("local", "hash" or "pending")
    std::optional<korv::Json> paint;
    std::optional<korv::Json> flat;
    std::optional<qint64> bgcolor;  // ARGB

    // None for a value that is not a sketch value (an older plain image list included).
    static std::optional<SketchValue> tryParse(const korv::Json& value);
    korv::Json toJson() const;
    QString encode() const;

    // A reference counts only once it names a local file or a server hash.
    bool hasImage() const;
    bool hasFlat() const;
};
