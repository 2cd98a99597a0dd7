#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDDesktopLocalizations() {
    return loadSection(QStringLiteral("phase_d_desktop"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("km")});
}

}  // namespace korv_localization
