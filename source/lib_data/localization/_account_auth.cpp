#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection accountAuthLocalizations() {
    return loadSection(QStringLiteral("account_auth"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
