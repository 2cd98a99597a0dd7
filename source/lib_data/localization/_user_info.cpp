#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection userInfoLocalizations() {
    return loadSection(QStringLiteral("user_info"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
