#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection boardLocalizations() {
    return loadSection(QStringLiteral("board"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
