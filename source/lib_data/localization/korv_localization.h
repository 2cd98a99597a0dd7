#pragma once
// Label lookup: every user-visible text is a snake_case key looked up in the
// current UI language.
#include <QMap>
#include <QString>

namespace korv_localization {

QString getLocalizedLabel(const QString& key);
QString getLocalizedLabelWithParams(const QString& key, const QMap<QString, QString>& params);
QString currentLangCode();

}  // namespace korv_localization
