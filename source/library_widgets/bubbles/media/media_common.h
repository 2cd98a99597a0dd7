#pragma once
// Shared measures, gates and painting of the media bubble kinds (image, file,
// video, call). Everything here is a pure function of its arguments.
#include <QColor>
#include <QFont>
#include <QStringList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

#include "library_widgets/bubbles/bubble_block.h"
#include "library_widgets/bubbles/bubble_frame.h"

namespace bubbles::media {

inline constexpr double kMediaRadius = 13;
inline constexpr QRgb kMediaDarkGrey = 0xFF424242;

// Radii of the four corners of a rounded rectangle.
struct Corners {
    double topLeft = 0;
    double topRight = 0;
    double bottomRight = 0;
    double bottomLeft = 0;
    bool operator==(const Corners&) const = default;
};
// 13 on every corner, or square top corners under a reply quote.
Corners mediaCorners(bool hasReply);
QPainterPath roundedPath(const QRectF& rect, const Corners& corners);

// Logical width times the pixel ratio, rounded half away from zero, clamped 64..4096.
int mediaDecodeWidth(double logicalWidth, double pixelRatio);
// The pixel ratio of the host, 2.0 without one.
double mediaPixelRatio(const BubbleContext& ctx);

// Only https addresses on the configured server host are ever fetched: a
// message's attachment address is untrusted input.
bool isFetchableAttachmentUrl(const QString& url);
// A message made on this device and not yet confirmed by the server: the
// only kind whose attachment addresses may name files of this computer.
bool isLocalOriginMessage(const ChatBubbleData& data);
// Not empty and not starting with "http".
bool isLocalSource(const QString& source);
// "file://" URIs turned into paths; other texts unchanged.
QString localPathOf(const QString& source);

// The personal-data badge shows for containsPii, piiScore >= 50 or piiSuspected.
bool showsPiiBadge(const ChatBubbleData& data);

// Text font of the bubbles at a pixel size.
QFont mediaFont(double pixelSize, int weight = QFont::Normal);

// A message text at size 14, wrapped in width.
BubbleBlock plainTextBlock(const QString& text, const QColor& color, double width);

// Painting helpers.
void paintBrokenImageBox(QPainter& painter, const QRectF& rect, double iconSize = 40);
// The warning triangle of an attachment the server no longer keeps.
void paintArchivedIndicator(QPainter& painter, const QRectF& rect, double size = 32);
// The dim layer and archived mark over an expired attachment.
void paintExpiredLayer(QPainter& painter, const QRectF& rect);

// A small rounded label (icon, 2 gap, white text at size 10) on a darkened
// backing, placed 6 from the right and bottom of `area`. Adds its piece and
// a tap hit to `block`; returns the badge's rect.
QRectF placeCornerBadge(BubbleBlock& block, const QRectF& area, const QString& icon, const QColor& iconColor,
                        const QString& label, std::function<void()> onTap);
// The personal-data badge of a message over `area` (verified-user icon for
// containsPii or piiScore >= 70, else the help icon).
void placePiiBadge(BubbleBlock& block, const QRectF& area, const ChatBubbleData& data, const BubbleContext& ctx);

// Lines of text wrapped in width, at most maxLines, the last cut with an ellipsis.
QStringList wrapTextLines(const QString& text, const QFont& font, double width, int maxLines);

// The text of a label key.
QString mediaLabel(const char* key);
// The text of a label key with one placeholder filled.
QString mediaLabelWith(const char* key, const QString& name, const QString& value);

}  // namespace bubbles::media
