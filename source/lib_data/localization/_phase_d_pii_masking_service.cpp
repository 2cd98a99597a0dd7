#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDPiiMaskingServiceLocalizations() {
    return loadSection(QStringLiteral("phase_d_pii_masking_service"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
