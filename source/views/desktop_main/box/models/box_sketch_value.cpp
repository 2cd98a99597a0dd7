#include "views/desktop_main/box/models/box_sketch_value.h"

#include <cmath>

#include "models/json_read.h"

using korv::Json;
namespace jr = korv::json;

namespace box_sketch_value_detail {

std::optional<Json> objectsOf(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_array()) return std::nullopt;
    Json out = Json::array();
    for (const Json& e : *v) {
        if (e.is_object()) out.push_back(e);
    }
    if (out.empty()) return std::nullopt;
    return out;
}

bool referenceSet(const std::optional<Json>& list) {
    if (!list || list->empty()) return false;
    const Json& first = list->front();
    for (const char* key : {"local", "hash"}) {
        const Json* v = jr::member(first, key);
        if (v && v->is_string() && !v->get_ref<const std::string&>().empty()) return true;
    }
    return false;
}

}  // namespace box_sketch_value_detail

std::optional<SketchValue> SketchValue::tryParse(const Json& value) {
    using namespace box_sketch_value_detail;
    Json map;
    if (value.is_object()) {
        map = value;
    } else if (value.is_string()) {
        const QString text = jr::qstr(value.get_ref<const std::string&>()).trimmed();
        if (text.isEmpty() || !text.startsWith(QLatin1Char('{'))) return std::nullopt;
        map = Json::parse(text.toStdString(), nullptr, false);
        if (!map.is_object()) return std::nullopt;
    } else {
        return std::nullopt;
    }
    const Json* mark = jr::member(map, "sketch");
    const bool marked = mark && ((mark->is_boolean() && mark->get<bool>()) || (mark->is_number() && *mark == Json(1)));
    if (!marked && !jr::member(map, "paint") && !jr::member(map, "flat")) return std::nullopt;
    SketchValue s;
    s.image = objectsOf(map, "image");
    s.paint = objectsOf(map, "paint");
    s.flat = objectsOf(map, "flat");
    if (const Json* c = jr::member(map, "bgcolor"); c && c->is_number()) {
        s.bgcolor = c->is_number_float() ? static_cast<qint64>(std::trunc(c->get<double>())) : c->get<qint64>();
    }
    return s;
}

Json SketchValue::toJson() const {
    Json out = Json::object();
    out["sketch"] = 1;
    if (image) out["image"] = *image;
    if (paint) out["paint"] = *paint;
    if (flat) out["flat"] = *flat;
    if (bgcolor) out["bgcolor"] = *bgcolor;
    return out;
}

QString SketchValue::encode() const { return jr::qstr(toJson().dump()); }

bool SketchValue::hasImage() const { return box_sketch_value_detail::referenceSet(image); }
bool SketchValue::hasFlat() const { return box_sketch_value_detail::referenceSet(flat); }
