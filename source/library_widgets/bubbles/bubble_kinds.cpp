#include "library_widgets/bubbles/bubble_kinds.h"

#include <QPainter>
#include <QUrl>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/bubbles/bubble_factory.h"
#include "library_widgets/bubbles/bubble_frame.h"
#include "library_widgets/bubbles/bubble_links.h"
#include "library_widgets/bubbles/bubble_text.h"
#include "library_widgets/foundation/korv_icons.h"

namespace bubbles {

namespace kinds_detail {

BubbleTranslations*& translations() {
    static BubbleTranslations* current = nullptr;
    return current;
}

QColor textColourFor(const ChatBubbleData& data, const BubbleTheme& theme) {
    return data.isMine ? QColor(Qt::white) : QColor::fromRgba(theme.otherTextColor);
}

// Stacks blocks top to bottom with the given gaps before each, aligned to a side.
struct Column {
    BubbleBlock block;
    bool alignEnd = false;
    std::vector<std::pair<BubbleBlock, double>> parts;
    void add(BubbleBlock part, double gapBefore = 0) {
        if (!part.size.isEmpty()) parts.emplace_back(std::move(part), gapBefore);
    }
    BubbleBlock finish() {
        double width = 0, y = 0;
        for (const auto& [part, gap] : parts) width = std::max(width, part.size.width());
        bool first = true;
        for (const auto& [part, gap] : parts) {
            if (!first) y += gap;
            block.place(part, QPointF(alignEnd ? width - part.size.width() : 0, y));
            y += part.size.height();
            first = false;
        }
        block.size = QSizeF(width, y);
        return std::move(block);
    }
};

}  // namespace kinds_detail

QDateTime bubbleLocalTime(korv::TimePoint time) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime();
}

void setBubbleTranslations(BubbleTranslations* t) { kinds_detail::translations() = t; }

// --- Text -------------------------------------------------------------------------------

bool TextBubbleKind::translationGate(const ChatBubbleData& data, korv::TimePoint now) {
    if (data.isMine || data.isDeleted || data.isProtected) return false;
    const auto days = std::chrono::duration_cast<std::chrono::hours>(now - data.time).count() / 24;
    if (days <= 7) return true;
    const BubbleTranslations* t = kinds_detail::translations();
    return t && t->hasLocalTranslation(data.msgcode);
}

QString TextBubbleKind::translationSourceLang(const ChatBubbleData& data, korv::TimePoint now) {
    const BubbleTranslations* t = kinds_detail::translations();
    if (!t || !translationGate(data, now)) return {};
    const QString lang = t->detectedLang(data.msgcode, data.text);
    return lang.isEmpty() || lang == t->appLang() ? QString() : lang;
}

bool TextBubbleKind::isSolo(const ChatBubbleData& data) {
    return data.bundlePos == BubbleBundlePos::none && !data.inTextBundleRun;
}

QString TextBubbleKind::shownText(const ChatBubbleData& data, korv::TimePoint now) {
    const BubbleTranslations* t = kinds_detail::translations();
    if (!t || !translationGate(data, now)) return data.text;
    const bool local = t->hasLocalTranslation(data.msgcode);
    if (isSolo(data) && !local && translationSourceLang(data, now).isEmpty()) return data.text;
    // The translation body: the translation once the user asked for it.
    const QString translated = t->shownTranslation(data.msgcode);
    return translated.isEmpty() ? data.text : translated;
}

BubbleBlock TextBubbleKind::textBody(const QString& text, const ChatBubbleData& data, const BubbleContext& ctx,
                                     double maxWidth, int maxLines) {
    BubbleTextStyle style;
    style.color = kinds_detail::textColourFor(data, *ctx.theme);
    style.italic = data.isProtected;
    style.maxLines = maxLines;
    if (data.isTextOnly() && bubbleIsEmojiOnly(text)) {
        style.pixelSize = 32;
        style.emojiFont = true;
    }
    const QColor link = data.isMine ? QColor(Qt::white) : QColor::fromRgba(ctx.theme->linkColor);
    std::vector<BubbleTextRun> runs = bubbleLinkRuns(text, link);
    if (data.searchKeyword && !data.searchKeyword->isEmpty()) {
        for (qsizetype at = text.indexOf(*data.searchKeyword, 0, Qt::CaseInsensitive); at >= 0;
             at = text.indexOf(*data.searchKeyword, at + data.searchKeyword->size(), Qt::CaseInsensitive))
            runs.push_back({int(at), int(data.searchKeyword->size()), {}, std::nullopt, false, QColor(0xFF, 0xE0, 0x82)});
    }
    const BubbleContext linkCtx{ctx.theme, ctx.handler, ctx.availableWidth, ctx.host, {}};
    return bubbleTextBlock(text, style, maxWidth, runs,
                           [linkCtx](const QString& target) { openBubbleLink(linkCtx, target, true); });
}

BubbleBlock TextBubbleKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    const int maxLines = isExceedMaxLines(data, ctx) ? kBubbleMaxLines : 0;
    return textBody(shownText(data, korv::nowMicros()), data, ctx, maxWidth, maxLines);
}

BubbleBlock TextBubbleKind::metaBadgeExtra(const ChatBubbleData& data, const BubbleContext& ctx) const {
    const BubbleTranslations* t = kinds_detail::translations();
    if (data.translateBadge) {
        if (t) return t->control(data, ctx);
        // Without the translation service the screen's control shows as a mark.
        BubbleBlock mark;
        mark.size = QSizeF(13, 13);
        const QColor colour = data.isMine ? QColor::fromRgba(0xFFFCFCFE) : QColor::fromRgba(ctx.theme->otherMetaColor);
        mark.pieces.push_back({QRectF(0, 0, 13, 13), [colour](QPainter& p, const QRectF& r) {
                                   lib_korv_ui::paintMaterialIcon(p, r, QStringLiteral("translate"), colour, 13);
                               }});
        return mark;
    }
    if (!t || !isSolo(data)) return {};
    const korv::TimePoint now = korv::nowMicros();
    if (translationSourceLang(data, now).isEmpty() && !(translationGate(data, now) && t->hasLocalTranslation(data.msgcode)))
        return {};
    return t->control(data, ctx);
}

bool TextBubbleKind::isExceedMaxLines(const ChatBubbleData& data, const BubbleContext& ctx) const {
    if (data.type != MessageType::text || data.images || data.video || data.audio || data.files || data.text.isEmpty())
        return false;
    return bubbleTextShouldTruncate(data.text, effectiveBubbleMaxWidth(ctx) - 20);
}

// --- Unsupported content ------------------------------------------------------------------

BubbleBlock UnsupportedContentKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    const bool invalid = bubbleSupport(data) == BubbleSupport::invalidMetadata;
    const QString title = korv_localization::getLocalizedLabel(invalid ? QStringLiteral("compatibility_invalid_title")
                                                                       : QStringLiteral("compatibility_message_unavailable"));
    std::function<void()> onTap;
    if (!invalid) {
        QWidget* host = ctx.host;
        onTap = [host] { showBubbleUpdateGuidance(host, false); };
    }
    return compatibilityNoticeBlock(title, kinds_detail::textColourFor(data, *ctx.theme), onTap, maxWidth);
}

// --- Attachments given by address ----------------------------------------------------------

QStringList bubbleSourceHosts(const ChatBubbleData& data) {
    QStringList hosts;
    const auto collect = [&hosts](const QString& address) {
        const QString host = QUrl(address).host();
        if (!host.isEmpty() && !hosts.contains(host)) hosts << host;
    };
    if (data.images)
        for (const auto& image : data.images->images)
            if (image.fromUrl) collect(image.url);
    if (data.files)
        for (const auto& file : data.files->files)
            if (file.fromUrl) collect(file.file);
    return hosts;
}

BubbleBlock bubbleSourceHostRows(const ChatBubbleData& data, double maxWidth) {
    const QColor colour(0, 0, 0, 128);
    kinds_detail::Column column;
    for (const QString& host : bubbleSourceHosts(data)) {
        BubbleTextStyle style;
        style.pixelSize = 12;
        style.color = colour;
        style.maxLines = 1;
        const BubbleBlock name = bubbleTextBlock(host, style, std::max(1.0, maxWidth - 18));
        BubbleBlock row;
        const double height = std::max(14.0, name.size.height());
        row.pieces.push_back({QRectF(0, (height - 14) / 2, 14, 14), [colour](QPainter& p, const QRectF& r) {
                                  lib_korv_ui::paintMaterialIcon(p, r, QStringLiteral("link"), colour, 14);
                              }});
        row.place(name, QPointF(18, (height - name.size.height()) / 2));
        row.size = QSizeF(18 + name.size.width(), height + 6);
        column.add(std::move(row));
    }
    return column.finish();
}

BubbleBlock UrlAttachmentKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    kinds_detail::Column column;
    const QString text = data.text.trimmed();
    if (!text.isEmpty()) {
        BubbleBlock body = TextBubbleKind::textBody(text, data, ctx, maxWidth, 0);
        body.size.setHeight(body.size.height() + 8);
        column.add(std::move(body));
    }
    column.add(bubbleSourceHostRows(data, maxWidth));
    // The media kinds draw the attachments once they are registered.
    if (data.images && isBubbleKindRegistered(BubbleKindId::image))
        column.add(bubbleKind(BubbleKindId::image).content(data, ctx, maxWidth));
    if ((data.files || data.video || data.audio) && isBubbleKindRegistered(BubbleKindId::attachment))
        column.add(bubbleKind(BubbleKindId::attachment).content(data, ctx, maxWidth), data.images ? 8 : 0);
    return column.finish();
}

// --- Text beside uploaded attachments --------------------------------------------------------

BubbleBlock NativeAttachmentBodyKind::belowBubble(const ChatBubbleData& data, const BubbleContext& ctx,
                                                  double maxWidth) const {
    kinds_detail::Column column;
    column.alignEnd = data.isMine;
    column.add(bubbleSourceHostRows(data, maxWidth));
    if (data.images) column.add(isBubbleKindRegistered(BubbleKindId::image)
                                    ? bubbleKind(BubbleKindId::image).content(data, ctx, maxWidth)
                                    : BubbleBlock{});
    const bool hasOthers = data.video || data.audio || data.files;
    const double gap = data.images ? 4 : 0;
    if (data.video && !data.audio && !data.files) {
        if (isBubbleKindRegistered(BubbleKindId::video))
            column.add(bubbleKind(BubbleKindId::video).content(data, ctx, maxWidth), gap);
    } else if (hasOthers && isBubbleKindRegistered(BubbleKindId::attachment)) {
        column.add(bubbleKind(BubbleKindId::attachment).content(data, ctx, maxWidth), gap);
    }
    return column.finish();
}

bool NativeAttachmentBodyKind::isExceedMaxLines(const ChatBubbleData& data, const BubbleContext& ctx) const {
    return bubbleTextShouldTruncate(data.text, effectiveBubbleMaxWidth(ctx) - 20);
}

}  // namespace bubbles
