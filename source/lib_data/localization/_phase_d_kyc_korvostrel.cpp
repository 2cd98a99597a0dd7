#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDKycKorvostrelLocalizations() {
    return loadSection(QStringLiteral("phase_d_kyc_korvostrel"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
