#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection schoolLifeLocalizations() {
    return loadSection(QStringLiteral("school_life"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
