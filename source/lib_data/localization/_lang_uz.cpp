#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection langUzLocalizations() {
    return loadSection(QStringLiteral("lang_uz"), {QStringLiteral("uz")});
}

}  // namespace korv_localization
