#include "views/desktop_main/box/models/box_content_item.h"

#include <string>

#include "models/json_read.h"

using korv::Json;
namespace jr = korv::json;

namespace box_content_item_detail {

[[noreturn]] void fail(const char* key, const char* what) {
    throw korv::RecordParseError(std::string("content item: ") + key + " " + what);
}

double requiredNumber(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_number()) fail(key, "is not a number");
    return v->get<double>();
}

int requiredInt(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_number_integer()) fail(key, "is not an integer");
    return v->get<int>();
}

int optionalInt(const Json& map, const char* key, int fallback) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return fallback;
    if (!v->is_number_integer()) fail(key, "is not an integer");
    return v->get<int>();
}

bool requiredBool(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v || !v->is_boolean()) fail(key, "is not a boolean");
    return v->get<bool>();
}

bool trueOrOne(const Json* v) { return v && ((v->is_boolean() && v->get<bool>()) || (v->is_number() && *v == Json(1))); }

QString optionalText(const Json& map, const char* key, const QString& fallback) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return fallback;
    if (!v->is_string()) fail(key, "is not a text");
    return jr::qstr(v->get_ref<const std::string&>());
}

// Text form; absent, null or empty gives the fallback.
QString textFormOr(const Json& map, const char* key, const QString& fallback) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return fallback;
    const QString t = jr::textForm(*v);
    return t.isEmpty() ? fallback : t;
}

Json objectList(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (!v) return Json::array();
    if (!v->is_array()) fail(key, "is not a list");
    for (const Json& e : *v) {
        if (!e.is_object()) fail(key, "holds a non-object");
    }
    return *v;
}

Json codeList(const Json& map, const char* key) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return Json::array();
    if (!v->is_array()) fail(key, "is not a list");
    return *v;
}

}  // namespace box_content_item_detail

namespace ColorUtils {

QString colorToHex(QRgb color) {
    const QString full = QStringLiteral("%1").arg(static_cast<quint32>(color), 8, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("#") + full.mid(2);
}

std::optional<QRgb> colorFromString(const QString& text) {
    QString t = text;
    if (t.size() == 6 || t.size() == 7) t.prepend(QStringLiteral("ff"));
    const int hash = static_cast<int>(t.indexOf(QLatin1Char('#')));
    if (hash >= 0) t.remove(hash, 1);
    if (t.isEmpty() || t.size() > 8) return std::nullopt;
    bool ok = false;
    const uint value = t.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    return static_cast<QRgb>(value);
}

}  // namespace ColorUtils

QString normalizeAlign(const Json* value) {
    if (!value || !value->is_string()) return QStringLiteral("CENTER");
    const QString a = jr::qstr(value->get_ref<const std::string&>());
    static const QStringList kept{QStringLiteral("CENTER"),        QStringLiteral("CENTER_LEFT"),
                                  QStringLiteral("CENTER_RIGHT"),  QStringLiteral("TOP_CENTER"),
                                  QStringLiteral("TOP_LEFT"),      QStringLiteral("TOP_RIGHT"),
                                  QStringLiteral("BOTTOM_CENTER"), QStringLiteral("BOTTOM_LEFT"),
                                  QStringLiteral("BOTTOM_RIGHT")};
    if (kept.contains(a)) return a;
    if (a == QLatin1String("LEFT")) return QStringLiteral("CENTER_LEFT");
    if (a == QLatin1String("RIGHT")) return QStringLiteral("CENTER_RIGHT");
    if (a == QLatin1String("TOP")) return QStringLiteral("TOP_CENTER");
    if (a == QLatin1String("BOTTOM")) return QStringLiteral("BOTTOM_CENTER");
    return QStringLiteral("CENTER");
}

MovableBoxData MovableBoxData::fromJson(const Json& map) {
    using namespace box_content_item_detail;
    if (!map.is_object()) throw korv::RecordParseError("content item is not a map");
    MovableBoxData d;
    d.pageindex = requiredInt(map, "pageindex");
    d.index = requiredInt(map, "index");
    d.parentindex = optionalInt(map, "parentindex", -1);
    if (const Json* c = jr::member(map, "color"); !jr::isNone(c)) {
        if (!c->is_string()) fail("color", "is not a colour text");
        const auto rgb = ColorUtils::colorFromString(jr::qstr(c->get_ref<const std::string&>()));
        if (!rgb) fail("color", "is not a colour text");
        d.color = *rgb;
    }
    d.px = requiredNumber(map, "px");
    d.py = requiredNumber(map, "py");
    d.width = requiredNumber(map, "width");
    d.height = requiredNumber(map, "height");
    if (const Json* f = jr::member(map, "fontscale"); !jr::isNone(f)) {
        if (!f->is_number()) fail("fontscale", "is not a number");
        d.fontscale = f->get<double>();
    }
    d.visible = trueOrOne(jr::member(map, "visible"));
    d.focus = requiredBool(map, "focus");
    d.isselected = requiredBool(map, "isselected");
    d.name = optionalText(map, "name", QString());
    if (const Json* fd = jr::member(map, "formdescription"); fd && fd->is_string()) {
        d.formdescription = jr::qstr(fd->get_ref<const std::string&>());
    }
    d.dateisrange = trueOrOne(jr::member(map, "dateisrange"));
    if (const Json* end = jr::member(map, "daterangeend"); end && end->is_string()) {
        d.daterangeend = jr::qstr(end->get_ref<const std::string&>());
    }
    d.type = optionalText(map, "type", QStringLiteral("text"));
    d.bnecessity = requiredBool(map, "bnecessity");
    d.isalterflag = requiredBool(map, "isalterflag");
    if (const Json* a = jr::member(map, "acceptsinput"); !jr::isNone(a)) d.acceptsinput = trueOrOne(a);
    d.imagefit = textFormOr(map, "imagefit", QStringLiteral("cover"));
    d.sketchenabled = trueOrOne(jr::member(map, "sketchenabled"));
    d.sketchbg = textFormOr(map, "sketchbg", QStringLiteral("image"));
    d.sketchbgcolor = textFormOr(map, "sketchbgcolor", QStringLiteral("#FFFFFFFF"));
    if (const Json* s = jr::member(map, "checkboxscale"); !jr::isNone(s)) {
        if (!s->is_number()) fail("checkboxscale", "is not a number");
        d.checkboxscale = s->get<double>();
    }
    d.limitcount = optionalInt(map, "limitcount", -1);
    d.targetgroupid = requiredInt(map, "targetgroupid");
    d.targetuserid = textFormOr(map, "targetuserid", QString());
    d.targetusercodes = codeList(map, "targetusercodes");
    d.forwardsusercodes = codeList(map, "forwardsusercodes");
    if (const Json* v = jr::member(map, "value"); !jr::isNone(v)) d.value = *v;
    d.listitems = objectList(map, "listitems");
    d.radioitems = objectList(map, "radioitems");
    d.formatitems = objectList(map, "formatitems");
    d.formatcode = optionalText(map, "formatcode", QString());
    d.align = normalizeAlign(jr::member(map, "align"));
    d.storedItem = true;
    return d;
}

Json MovableBoxData::toJson() const {
    Json out = Json::object();
    jr::ObjectWriter w(out, 40);
    w.add("px", px);
    w.add("py", py);
    w.add("width", width);
    w.add("height", height);
    w.add("fontscale", fontscale);
    w.add("pageindex", pageindex);
    w.add("index", index);
    w.add("parentindex", parentindex);
    w.add("color", ColorUtils::colorToHex(color));
    w.add("visible", visible);
    w.add("focus", focus);
    w.add("isselected", false);
    w.add("type", type);
    w.add("name", name);
    if (!formdescription.isEmpty()) w.add("formdescription", formdescription);
    if (dateisrange) w.add("dateisrange", true);
    if (daterangeend) w.add("daterangeend", *daterangeend);
    w.add("value", value ? *value : Json());
    w.add("bnecessity", bnecessity);
    w.add("isalterflag", isalterflag);
    w.add("acceptsinput", acceptsinput);
    w.add("imagefit", imagefit);
    w.add("sketchenabled", sketchenabled);
    w.add("sketchbg", sketchbg);
    w.add("sketchbgcolor", sketchbgcolor);
    w.add("checkboxscale", checkboxscale);
    w.add("limitcount", limitcount);
    w.add("targetgroupid", targetgroupid);
    w.add("targetuserid", targetuserid);
    w.add("targetusercodes", targetusercodes);
    w.add("forwardsusercodes", forwardsusercodes);
    w.add("listitems", listitems);
    w.add("radioitems", radioitems);
    w.add("formatitems", formatitems);
    w.add("formatcode", formatcode);
    w.add("align", align);
    return out;
}

MovableBoxData MovableBoxData::copyWith(const Changes& c) const {
    MovableBoxData d = *this;
    d.selectionStartPosition.reset();
    d.selectionStartSize.reset();
    if (c.acceptsInput) d.acceptsinput = *c.acceptsInput;
    if (c.align) d.align = *c.align;
    if (c.bNecessity) d.bnecessity = *c.bNecessity;
    if (c.checkboxScale) d.checkboxscale = *c.checkboxScale;
    if (c.color) d.color = *c.color;
    if (c.dateRangeEnd) {
        if (c.dateRangeEnd->isEmpty()) {
            d.daterangeend.reset();
        } else {
            d.daterangeend = c.dateRangeEnd;
        }
    }
    if (c.focus) d.focus = *c.focus;
    if (c.fontScale) d.fontscale = *c.fontScale;
    if (c.formDescription) d.formdescription = *c.formDescription;
    if (c.formatCode) d.formatcode = *c.formatCode;
    if (c.formatItems) d.formatitems = *c.formatItems;
    if (c.forwardsUserCodes) d.forwardsusercodes = *c.forwardsUserCodes;
    if (c.height) d.height = *c.height;
    if (c.imageFit) d.imagefit = *c.imageFit;
    if (c.isAlterFlag) d.isalterflag = *c.isAlterFlag;
    if (c.limitCount) d.limitcount = *c.limitCount;
    if (c.listItems) d.listitems = *c.listItems;
    if (c.name) d.name = *c.name;
    if (c.parentIndex) d.parentindex = *c.parentIndex;
    if (c.radioItems) d.radioitems = *c.radioItems;
    if (c.sketchEnabled) d.sketchenabled = *c.sketchEnabled;
    if (c.targetUserCodes) d.targetusercodes = *c.targetUserCodes;
    if (c.type) d.type = *c.type;
    if (c.value) {
        if (c.value->is_null() || jr::textForm(*c.value).isEmpty()) {
            d.value.reset();
        } else {
            d.value = c.value;
        }
    }
    if (c.width) d.width = *c.width;
    return d;
}
