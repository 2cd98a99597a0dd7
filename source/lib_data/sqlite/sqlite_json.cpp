#include "lib_data/sqlite/sqlite_json.h"

#include "common/korv_json.h"
#include "lib_data/sqlite/sqlite_database.h"

namespace korv::sqlite {

void bindJson(Statement& stmt, int index, const Json& value) {
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        stmt.bind(index, nullptr);
        break;
    case Json::value_t::string: {
        const auto& s = value.get_ref<const std::string&>();
        stmt.bind(index, std::string_view(s));
        break;
    }
    case Json::value_t::boolean:
        stmt.bind(index, value.get<bool>());
        break;
    case Json::value_t::number_integer:
        stmt.bindInt64(index, value.get<std::int64_t>());
        break;
    case Json::value_t::number_unsigned:
        stmt.bindInt64(index, static_cast<std::int64_t>(value.get<std::uint64_t>()));
        break;
    case Json::value_t::number_float:
        stmt.bind(index, value.get<double>());
        break;
    case Json::value_t::binary:
    case Json::value_t::object:
    case Json::value_t::array:
        stmt.bind(index, value.dump());
        break;
    }
}

Json columnJson(const Statement& stmt, int column) {
    switch (stmt.columnType(column)) {
    case ColumnType::Integer:
        return stmt.int64(column);
    case ColumnType::Float:
        return stmt.real(column);
    case ColumnType::Text:
        return std::string(stmt.textView(column));
    case ColumnType::Blob: {
        const QByteArray bytes = stmt.blob(column);
        return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
    }
    case ColumnType::Null:
        break;
    }
    return nullptr;
}

Json readRow(const Statement& stmt) {
    Json row = Json::object();
    const int count = stmt.columnCount();
    auto& members = row.get_ref<Json::object_t&>();
    members.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        const char* name = stmt.columnNameUtf8(i);
        // A join may repeat a name; the later column wins, as with a map.
        auto it = members.find(name);
        if (it != members.end()) {
            it->second = columnJson(stmt, i);
        } else {
            members.emplace_back(name, columnJson(stmt, i));
        }
    }
    return row;
}

}  // namespace korv::sqlite
