#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseCLocalizations() {
    return loadSection(QStringLiteral("phase_c"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
