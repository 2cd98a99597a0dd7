#pragma once
#include <QString>

namespace bubbles::media {

// The saved-copy record key of an attachment given by URL: the message code,
// ":url:" and the SHA-256 of the URL's UTF-8 bytes in lower-case hex.
// Uploaded attachments are recorded under the message code alone.
QString externalAttachmentCacheKey(const QString& msgcode, const QString& url);

}  // namespace bubbles::media
