#include "models/korv_enums.h"

#include <initializer_list>

namespace {
template <class E>
QString enumText(const char* type, E v, std::initializer_list<const char*> names) {
    const auto i = static_cast<std::size_t>(v);
    const char* name = i < names.size() ? names.begin()[i] : "?";
    return QString::fromLatin1(type) + QLatin1Char('.') + QString::fromLatin1(name);
}
}  // namespace

QString toString(KORVROOMTYPE v) { return enumText("KORVROOMTYPE", v, {"public", "personal", "roomAll", "undefined"}); }
QString toString(UserSortType v) {
    return enumText("UserSortType", v,
                    {"group", "defaultType", "name", "grade", "classroom", "number", "students", "teachersByName",
                     "teachersBySubject"});
}
QString toString(TabKind v) {
    return enumText("TabKind", v, {"public", "personal", "announce", "productionBoard", "schoolLife", "shopping"});
}
QString toString(CustomRendererType v) {
    return enumText("CustomRendererType", v, {"none", "tinyRoom", "dropdownCell"});
}
QString toString(ColumnInputType v) { return enumText("ColumnInputType", v, {"text", "select"}); }
QString toString(ColumnTextAlign v) { return enumText("ColumnTextAlign", v, {"left", "center", "right"}); }
QString toString(RoomRegistrationType v) {
    return enumText("RoomRegistrationType", v, {"createNew", "addOrModify"});
}
QString toString(DownloadType v) { return enumText("DownloadType", v, {"excel", "pdf"}); }
QString toString(ScopeRule v) { return enumText("ScopeRule", v, {"own", "group", "global"}); }
