#include "library_widgets/bubbles/media/call_bubble.h"

#include <algorithm>
#include <cmath>

#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>

#include "library_widgets/bubbles/media/media_common.h"
#include "library_widgets/foundation/korv_icons.h"

namespace bubbles::media {

namespace call_bubble_detail {

// The voice and video call features' names, as both call writers spell them.
const QString kVoiceWords = QStringLiteral("소리창|소리콘");
const QString kVideoWords = QStringLiteral("눈빛창|화면콘");

const QRegularExpression& callPattern() {
    static const QRegularExpression pattern(
        QStringLiteral("^(?:(?<kind>%1|%2) 통화(?: (?<duration>\\d{2}:\\d{2}))?|(?<ended>%1|%2|통화) (?<outcome>거절|취소))$")
            .arg(kVoiceWords, kVideoWords));
    return pattern;
}

constexpr QRgb kEndedRed = 0xFFF44336;

}  // namespace call_bubble_detail

std::optional<CallRecord> parseCallText(const QString& text) {
    using namespace call_bubble_detail;
    const QRegularExpressionMatch match = callPattern().match(text.trimmed());
    if (!match.hasMatch()) return std::nullopt;
    CallRecord record;
    const QString kind = match.captured(QStringLiteral("kind")) + match.captured(QStringLiteral("ended"));
    record.video = QRegularExpression(QStringLiteral("^(%1)$").arg(kVideoWords)).match(kind).hasMatch();
    const QString outcome = match.captured(QStringLiteral("outcome"));
    record.rejected = outcome == QStringLiteral("거절");
    record.cancelled = outcome == QStringLiteral("취소");
    const QString duration = match.captured(QStringLiteral("duration"));
    if (!duration.isEmpty()) record.duration = duration;
    return record;
}

BubbleBlock CallBubbleKind::content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const {
    using namespace call_bubble_detail;
    BubbleBlock block;
    const BubbleTheme& theme = *ctx.theme;
    const QColor textColor = data.isMine ? QColor(Qt::white) : QColor(theme.otherTextColor);
    const std::optional<CallRecord> call = parseCallText(data.text);
    if (!call) {
        // Not a call: the text as it stands, without any call mark or action.
        const double width = maxWidth > 0 ? maxWidth : effectiveBubbleMaxWidth(ctx);
        return plainTextBlock(data.text, textColor, width);
    }
    const bool ended = call->rejected || call->cancelled;
    const QString icon = ended ? QStringLiteral("call_end") : call->video ? QStringLiteral("videocam") : QStringLiteral("phone");
    const QColor iconColor = ended ? QColor(kEndedRed) : data.isMine ? QColor(Qt::white) : QColor(theme.linkColor);
    const QString title = ended ? data.text.trimmed() : mediaLabel(call->video ? "call_video_label" : "call_voice_label");

    const QFont titleFont = mediaFont(13, QFont::DemiBold);
    const QFont durationFont = mediaFont(11);
    const QFontMetricsF titleMetrics(titleFont), durationMetrics(durationFont);
    const double titleWidth = std::ceil(titleMetrics.horizontalAdvance(title));
    double columnHeight = titleMetrics.height();
    const bool showDuration = !ended && call->duration.has_value();
    double columnWidth = titleWidth;
    if (showDuration) {
        columnHeight += durationMetrics.height();
        columnWidth = std::max(columnWidth, std::ceil(durationMetrics.horizontalAdvance(*call->duration)));
    }
    const double height = std::max(20.0, columnHeight);
    const QRectF iconRect(0, (height - 20) / 2, 20, 20);
    block.pieces.push_back({iconRect, [icon, iconColor](QPainter& p, const QRectF& r) {
                                lib_korv_ui::paintMaterialIcon(p, r, icon, iconColor, 20);
                            }});
    const double x = 20 + 8;
    const double top = (height - columnHeight) / 2;
    block.pieces.push_back({QRectF(x, top, titleWidth, titleMetrics.height()),
                            [title, titleFont, textColor](QPainter& p, const QRectF& r) {
                                p.setFont(titleFont);
                                p.setPen(textColor);
                                p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, title);
                            }});
    if (showDuration) {
        QColor faded = textColor;
        faded.setAlphaF(textColor.alphaF() * 0.7);
        const QString duration = *call->duration;
        block.pieces.push_back({QRectF(x, top + titleMetrics.height(), columnWidth, durationMetrics.height()),
                                [duration, durationFont, faded](QPainter& p, const QRectF& r) {
                                    p.setFont(durationFont);
                                    p.setPen(faded);
                                    p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, duration);
                                }});
    }
    block.size = QSizeF(x + columnWidth, height);
    BubbleHit hit;
    hit.rect = QRectF(QPointF(0, 0), block.size);
    if (BubbleActionHandler* handler = ctx.handler)
        hit.onTap = [handler, data](const BubblePointer&) { handler->onCallEvent(data); };
    block.hits.push_back(std::move(hit));
    return block;
}

}  // namespace bubbles::media
