#include "platform/package_info.h"

#include <QCoreApplication>

PackageInfo PackageInfo::fromApplication() {
    const QString v = QCoreApplication::applicationVersion();
    const qsizetype plus = v.indexOf(QLatin1Char('+'));
    PackageInfo info;
    info.version = plus < 0 ? v : v.left(plus);
    info.buildNumber = plus < 0 ? QStringLiteral("0") : v.mid(plus + 1);
    if (info.version.isEmpty()) info.version = QStringLiteral("0.0.0");
    return info;
}
