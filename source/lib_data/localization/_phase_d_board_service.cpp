#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDBoardServiceLocalizations() {
    return loadSection(QStringLiteral("phase_d_board_service"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
