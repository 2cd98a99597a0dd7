#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

// Titles the device composes for rooms that have no stored name.
LabelSection roomTitlesLocalizations() {
    return loadSection(QStringLiteral("room_titles"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
