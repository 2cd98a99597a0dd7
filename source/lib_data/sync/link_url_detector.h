#pragma once
// Link detection in message texts: which links get a preview, and which links
// point straight at a file (those are shown as attachments, not previewed).
// Pure and synchronous.
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

class QUrl;

// Links a message's preview fetch may take.
struct LinkPreviewSelection {
    QStringList urls;    // at most 2, in text order
    int totalCount = 0;  // candidates found before the cut
    bool tooLong = false;
    bool lowLine = false;

    bool capped() const { return urls.size() < totalCount; }
};

enum class ChatUrlAttachmentKind { image, document, archive, executable };

// A link that names a file on some web server.
struct ChatUrlAttachment {
    QString file;      // the link, trimmed, scheme in lower case
    QString filename;  // last path segment, decoded
    ChatUrlAttachmentKind kind = ChatUrlAttachmentKind::document;

    static std::optional<ChatUrlAttachment> parse(const QString& link);
    // The distinct file links of a text, in order of first appearance, at
    // most 16.
    static QList<ChatUrlAttachment> scan(const QString& text);
    // Hosts that are not on the public web: no dot, address literals,
    // numeric hosts, and the private suffixes (.local, .lan, ...).
    static bool isLocalAddress(const QString& link);
    // Source-code hosting pages that show a file rather than serve it.
    static bool _isWebFilePage(const QUrl& url);
    static QString _trimPunctuation(const QString& link);
};

namespace link_url_detector {

inline constexpr int kLinkPreviewTextLimit = 2000;  // UTF-16 units
inline constexpr int kLinkPreviewCap = 2;

LinkPreviewSelection selectLinkPreviewTargets(const QString& text, bool lineIsLow);
QStringList detectLinkPreviewUrls(const QString& text);
QString trimLinkTokenPunctuation(const QString& token);
bool isLinkPreviewCandidate(const QString& token);
bool _isPlausibleHost(const QString& host);

}  // namespace link_url_detector
