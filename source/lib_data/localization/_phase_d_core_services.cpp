#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDCoreServicesLocalizations() {
    return loadSection(QStringLiteral("phase_d_core_services"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
