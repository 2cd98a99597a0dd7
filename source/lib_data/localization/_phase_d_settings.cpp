#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDSettingsLocalizations() {
    return loadSection(QStringLiteral("phase_d_settings"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
