#pragma once
// Bubbles are painted by the chat list's delegate, not built as widgets. A
// bubble kind lays its content out into a BubbleBlock: a size, the pieces it
// paints and the areas that answer the pointer, all relative to the block's
// origin. The frame composes blocks into one row; the delegate caches the
// row per message and width, paints its pieces and routes pointer events to
// its hit areas. Nothing here keeps state between layouts.
#include <functional>
#include <memory>
#include <vector>

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include "services/chat_bubble/bubble_theme.h"
#include "services/chat_bubble/chat_bubble_data.h"

class QPainter;
class QWidget;

namespace bubbles {

// What a layout is made for: fixed for one pass over one row.
struct BubbleContext {
    const BubbleTheme* theme = &BubbleTheme::defaultTheme();
    BubbleActionHandler* handler = nullptr;  // none: the bubble is inert
    double availableWidth = 420;             // the chat area's width as the screen measured it
    QWidget* host = nullptr;                 // the list view (menus, tooltips, redraw requests)
    // Asks the host to lay the row out again (an image arrived, a timer ran out).
    std::function<void()> relayout;
};

// One pointer event on a hit area.
struct BubblePointer {
    QPointF local;   // relative to the hit area's block
    QPoint global;
    QWidget* host = nullptr;
};

struct BubbleHit {
    QRectF rect;
    std::function<void(const BubblePointer&)> onTap;
    std::function<void(const BubblePointer&)> onLongPress;     // also the right click
    std::function<void(const BubblePointer&)> onSecondaryUp;   // right click taken on release
    QString tooltip;
    bool pointingCursor = true;
};

struct BubblePiece {
    QRectF rect;
    std::function<void(QPainter&, const QRectF&)> paint;
};

struct BubbleBlock {
    QSizeF size;
    std::vector<BubblePiece> pieces;
    std::vector<BubbleHit> hits;  // later entries lie on top

    // Adds another block's pieces and hits, moved by `offset`.
    void place(const BubbleBlock& other, QPointF offset);
    void paint(QPainter& painter, QPointF origin) const;
    // The topmost hit area under `pos`, or none.
    const BubbleHit* hitAt(QPointF pos) const;
};

// A piece that animates (loading dots, a spinner) asks for another frame
// while it paints; the list view repaints shortly after, and stops once no
// visible piece asks any more.
void requestBubbleFrame();
// Whether a frame was asked for since the last call; clears the request.
bool takeBubbleFrameRequest();

// Blocks stacked top to bottom, aligned to the left or (alignEnd) the right.
BubbleBlock columnOf(const std::vector<BubbleBlock>& parts, bool alignEnd);

// One kind of bubble content (text, image, file, video, call...). The frame
// asks it for its parts; the defaults are those of a plain boxed bubble.
class BubbleKind {
public:
    virtual ~BubbleKind() = default;
    virtual BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const = 0;
    // Drawn 4 under the bubble box; an empty block (zero size) for none.
    virtual BubbleBlock belowBubble(const ChatBubbleData&, const BubbleContext&, double) const { return {}; }
    // Extra element at the end of the meta row; an empty block for none.
    virtual BubbleBlock metaBadgeExtra(const ChatBubbleData&, const BubbleContext&) const { return {}; }
    virtual bool isExceedMaxLines(const ChatBubbleData& data, const BubbleContext& ctx) const;
    virtual bool usesMediaLayout(const ChatBubbleData& data) const;
};

}  // namespace bubbles
