#include "library_widgets/korv_markdown/markdown_pattern_registry.h"

#include <QRegularExpression>

namespace korvMarkDown {

namespace markdown_detail {

bool holdsTwoFences(const QString& text) {
    const qsizetype first = text.indexOf(QLatin1String("```"));
    return first >= 0 && text.indexOf(QLatin1String("```"), first + 3) >= 0;
}

}  // namespace markdown_detail

bool MarkdownPatternRegistry::_detectIntentionalMarkdown(const QString& trimmed) {
    static const QRegularExpression boldStars(QStringLiteral("\\*\\*[^*\\n]+\\*\\*"));
    static const QRegularExpression boldUnderscores(QStringLiteral("__[^_\\n]+__"));
    static const QRegularExpression inlineCode(QStringLiteral("(?<!`)`(?!`)[^`\\n]+`(?!`)"));
    static const QRegularExpression webLink(QStringLiteral("\\[.+?\\]\\(https?://.+?\\)"));
    static const QRegularExpression image(QStringLiteral("!\\[.*?\\]\\(.+?\\)"));
    static const QRegularExpression strike(QStringLiteral("~~[^~\\n]+~~"));
    return boldStars.match(trimmed).hasMatch() || boldUnderscores.match(trimmed).hasMatch() ||
           markdown_detail::holdsTwoFences(trimmed) || inlineCode.match(trimmed).hasMatch() ||
           webLink.match(trimmed).hasMatch() || image.match(trimmed).hasMatch() || strike.match(trimmed).hasMatch();
}

bool MarkdownPatternRegistry::isMarkdown(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.size() < kMinLength) return false;
    const size_t key = qHash(trimmed);
    if (const auto it = _cache.constFind(key); it != _cache.constEnd()) return it.value();
    const bool answer = _detectIntentionalMarkdown(trimmed);
    _cache.insert(key, answer);
    return answer;
}

MarkdownPatternRegistry& globalMarkdownPatternRegistry() {
    static MarkdownPatternRegistry registry;
    return registry;
}

}  // namespace korvMarkDown
