#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection textReaderLocalizations() {
    return loadSection(QStringLiteral("text_reader"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de")});
}

}  // namespace korv_localization
