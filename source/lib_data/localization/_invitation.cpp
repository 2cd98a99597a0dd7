#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection invitationLocalizations() {
    return loadSection(QStringLiteral("invitation"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
