#pragma once
// Lenient and strict readers of server and stored maps shared by the records.
// "Text" readers accept a JSON string only (a missing key or null gives the
// default; any other kind is a RecordParseError); "text form" readers accept
// any value and take its text, as the server's own string conversion would.
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <QString>
#include <QStringList>

#include "common/korv_json.h"

namespace korv {

// A value of the wrong kind in a record's map.
class RecordParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace json {

inline QString qstr(const std::string& s) { return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size())); }
// UTF-8 of a QString; ASCII texts skip the intermediate byte array.
std::string utf8(const QString& s);
inline Json jtext(const QString& s) { return Json(utf8(s)); }

// Appends members to an object without the per-key search of operator[]:
// records write each key once, in their fixed order.
class ObjectWriter {
public:
    ObjectWriter(Json& target, std::size_t expectedKeys) : _object(target.get_ref<Json::object_t&>()) {
        _object.reserve(expectedKeys);
    }
    template <class V>
        requires std::is_constructible_v<Json, V&&>
    void add(const char* key, V&& value) {
        _object.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                             std::forward_as_tuple(std::forward<V>(value)));
    }
    void add(const char* key, const QString& value) { add(key, Json(utf8(value))); }

private:
    Json::object_t& _object;
};

// Writes one object's members straight to JSON text, byte for byte as
// Json::dump() would write the same members, without building the tree.
class TextObjectWriter {
public:
    explicit TextObjectWriter(std::string& out) : _out(out) { _out += '{'; }
    void finish() { _out += '}'; }

    void add(const char* key, const QString& value) {
        writeKey(key);
        writeString(utf8(value));
    }
    void add(const char* key, std::string_view value) {
        writeKey(key);
        writeString(value);
    }
    void add(const char* key, const std::string& value) { add(key, std::string_view(value)); }
    void add(const char* key, const char* value) { add(key, std::string_view(value)); }
    void add(const char* key, bool value) {
        writeKey(key);
        _out += value ? "true" : "false";
    }
    void add(const char* key, int value) { add(key, static_cast<qint64>(value)); }
    void add(const char* key, qint64 value) {
        writeKey(key);
        _out += std::to_string(value);
    }
    void add(const char* key, std::nullptr_t) {
        writeKey(key);
        _out += "null";
    }
    void add(const char* key, const Json& value);

private:
    void writeKey(const char* key);
    void writeString(std::string_view s);
    std::string& _out;
    bool _first = true;
};

// Name of a value's kind for error texts ("string", "number", ...).
const char* kindName(const Json& v);
[[noreturn]] void throwWrongKind(std::string_view key, const char* expected, const Json& v);

// The member or nullptr when absent (or when obj is not an object).
inline const Json* member(const Json& obj, std::string_view key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}
inline bool isNone(const Json* v) { return v == nullptr || v->is_null(); }
// The member's text when it is a string; empty when absent or of another
// kind (peer frames, where a wrong kind is simply no value).
inline QString stringMember(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    return v && v->is_string() ? qstr(v->get_ref<const std::string&>()) : QString();
}

// Text of any value: a string unchanged, numbers in decimal (a real number
// keeps a fraction: 3.0 gives "3.0"), true/false, null as "null", lists and
// maps as compact JSON.
QString textForm(const Json& v);
std::string textFormUtf8(const Json& v);

// Text rule: string → value; absent or null → fallback; else error.
QString text(const Json& obj, std::string_view key, const QString& fallback = QString());
QString text(const Json* v, std::string_view key, const QString& fallback = QString());
inline QString textForm(const Json* v, const QString& fallback) { return isNone(v) ? fallback : textForm(*v); }
inline std::optional<QString> textFormOrNone(const Json* v) {
    return isNone(v) ? std::nullopt : std::optional<QString>(textForm(*v));
}
bool boolean(const Json* v, std::string_view key, bool fallback);
std::optional<QString> textOrNone(const Json& obj, std::string_view key);
// Text-form rule: absent or null → fallback; else the value's text form.
QString textForm(const Json& obj, std::string_view key, const QString& fallback);
std::optional<QString> textFormOrNone(const Json& obj, std::string_view key);

// Strict bool: absent or null → fallback; a bool → it; else error.
bool boolean(const Json& obj, std::string_view key, bool fallback);
// Flag rule of server maps: a number > 0, a text holding an integer > 0, or a
// bool; anything else (absent included) is false.
bool flag(const Json* v);
// True for true, 1 or "1".
bool trueOneOrOneText(const Json* v);

// Integer of a text: optional sign and decimal digits, blanks around
// allowed; none otherwise.
std::optional<qint64> parseInt(std::string_view s);
std::optional<qint64> parseInt(QStringView s);
// The integer of a value's text form ("85" and 85 give 85; "85.5" and 85.0 none).
std::optional<qint64> intOfTextForm(const Json* v);
// Decimal number of a text (as a whole, blanks around allowed).
std::optional<double> parseDouble(std::string_view s);

// A list of texts from a list member: each element's text form. Absent or
// null → empty; a non-list → error.
QStringList textFormList(const Json& obj, std::string_view key);

// The text, or null for none.
inline Json optText(const std::optional<QString>& t) { return t ? Json(t->toStdString()) : Json(nullptr); }

}  // namespace json
}  // namespace korv
