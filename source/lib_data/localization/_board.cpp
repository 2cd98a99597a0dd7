#include "lib_data/localization/localization_sections.h"

namespace korv_localization {

LabelSection boardLocalizations() {
    return loadSection(QStringLiteral("board"),
                       {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"),
                        QStringLiteral("km"), QStringLiteral("uz"), QStringLiteral("mn"), QStringLiteral("ru")});
}

// The board's file downloads and its action notices, in every language of the app.
LabelSection boardFilesLocalizations() {
    return loadSection(QStringLiteral("board_files"),
                       {QStringLiteral("ko"), QStringLiteral("en"), QStringLiteral("ja"), QStringLiteral("vi"),
                        QStringLiteral("km"), QStringLiteral("uz"), QStringLiteral("mn"), QStringLiteral("ru")});
}

}  // namespace korv_localization
