#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

// Session renewal notices and file-transfer messages.
LabelSection sessionTransferLocalizations() {
    return loadSection(QStringLiteral("session_transfer"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
