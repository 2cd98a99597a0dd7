#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDGroupRoomCallLocalizations() {
    return loadSection(QStringLiteral("phase_d_group_room_call"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
