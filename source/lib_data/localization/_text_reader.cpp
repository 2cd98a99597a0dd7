#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection textReaderLocalizations() {
    return loadSection(QStringLiteral("text_reader"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de")});
}

// The other chat views (reply thread, batch picture save, chat-list row slider).
LabelSection chatViewsLocalizations() {
    return loadSection(QStringLiteral("chat_views"), {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("zh"), QStringLiteral("vi"), QStringLiteral("es"), QStringLiteral("fr"), QStringLiteral("de")});
}

}  // namespace korv_localization
