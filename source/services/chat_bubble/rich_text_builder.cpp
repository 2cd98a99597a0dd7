#include "services/chat_bubble/rich_text_builder.h"

#include <algorithm>

#include <QFont>
#include <QRegularExpression>
#include <QSet>
#include <QTextLayout>

#include "common/codes.h"
#include "services/chat_bubble/bubble_theme.h"

namespace rich_text_detail {

const QString kUrlPattern = QStringLiteral("https?://[^\\s<>\")]+");

const QRegularExpression& urlOnlyPattern() {
    static const QRegularExpression re(kUrlPattern, QRegularExpression::CaseInsensitiveOption);
    return re;
}

QRegularExpression linkPattern(const QStringList& linkDomains) {
    QStringList alternatives;
    QSet<QString> seen;
    for (QString domain : linkDomains) {
        if (domain.isEmpty()) continue;
        if (domain.startsWith(QLatin1String("http://")))
            domain.remove(0, 7);
        else if (domain.startsWith(QLatin1String("https://")))
            domain.remove(0, 8);
        if (domain.startsWith(QLatin1String("www."))) domain.remove(0, 4);
        const QString escaped = QRegularExpression::escape(domain);
        if (escaped.isEmpty() || seen.contains(escaped)) continue;
        seen.insert(escaped);
        alternatives.append(escaped);
    }
    if (alternatives.isEmpty()) return urlOnlyPattern();
    return QRegularExpression(QStringLiteral("(?:") + kUrlPattern + QStringLiteral(")|(?:") +
                                  alternatives.join(QLatin1Char('|')) + QLatin1Char(')'),
                              QRegularExpression::CaseInsensitiveOption);
}

// A zero-width space between every two characters (never inside a
// surrogate pair), so a long address can wrap anywhere.
QString breakableEverywhere(const QString& text) {
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (i > 0 && !text.at(i).isLowSurrogate()) out.append(QChar(0x200B));
        out.append(text.at(i));
    }
    return out;
}

void appendWithHighlight(QList<RichTextSpan>& out, const QString& segment, const RichTextSpan& plain,
                         const std::optional<RichTextSpan>& highlight, const QString& keyword) {
    if (!highlight) {
        RichTextSpan s = plain;
        s.text = segment;
        out.append(s);
        return;
    }
    const qsizetype before = out.size();
    const QString lowerSegment = segment.toLower();
    const QString lowerKeyword = keyword.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype at = lowerSegment.indexOf(lowerKeyword, from);
        if (at < 0) break;
        if (at > from) {
            RichTextSpan s = plain;
            s.text = segment.mid(from, at - from);
            out.append(s);
        }
        RichTextSpan h = *highlight;
        h.text = segment.mid(at, lowerKeyword.size());
        out.append(h);
        from = at + lowerKeyword.size();
    }
    if (from < segment.size() && out.size() > before) {
        RichTextSpan s = plain;
        s.text = segment.mid(from);
        out.append(s);
    }
    if (out.size() == before) {
        RichTextSpan s = plain;
        s.text = segment;
        out.append(s);
    }
}

}  // namespace rich_text_detail

namespace rtd = rich_text_detail;

const QString& RichTextBuilder::defaultFontFamily() {
    static const QString family = QStringLiteral("NotoSansKR-Regular");
    return family;
}

QString RichText::plainText() const {
    QString out;
    for (const RichTextSpan& s : spans) out += s.text;
    return out;
}

bool RichTextBuilder::isEmojiOnly(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 12) return false;
    int count = 0;
    qsizetype covered = 0;
    for (auto it = emojiSequencePattern().globalMatch(t); it.hasNext();) {
        const auto m = it.next();
        if (++count > 3) return false;
        covered += m.capturedLength();
    }
    return count >= 1 && covered == t.size();
}

QString RichTextBuilder::shortenUrlForDisplay(const QString& url) {
    if (url.size() <= 40) return url;
    const qsizetype scheme = url.indexOf(QLatin1String("://"));
    const qsizetype s = scheme < 0 ? 0 : scheme + 3;
    const qsizetype b = url.indexOf(QLatin1Char('/'), s);
    if (b < 0) return url;
    qsizetype e = url.size();
    const qsizetype query = url.indexOf(QLatin1Char('?'), b);
    const qsizetype fragment = url.indexOf(QLatin1Char('#'), b);
    if (query >= 0) e = query;
    if (fragment >= 0) e = std::min(e, fragment);
    QString path = url.mid(b, e - b);
    if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
    const qsizetype last = b + path.lastIndexOf(QLatin1Char('/'));
    if (last <= 23) return url;
    return url.left(20) + QStringLiteral("...") + url.mid(last);
}

bool RichTextBuilder::shouldTruncate(const QString& text, double maxWidth, const std::optional<QString>& fontFamily) {
    QFont font;
    if (fontFamily) font.setFamily(*fontFamily);
    font.setPixelSize(static_cast<int>(kFontSize));
    QString laid = text;
    laid.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laid, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    bool cut = false;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        if (++lines > kMaxLines) {
            cut = true;
            break;
        }
        line.setLineWidth(maxWidth);
    }
    layout.endLayout();
    return cut;
}

RichText RichTextBuilder::build(const QString& text, const BubbleTheme& theme, const Options& options) {
    RichText out;
    out.fontFamily = options.fontFamily.value_or(defaultFontFamily());
    out.italic = options.italic;

    if (isEmojiOnly(text)) {
        const double scale = std::clamp(options.screenWidth.value_or(420.0) / 420.0, 0.5, 1.0);
        out.emojiOnly = true;
        out.fontSize = kEmojiFontSize * scale;
        out.maxLines = 0;
        out.spans.append(RichTextSpan{RichTextSpan::Kind::plain, text, QString(), 0, 400, std::nullopt});
        return out;
    }

    const QRgb textColor = options.textColor.value_or(0xFFFFFFFF);
    out.color = textColor;
    const RichTextSpan plain{RichTextSpan::Kind::plain, QString(), QString(), textColor, 400, std::nullopt};
    const RichTextSpan link{RichTextSpan::Kind::link, QString(), QString(),
                            options.isMyMessage ? kMyLinkColor : theme.linkColor, options.isMyMessage ? 600 : 400,
                            std::nullopt};
    std::optional<RichTextSpan> highlight;
    const QString keyword = options.searchKeyword.value_or(QString());
    if (!keyword.isEmpty())
        highlight = RichTextSpan{RichTextSpan::Kind::highlight, QString(), QString(), kHighlightColor, 700,
                                 kHighlightBackground};

    const QRegularExpression pattern = rtd::linkPattern(options.linkDomains);
    qsizetype from = 0;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto m = it.next();
        if (m.capturedLength() == 0) continue;
        if (m.capturedStart() > from)
            rtd::appendWithHighlight(out.spans, text.mid(from, m.capturedStart() - from), plain, highlight, keyword);
        const QString matched = m.captured();
        RichTextSpan s = link;
        const bool hasScheme = matched.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
                               matched.startsWith(QLatin1String("https://"), Qt::CaseInsensitive);
        s.target = hasScheme ? matched : QStringLiteral("https://") + matched;
        s.text = rtd::breakableEverywhere(shortenUrlForDisplay(matched));
        out.spans.append(s);
        from = m.capturedEnd();
    }
    if (from < text.size()) rtd::appendWithHighlight(out.spans, text.mid(from), plain, highlight, keyword);
    if (out.spans.isEmpty()) out.spans.append(plain);
    return out;
}
