#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection langKmLocalizations() {
    return loadSection(QStringLiteral("lang_km"), {QStringLiteral("km")});
}

}  // namespace korv_localization
