#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection roomVerifyLocalizations() {
    return loadSection(QStringLiteral("room_verify"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"), QStringLiteral("km"), QStringLiteral("uz"), QStringLiteral("mn")});
}

}  // namespace korv_localization
