#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection adminLocalizations() {
    return loadSection(QStringLiteral("admin"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
