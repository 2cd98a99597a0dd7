#pragma once
// Image addresses of groups, users and rooms on the API server.
#include <QString>

namespace korv {

// "https://" + API host + ":" + REST port.
QString apiOrigin();
// A built-in icon ("ico:") or template image ("tpl:") reference.
bool isBuiltInImageRef(const QString& value);
// origin + "/getimage?type=" + kind + "&code=" + code; references unchanged.
QString imageUrl(const QString& kind, const QString& code);
// The text after the last occurrence of marker; the whole text without one.
QString textAfterLast(const QString& text, const QString& marker);

}  // namespace korv
