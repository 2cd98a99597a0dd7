#include "library_widgets/bubbles/bubble_factory.h"

#include <QPainter>

namespace bubbles {

// Until the kinds exist a row is its text on one line.
BubbleBlock buildBubbleRow(const ChatBubbleData& data, const BubbleContext& ctx) {
    BubbleBlock row;
    row.size = QSizeF(ctx.availableWidth, 24);
    const QString text = data.text;
    row.pieces.push_back({QRectF(QPointF(), row.size), [text](QPainter& p, const QRectF& r) { p.drawText(r, text); }});
    return row;
}

}  // namespace bubbles
