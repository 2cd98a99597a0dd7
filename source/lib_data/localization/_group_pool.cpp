#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection groupPoolLocalizations() {
    return loadSection(QStringLiteral("group_pool"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
