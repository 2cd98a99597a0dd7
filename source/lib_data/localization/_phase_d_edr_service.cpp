#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDEdrServiceLocalizations() {
    return loadSection(QStringLiteral("phase_d_edr_service"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("km"), QStringLiteral("uz"), QStringLiteral("mn"), QStringLiteral("ru")});
}

}  // namespace korv_localization
