#pragma once
// Text inside bubbles: plain text laid out with QTextLayout into a block
// (the rich-text runs feed the same function through BubbleTextRun), the
// line test of long texts and the emoji-only test.
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QString>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles {

inline constexpr double kBubbleTextSize = 14;
inline constexpr int kBubbleMaxLines = 20;

struct BubbleTextStyle {
    double pixelSize = kBubbleTextSize;
    int weight = QFont::Normal;
    bool italic = false;
    QColor color = Qt::black;
    double letterSpacing = 0;  // in pixels
    int maxLines = 0;          // 0: unlimited; cut lines end with an ellipsis
    Qt::Alignment align = Qt::AlignLeft;
    bool emojiFont = false;    // the colour-emoji font first
};

// A stretch of the text drawn differently: a link (tappable) or a search match.
struct BubbleTextRun {
    int start = 0;
    int length = 0;
    QString link;  // non-empty: a tappable link to this target
    std::optional<QColor> color;
    bool underline = false;
    std::optional<QColor> background;
};

QFont bubbleFont(const BubbleTextStyle& style);

// Lays text out within maxWidth; the block is as wide as its widest line.
// Link runs become hit areas that call onLink with their target.
BubbleBlock bubbleTextBlock(const QString& text, const BubbleTextStyle& style, double maxWidth,
                            const std::vector<BubbleTextRun>& runs = {},
                            std::function<void(const QString&)> onLink = {});

// A plain label: the style's size, colour, weight and line limit.
BubbleBlock bubbleTextLine(const QString& text, double pixelSize, QColor color, double maxWidth,
                           int weight = QFont::Normal, int maxLines = 1, bool italic = false);

// The number of lines text takes at the pixel size within width.
int bubbleTextLineCount(const QString& text, double pixelSize, double width);
// True when the text, laid out at 14 in maxWidth, takes more than 20 lines.
bool bubbleTextShouldTruncate(const QString& text, double maxWidth);
// One to three emoji and nothing else (spaces aside).
bool bubbleIsEmojiOnly(const QString& text);

// The web links written in a plain text ("https://…", "http://…", "www.…").
std::vector<BubbleTextRun> bubbleLinkRuns(const QString& text, QColor linkColor);

}  // namespace bubbles
