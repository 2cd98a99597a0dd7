#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection mediaViewerLocalizations() {
    return loadSection(QStringLiteral("media_viewer"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("mn"), QStringLiteral("uz"), QStringLiteral("ru"), QStringLiteral("km")});
}

}  // namespace korv_localization
