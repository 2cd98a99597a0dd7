#pragma once
// Opening links from bubbles. Only web links (http or https with a host)
// are ever opened or handed on; anything else does nothing.
#include <functional>
#include <optional>

#include <QString>
#include <QUrl>

namespace bubbles {

struct BubbleContext;

// The link as a web address, or none. addScheme: a text without a scheme
// ("www.school.kr/a") is read as "https://" followed by it.
std::optional<QUrl> bubbleWebLink(const QString& text, bool addScheme);

// Opens the link: through the handler's onLinkTap when there is one, else in
// an external application. Nothing happens for a link that is not a web link.
void openBubbleLink(const BubbleContext& ctx, const QString& url, bool addScheme);

// The external opener (tests put a recorder in); returns the previous one.
using BubbleUrlOpener = std::function<void(const QUrl&)>;
BubbleUrlOpener setBubbleUrlOpener(BubbleUrlOpener opener);

// The URL without one leading "http://" or "https://" (lower case only) and
// then one leading "www.".
QString bubbleShortenUrl(const QString& url);

}  // namespace bubbles
