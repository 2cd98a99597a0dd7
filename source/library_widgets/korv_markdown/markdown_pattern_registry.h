#pragma once
// Whether a text carries Markdown marks people rarely type by chance (bold,
// inline code, fences, web links, images, strikethrough), so views render it
// instead of showing the marks. Headings, lists, quotes and tables alone do
// not count. One answer per distinct text, cached by hash for the window.
#include <QHash>
#include <QString>

namespace korvMarkDown {

class MarkdownPatternRegistry {
public:
    static constexpr qsizetype kMinLength = 4;

    // Cheap after the first call for a text; safe on every redraw.
    bool isMarkdown(const QString& text);
    // The uncached test on an already trimmed text.
    static bool _detectIntentionalMarkdown(const QString& trimmed);

    qsizetype cachedCount() const { return _cache.size(); }

private:
    // Texts sharing a hash share the first answer stored.
    QHash<size_t, bool> _cache;
};

// The window's shared registry (UI thread only).
MarkdownPatternRegistry& globalMarkdownPatternRegistry();

}  // namespace korvMarkDown
