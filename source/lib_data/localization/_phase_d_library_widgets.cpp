#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDLibraryWidgetsLocalizations() {
    return loadSection(QStringLiteral("phase_d_library_widgets"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
