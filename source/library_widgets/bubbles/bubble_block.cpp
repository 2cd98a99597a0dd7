#include "library_widgets/bubbles/bubble_block.h"

#include <algorithm>

#include <QPainter>

namespace bubbles {

void BubbleBlock::place(const BubbleBlock& other, QPointF offset) {
    for (const auto& piece : other.pieces) pieces.push_back({piece.rect.translated(offset), piece.paint});
    for (const auto& hit : other.hits) {
        BubbleHit moved = hit;
        moved.rect = hit.rect.translated(offset);
        hits.push_back(std::move(moved));
    }
}

void BubbleBlock::paint(QPainter& painter, QPointF origin) const {
    for (const auto& piece : pieces) {
        if (!piece.paint) continue;
        painter.save();
        piece.paint(painter, piece.rect.translated(origin));
        painter.restore();
    }
}

const BubbleHit* BubbleBlock::hitAt(QPointF pos) const {
    for (auto it = hits.rbegin(); it != hits.rend(); ++it)
        if (it->rect.contains(pos)) return &*it;
    return nullptr;
}

BubbleBlock columnOf(const std::vector<BubbleBlock>& parts, bool alignEnd) {
    BubbleBlock column;
    double width = 0, y = 0;
    for (const auto& part : parts) width = std::max(width, part.size.width());
    for (const auto& part : parts) {
        column.place(part, QPointF(alignEnd ? width - part.size.width() : 0, y));
        y += part.size.height();
    }
    column.size = QSizeF(width, y);
    return column;
}

namespace bubble_frame_request_detail {
bool& frameRequested() {
    static bool requested = false;
    return requested;
}
}  // namespace bubble_frame_request_detail

void requestBubbleFrame() { bubble_frame_request_detail::frameRequested() = true; }

bool takeBubbleFrameRequest() {
    bool& requested = bubble_frame_request_detail::frameRequested();
    const bool was = requested;
    requested = false;
    return was;
}

// The plain-text line test of the frame lives with the text kind; a kind
// that does not override it never cuts its text.
bool BubbleKind::isExceedMaxLines(const ChatBubbleData&, const BubbleContext&) const { return false; }

bool BubbleKind::usesMediaLayout(const ChatBubbleData& data) const {
    return data.type == MessageType::image || data.type == MessageType::video || data.type == MessageType::audio ||
           data.type == MessageType::document;
}

}  // namespace bubbles
