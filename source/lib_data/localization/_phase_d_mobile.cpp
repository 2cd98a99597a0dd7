#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDMobileLocalizations() {
    return loadSection(QStringLiteral("phase_d_mobile"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
