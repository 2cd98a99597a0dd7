#include "library_widgets/bubbles/media/attachment_cache_key.h"

#include <QCryptographicHash>

namespace bubbles::media {

QString externalAttachmentCacheKey(const QString& msgcode, const QString& url) {
    const QByteArray digest = QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex();
    return msgcode + QStringLiteral(":url:") + QString::fromLatin1(digest);
}

}  // namespace bubbles::media
