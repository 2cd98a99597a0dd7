#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection kycPolicyLocalizations() {
    return loadSection(QStringLiteral("kyc_policy"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
