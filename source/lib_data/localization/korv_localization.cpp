#include "lib_data/localization/korv_localization.h"

namespace korv_localization {

QString getLocalizedLabel(const QString& key) { return key; }

QString getLocalizedLabelWithParams(const QString& key, const QMap<QString, QString>& params) {
    QString text = getLocalizedLabel(key);
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        text.replace(QLatin1Char('{') + it.key() + QLatin1Char('}'), it.value());
    }
    return text;
}

QString currentLangCode() { return QStringLiteral("ko"); }

}  // namespace korv_localization
