#include "library_statusManager/korv_school_provider.h"

#include "models/json_read.h"

KORV_SCHOOL_PROVIDER* KORV_SCHOOL_PROVIDER::_singleton = nullptr;

KORV_SCHOOL_PROVIDER& KORV_SCHOOL_PROVIDER::instance() {
    if (!_singleton) _singleton = _internal();
    return *_singleton;
}

KORV_SCHOOL_PROVIDER* KORV_SCHOOL_PROVIDER::_internal() { return new KORV_SCHOOL_PROVIDER(); }

namespace school_provider_detail {
// The text of an entry's group code; an absent one reads "null", as a
// missing member prints.
QString groupCodeText(const korv::Json& entry) {
    const korv::Json* code = korv::json::member(entry, "groupcode");
    return code ? korv::json::textForm(*code) : QStringLiteral("null");
}
}  // namespace school_provider_detail

void KORV_SCHOOL_PROVIDER::setMealDataBuffer(korv::Json entry) {
    const QString code = school_provider_detail::groupCodeText(entry);
    for (korv::Json& held : mealDataBuffer) {
        if (school_provider_detail::groupCodeText(held) == code) {
            held = std::move(entry);
            return;
        }
    }
    mealDataBuffer << std::move(entry);
}
