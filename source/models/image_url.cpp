#include "models/image_url.h"

#include "platform/app_settings.h"

namespace korv {

QString apiOrigin() {
    const auto& settings = AppSettings::instance();
    return QStringLiteral("https://") + settings.text(AppSettings::kServerHost) + QLatin1Char(':') +
           QString::number(settings.integer(AppSettings::kRestPort));
}

bool isBuiltInImageRef(const QString& value) {
    return value.startsWith(QLatin1String("ico:")) || value.startsWith(QLatin1String("tpl:"));
}

QString imageUrl(const QString& kind, const QString& code) {
    if (isBuiltInImageRef(code)) return code;
    return apiOrigin() + QStringLiteral("/getimage?type=") + kind + QStringLiteral("&code=") + code;
}

QString textAfterLast(const QString& text, const QString& marker) {
    const qsizetype at = text.lastIndexOf(marker);
    return at < 0 ? text : text.mid(at + marker.size());
}

}  // namespace korv
