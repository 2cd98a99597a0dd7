#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDD15Localizations() {
    return loadSection(QStringLiteral("phase_d_d15"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
