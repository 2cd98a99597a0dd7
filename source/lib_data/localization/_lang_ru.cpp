#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection langRuLocalizations() {
    return loadSection(QStringLiteral("lang_ru"), {QStringLiteral("ru")});
}

}  // namespace korv_localization
