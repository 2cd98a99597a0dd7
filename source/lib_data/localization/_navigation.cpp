#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection navigationLocalizations() {
    return loadSection(QStringLiteral("navigation"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
