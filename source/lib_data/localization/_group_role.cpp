#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection groupRoleLocalizations() {
    return loadSection(QStringLiteral("group_role"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
