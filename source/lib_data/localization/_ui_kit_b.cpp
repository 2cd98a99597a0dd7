#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

// Texts of the box cards, pickers, banner, notice card and profile form.
LabelSection uiKitBLocalizations() {
    return loadSection(QStringLiteral("ui_kit_b"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
