#include "library_widgets/bubbles/bubble_text.h"

#include <cmath>

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QTextLayout>

#include "common/codes.h"
#include "library_widgets/bubbles/bubble_links.h"
#include "library_widgets/foundation/korv_theme.h"

namespace bubbles {

namespace text_detail {

// The laid-out lines of one text, shared by the paint calls of its block.
struct LaidText {
    QTextLayout layout;
    int shownLines = 0;
    QString elided;  // the cut last line, drawn instead of the layout's
    QPointF elidedPos;
    QColor color;
    QFont font;
};

}  // namespace text_detail

QFont bubbleFont(const BubbleTextStyle& style) {
    QFont font = lib_korv_ui::korvFont(style.pixelSize, style.weight);
    if (style.emojiFont) font.setFamilies(QStringList{QStringLiteral("Noto Color Emoji")} + font.families());
    font.setItalic(style.italic);
    if (style.letterSpacing != 0) font.setLetterSpacing(QFont::AbsoluteSpacing, style.letterSpacing);
    return font;
}

BubbleBlock bubbleTextBlock(const QString& text, const BubbleTextStyle& style, double maxWidth,
                            const std::vector<BubbleTextRun>& runs, std::function<void(const QString&)> onLink) {
    using text_detail::LaidText;
    auto laid = std::make_shared<LaidText>();
    laid->font = bubbleFont(style);
    laid->color = style.color;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    laid->layout.setText(shown);
    laid->layout.setFont(laid->font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setAlignment(style.align);
    laid->layout.setTextOption(option);
    QList<QTextLayout::FormatRange> formats;
    for (const auto& run : runs) {
        QTextLayout::FormatRange range;
        range.start = run.start;
        range.length = run.length;
        if (run.color) range.format.setForeground(*run.color);
        if (run.underline) range.format.setFontUnderline(true);
        if (run.background) range.format.setBackground(*run.background);
        formats << range;
    }
    laid->layout.setFormats(formats);

    const QFontMetricsF metrics(laid->font);
    const double width = std::max(1.0, maxWidth);
    double y = 0, widest = 0;
    laid->layout.beginLayout();
    int count = 0;
    bool cut = false;
    for (;;) {
        QTextLine line = laid->layout.createLine();
        if (!line.isValid()) break;
        if (style.maxLines > 0 && count == style.maxLines) {
            cut = true;
            break;
        }
        line.setLineWidth(width);
        line.setPosition(QPointF(0, y));
        y += line.height();
        widest = std::max(widest, line.naturalTextWidth());
        ++count;
    }
    laid->layout.endLayout();
    laid->shownLines = count;
    if (cut && count > 0) {
        const QTextLine last = laid->layout.lineAt(count - 1);
        const QString rest = shown.mid(last.textStart()).replace(QChar::LineSeparator, QLatin1Char(' '));
        laid->elided = metrics.elidedText(rest, Qt::ElideRight, width);
        laid->elidedPos = QPointF(last.x(), last.y() + last.ascent());
        laid->shownLines = count - 1;
        widest = std::max(widest, std::min(width, metrics.horizontalAdvance(laid->elided)));
    }
    if (count == 0) y = text.isEmpty() ? 0 : metrics.height();

    BubbleBlock block;
    const bool fill = style.align & (Qt::AlignHCenter | Qt::AlignRight);
    block.size = QSizeF(fill ? width : std::ceil(widest), std::ceil(y));
    block.pieces.push_back({QRectF(QPointF(), block.size), [laid](QPainter& p, const QRectF& r) {
                                p.setPen(laid->color);
                                p.setFont(laid->font);
                                for (int i = 0; i < laid->shownLines; ++i)
                                    laid->layout.lineAt(i).draw(&p, r.topLeft());
                                if (!laid->elided.isEmpty()) p.drawText(r.topLeft() + laid->elidedPos, laid->elided);
                            }});
    if (onLink) {
        for (const auto& run : runs) {
            if (run.link.isEmpty()) continue;
            for (int i = 0; i < laid->shownLines; ++i) {
                const QTextLine line = laid->layout.lineAt(i);
                const int from = std::max(run.start, line.textStart());
                const int to = std::min(run.start + run.length, line.textStart() + line.textLength());
                if (from >= to) continue;
                const double x1 = line.cursorToX(from), x2 = line.cursorToX(to);
                BubbleHit hit;
                hit.rect = QRectF(std::min(x1, x2), line.y(), std::abs(x2 - x1), line.height());
                const QString target = run.link;
                hit.onTap = [onLink, target](const BubblePointer&) { onLink(target); };
                block.hits.push_back(std::move(hit));
            }
        }
    }
    return block;
}

int bubbleTextLineCount(const QString& text, double pixelSize, double width) {
    if (text.isEmpty()) return 0;
    BubbleTextStyle style;
    style.pixelSize = pixelSize;
    QString shown = text;
    shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(shown, bubbleFont(style));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int lines = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1.0, width));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

bool bubbleTextShouldTruncate(const QString& text, double maxWidth) {
    if (text.isEmpty()) return false;
    // More than 20 line breaks settle it without a layout.
    if (text.count(QLatin1Char('\n')) >= kBubbleMaxLines) return true;
    return bubbleTextLineCount(text, kBubbleTextSize, maxWidth) > kBubbleMaxLines;
}

bool bubbleIsEmojiOnly(const QString& text) { return isOnlyEmoji2(text); }

std::vector<BubbleTextRun> bubbleLinkRuns(const QString& text, QColor linkColor) {
    static const QRegularExpression pattern(
        QStringLiteral(R"((?:https?://|www\.)[^\s<>"']+)"), QRegularExpression::CaseInsensitiveOption);
    std::vector<BubbleTextRun> runs;
    for (auto it = pattern.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        QString target = match.captured();
        // Closing punctuation after a link belongs to the sentence.
        while (!target.isEmpty() && QStringLiteral(".,;:!?)]}").contains(target.back())) target.chop(1);
        if (target.isEmpty()) continue;
        runs.push_back({int(match.capturedStart()), int(target.size()), target, linkColor, true, std::nullopt});
    }
    return runs;
}

// --- Links ---------------------------------------------------------------


namespace links_detail {
BubbleUrlOpener& opener() {
    static BubbleUrlOpener current = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    return current;
}
}  // namespace links_detail

std::optional<QUrl> bubbleWebLink(const QString& text, bool addScheme) {
    QString candidate = text.trimmed();
    if (candidate.isEmpty()) return std::nullopt;
    static const QRegularExpression hasScheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*:"));
    if (addScheme && !hasScheme.match(candidate).hasMatch()) candidate.prepend(QStringLiteral("https://"));
    const QUrl url(candidate, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QStringLiteral("http") && scheme != QStringLiteral("https")) || url.host().isEmpty())
        return std::nullopt;
    return url;
}

void openBubbleLink(const BubbleContext& ctx, const QString& url, bool addScheme) {
    const auto web = bubbleWebLink(url, addScheme);
    if (!web) return;
    if (ctx.handler) {
        ctx.handler->onLinkTap(addScheme ? web->toString() : url);
        return;
    }
    if (links_detail::opener()) links_detail::opener()(*web);
}

BubbleUrlOpener setBubbleUrlOpener(BubbleUrlOpener opener) {
    BubbleUrlOpener previous = std::move(links_detail::opener());
    links_detail::opener() = std::move(opener);
    return previous;
}

QString bubbleShortenUrl(const QString& url) {
    static const QRegularExpression scheme(QStringLiteral("^https?://"));
    static const QRegularExpression www(QStringLiteral("^www\\."));
    QString out = url;
    out.remove(scheme);
    out.remove(www);
    return out;
}

BubbleBlock bubbleTextLine(const QString& text, double pixelSize, QColor color, double maxWidth, int weight,
                           int maxLines, bool italic) {
    BubbleTextStyle style;
    style.pixelSize = pixelSize;
    style.color = color;
    style.weight = weight;
    style.maxLines = maxLines;
    style.italic = italic;
    return bubbleTextBlock(text, style, maxWidth);
}

}  // namespace bubbles
