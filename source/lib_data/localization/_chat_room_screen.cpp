#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection chatRoomScreenLocalizations() {
    return loadSection(QStringLiteral("chat_room_screen"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("km"), QStringLiteral("uz"), QStringLiteral("mn"), QStringLiteral("ru")});
}

}  // namespace korv_localization
