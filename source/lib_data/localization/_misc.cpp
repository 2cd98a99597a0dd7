#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection miscLocalizations() {
    return loadSection(QStringLiteral("misc"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
