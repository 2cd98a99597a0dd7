#include "library_widgets/bubbles/media/media_common.h"

#include <algorithm>
#include <cmath>

#include <QAbstractScrollArea>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QUrl>
#include <QWidget>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "platform/app_settings.h"

namespace bubbles::media {

Corners mediaCorners(bool hasReply) {
    return hasReply ? Corners{0, 0, kMediaRadius, kMediaRadius}
                    : Corners{kMediaRadius, kMediaRadius, kMediaRadius, kMediaRadius};
}

QPainterPath roundedPath(const QRectF& r, const Corners& c) {
    QPainterPath path;
    path.moveTo(r.left() + c.topLeft, r.top());
    path.lineTo(r.right() - c.topRight, r.top());
    if (c.topRight > 0) path.arcTo(r.right() - 2 * c.topRight, r.top(), 2 * c.topRight, 2 * c.topRight, 90, -90);
    path.lineTo(r.right(), r.bottom() - c.bottomRight);
    if (c.bottomRight > 0)
        path.arcTo(r.right() - 2 * c.bottomRight, r.bottom() - 2 * c.bottomRight, 2 * c.bottomRight,
                   2 * c.bottomRight, 0, -90);
    path.lineTo(r.left() + c.bottomLeft, r.bottom());
    if (c.bottomLeft > 0)
        path.arcTo(r.left(), r.bottom() - 2 * c.bottomLeft, 2 * c.bottomLeft, 2 * c.bottomLeft, 270, -90);
    path.lineTo(r.left(), r.top() + c.topLeft);
    if (c.topLeft > 0) path.arcTo(r.left(), r.top(), 2 * c.topLeft, 2 * c.topLeft, 180, -90);
    path.closeSubpath();
    return path;
}

int mediaDecodeWidth(double logicalWidth, double pixelRatio) {
    const double scaled = std::round(logicalWidth * pixelRatio);  // halves away from zero
    return static_cast<int>(std::clamp(scaled, 64.0, 4096.0));
}

double mediaPixelRatio(const BubbleContext& ctx) {
    return ctx.host ? ctx.host->devicePixelRatioF() : 2.0;
}

bool isFetchableAttachmentUrl(const QString& url) {
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme() != QLatin1String("https") || !parsed.userInfo().isEmpty()) return false;
    const QString serverHost = korv::AppSettings::instance().text(korv::AppSettings::kServerHost);
    return !serverHost.isEmpty() && parsed.host().compare(serverHost, Qt::CaseInsensitive) == 0;
}

bool isLocalOriginMessage(const ChatBubbleData& data) {
    return data.isMine && data.msgcode.startsWith(QLatin1String("temporary_code_"));
}

bool isLocalSource(const QString& source) {
    return !source.isEmpty() && !source.startsWith(QLatin1String("http"));
}

QString localPathOf(const QString& source) {
    if (source.startsWith(QLatin1String("file://"))) return QUrl(source).toLocalFile();
    return source;
}

bool showsPiiBadge(const ChatBubbleData& data) {
    return data.containsPii || data.piiScore.value_or(0) >= 50 || data.piiSuspected;
}

QFont mediaFont(double pixelSize, int weight) { return lib_korv_ui::korvFont(pixelSize, weight); }

BubbleBlock plainTextBlock(const QString& text, const QColor& color, double width) {
    BubbleBlock block;
    const QFont font = mediaFont(14);
    const QRectF bounds = QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text);
    block.size = QSizeF(std::ceil(bounds.width()), std::ceil(bounds.height()));
    block.pieces.push_back({QRectF(QPointF(0, 0), block.size), [text, font, color](QPainter& p, const QRectF& r) {
                                p.setFont(font);
                                p.setPen(color);
                                p.drawText(r, Qt::TextWordWrap, text);
                            }});
    return block;
}

void paintBrokenImageBox(QPainter& painter, const QRectF& rect, double iconSize) {
    painter.fillRect(rect, QColor(kMediaDarkGrey));
    lib_korv_ui::paintMaterialIcon(painter, rect, u"broken_image", QColor(0xFF9E9E9E), iconSize);
}

void paintArchivedIndicator(QPainter& painter, const QRectF& rect, double size) {
    lib_korv_ui::paintMaterialIcon(painter, rect, u"warning", QColor(255, 255, 255, 191), size);
}

void paintExpiredLayer(QPainter& painter, const QRectF& rect) {
    painter.fillRect(rect, QColor(0, 0, 0, 77));
    paintArchivedIndicator(painter, rect);
}

QRectF placeCornerBadge(BubbleBlock& block, const QRectF& area, const QString& icon, const QColor& iconColor,
                        const QString& label, std::function<void()> onTap) {
    constexpr double kIcon = 13, kGap = 2, kPadX = 6, kPadY = 3;
    const QFont font = mediaFont(10);
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(label);
    const double height = std::max(kIcon, metrics.height()) + 2 * kPadY;
    const double width = kPadX + kIcon + kGap + textWidth + kPadX;
    const QRectF badge(area.right() - 6 - width, area.bottom() - 6 - height, width, height);
    block.pieces.push_back({badge, [icon, iconColor, label, font, textWidth](QPainter& p, const QRectF& r) {
                                p.setRenderHint(QPainter::Antialiasing);
                                p.setPen(Qt::NoPen);
                                p.setBrush(QColor(0, 0, 0, 115));
                                p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
                                const QRectF iconRect(r.left() + kPadX, r.top(), kIcon, r.height());
                                if (icon == QLatin1String("shield_outline")) {
                                    // The font has no outlined shield: a white one with a dark core.
                                    lib_korv_ui::paintMaterialIcon(p, iconRect, u"shield", iconColor, kIcon);
                                    lib_korv_ui::paintMaterialIcon(p, iconRect.translated(0, -0.5), u"shield",
                                                                   QColor(0xFF3A3A3A), kIcon - 5);
                                } else {
                                    lib_korv_ui::paintMaterialIcon(p, iconRect, icon, iconColor, kIcon);
                                }
                                p.setFont(font);
                                p.setPen(Qt::white);
                                p.drawText(QRectF(iconRect.right() + kGap, r.top(), textWidth + 1, r.height()),
                                           Qt::AlignVCenter | Qt::AlignLeft, label);
                            }});
    BubbleHit hit;
    hit.rect = badge;
    if (onTap) hit.onTap = [onTap](const BubblePointer&) { onTap(); };
    block.hits.push_back(std::move(hit));
    return badge;
}

void placePiiBadge(BubbleBlock& block, const QRectF& area, const ChatBubbleData& data, const BubbleContext& ctx) {
    const bool verified = data.containsPii || data.piiScore.value_or(0) >= 70;
    BubbleActionHandler* handler = ctx.handler;
    std::function<void()> tap;
    if (handler) tap = [handler, data] { handler->onPiiTap(data); };
    placeCornerBadge(block, area, verified ? QStringLiteral("verified_user") : QStringLiteral("help"), Qt::white,
                     mediaLabel("chat_badge_pii"), std::move(tap));
}

QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines) {
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()));
    }
    layout.endLayout();
    return lines;
}

QString mediaLabelWith(const char* key, const QString& name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{name, value}});
}

QString mediaLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

}  // namespace bubbles::media
