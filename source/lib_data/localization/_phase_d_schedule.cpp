#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDScheduleLocalizations() {
    return loadSection(QStringLiteral("phase_d_schedule"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
