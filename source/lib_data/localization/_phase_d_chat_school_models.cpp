#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection phaseDChatSchoolModelsLocalizations() {
    return loadSection(QStringLiteral("phase_d_chat_school_models"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi")});
}

}  // namespace korv_localization
