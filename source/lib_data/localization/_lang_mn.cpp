#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection langMnLocalizations() {
    return loadSection(QStringLiteral("lang_mn"), {QStringLiteral("mn")});
}

}  // namespace korv_localization
