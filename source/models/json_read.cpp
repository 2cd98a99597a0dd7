#include "models/json_read.h"

#include <charconv>
#include <cmath>

namespace korv::json {

const char* kindName(const Json& v) {
    switch (v.type()) {
    case Json::value_t::null: return "null";
    case Json::value_t::object: return "map";
    case Json::value_t::array: return "list";
    case Json::value_t::string: return "text";
    case Json::value_t::boolean: return "bool";
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned: return "int";
    case Json::value_t::number_float: return "double";
    default: return "value";
    }
}

void throwWrongKind(std::string_view key, const char* expected, const Json& v) {
    throw RecordParseError(std::string("\"") + std::string(key) + "\": expected " + expected + ", got " +
                           kindName(v));
}

namespace {
std::string doubleText(double d) {
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "Infinity" : "-Infinity";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, d);
    std::string s(buf, res.ptr);
    if (s.find_first_of(".eEn") == std::string::npos) s += ".0";
    return s;
}
}  // namespace

std::string textFormUtf8(const Json& v) {
    switch (v.type()) {
    case Json::value_t::string: return v.get_ref<const std::string&>();
    case Json::value_t::null: return "null";
    case Json::value_t::boolean: return v.get<bool>() ? "true" : "false";
    case Json::value_t::number_integer: return std::to_string(v.get<std::int64_t>());
    case Json::value_t::number_unsigned: return std::to_string(v.get<std::uint64_t>());
    case Json::value_t::number_float: return doubleText(v.get<double>());
    default: return v.dump();
    }
}

QString textForm(const Json& v) {
    if (v.is_string()) return qstr(v.get_ref<const std::string&>());
    return QString::fromStdString(textFormUtf8(v));
}

std::string utf8(const QString& s) {
    const qsizetype n = s.size();
    const char16_t* p = reinterpret_cast<const char16_t*>(s.utf16());
    std::string out(static_cast<std::size_t>(n), '\0');
    for (qsizetype i = 0; i < n; ++i) {
        if (p[i] >= 0x80) {
            const QByteArray b = s.toUtf8();
            return std::string(b.constData(), static_cast<std::size_t>(b.size()));
        }
        out[static_cast<std::size_t>(i)] = static_cast<char>(p[i]);
    }
    return out;
}

void TextObjectWriter::writeKey(const char* key) {
    if (!_first) _out += ',';
    _first = false;
    writeString(key);
    _out += ':';
}

void TextObjectWriter::writeString(std::string_view s) {
    static const char* const kHex = "0123456789abcdef";
    _out += '"';
    std::size_t run = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        _out.append(s.data() + run, i - run);
        run = i + 1;
        switch (c) {
        case '"': _out += "\\\""; break;
        case '\\': _out += "\\\\"; break;
        case '\b': _out += "\\b"; break;
        case '\f': _out += "\\f"; break;
        case '\n': _out += "\\n"; break;
        case '\r': _out += "\\r"; break;
        case '\t': _out += "\\t"; break;
        default:
            _out += "\\u00";
            _out += kHex[c >> 4];
            _out += kHex[c & 0xf];
        }
    }
    _out.append(s.data() + run, s.size() - run);
    _out += '"';
}

void TextObjectWriter::add(const char* key, const Json& value) {
    writeKey(key);
    if (value.is_string()) {
        writeString(value.get_ref<const std::string&>());
        return;
    }
    nlohmann::detail::serializer<Json> serializer(nlohmann::detail::output_adapter<char>(_out), ' ');
    serializer.dump(value, false, false, 0);
}

QString text(const Json& obj, std::string_view key, const QString& fallback) {
    return text(member(obj, key), key, fallback);
}

QString text(const Json* v, std::string_view key, const QString& fallback) {
    if (isNone(v)) return fallback;
    if (!v->is_string()) throwWrongKind(key, "text", *v);
    return qstr(v->get_ref<const std::string&>());
}

std::optional<QString> textOrNone(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (isNone(v)) return std::nullopt;
    if (!v->is_string()) throwWrongKind(key, "text", *v);
    return qstr(v->get_ref<const std::string&>());
}

QString textForm(const Json& obj, std::string_view key, const QString& fallback) {
    const Json* v = member(obj, key);
    return isNone(v) ? fallback : textForm(*v);
}

std::optional<QString> textFormOrNone(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    if (isNone(v)) return std::nullopt;
    return textForm(*v);
}

bool boolean(const Json& obj, std::string_view key, bool fallback) { return boolean(member(obj, key), key, fallback); }

bool boolean(const Json* v, std::string_view key, bool fallback) {
    if (isNone(v)) return fallback;
    if (!v->is_boolean()) throwWrongKind(key, "bool", *v);
    return v->get<bool>();
}

bool flag(const Json* v) {
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number()) return v->get<double>() > 0;
    if (v->is_string()) {
        const auto n = parseInt(std::string_view(v->get_ref<const std::string&>()));
        return n && *n > 0;
    }
    return false;
}

bool trueOneOrOneText(const Json* v) {
    if (!v) return false;
    if (v->is_boolean()) return v->get<bool>();
    if (v->is_number_integer()) return v->get<std::int64_t>() == 1;
    if (v->is_number_float()) return v->get<double>() == 1.0;
    if (v->is_string()) return v->get_ref<const std::string&>() == "1";
    return false;
}

namespace {
std::string_view trimAscii(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}
}  // namespace

std::optional<qint64> parseInt(std::string_view s) {
    s = trimAscii(s);
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && s.front() == '-') return std::nullopt;
    }
    if (s.empty()) return std::nullopt;
    qint64 out = 0;
    auto res = std::from_chars(s.data(), s.data() + s.size(), out);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return out;
}

std::optional<qint64> parseInt(QStringView s) {
    char buf[48];
    if (s.size() >= static_cast<qsizetype>(sizeof buf)) {
        const QByteArray b = s.toUtf8();
        return parseInt(std::string_view(b.constData(), static_cast<std::size_t>(b.size())));
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c > 0x7f) return std::nullopt;
        buf[i] = static_cast<char>(c);
    }
    return parseInt(std::string_view(buf, static_cast<std::size_t>(s.size())));
}

std::optional<qint64> intOfTextForm(const Json* v) {
    if (isNone(v)) return std::nullopt;
    if (v->is_number_integer()) return v->get<std::int64_t>();
    if (v->is_string()) return parseInt(std::string_view(v->get_ref<const std::string&>()));
    return parseInt(std::string_view(textFormUtf8(*v)));
}

std::optional<double> parseDouble(std::string_view s) {
    s = trimAscii(s);
    if (s.empty()) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);
    double d = 0;
    // from_chars ignores the process locale, unlike strtod.
    auto res = std::from_chars(s.data(), s.data() + s.size(), d);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return d;
}

QStringList textFormList(const Json& obj, std::string_view key) {
    const Json* v = member(obj, key);
    QStringList out;
    if (isNone(v)) return out;
    if (!v->is_array()) throwWrongKind(key, "list", *v);
    out.reserve(static_cast<qsizetype>(v->size()));
    for (const Json& e : *v) out << textForm(e);
    return out;
}

}  // namespace korv::json
