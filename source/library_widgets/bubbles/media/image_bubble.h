#pragma once
// The content of a bubble whose message carries pictures: one picture sized
// from its stored dimensions, or a grid of rows. Covers blocked or protected
// pictures, lays the personal-data badge over the content, plays a GIF only
// within 20 s of its message.
#include <optional>

#include <QList>
#include <QRectF>
#include <QSize>

#include "library_widgets/bubbles/bubble_block.h"
#include "library_widgets/bubbles/media/media_common.h"

namespace bubbles::media {

// How many pictures each grid row holds, top to bottom (n >= 2).
QList<int> imageGridRowPlan(int n);

struct ImageGridCell {
    int index = 0;
    QRectF rect;
    Corners corners;
};
// Cells of a grid of n pictures, W wide, 2 apart.
QList<ImageGridCell> imageGridCells(int n, double width, bool hasReply);
double imageGridHeight(int n, double width);

// True when the upper-cased file name, else the upper-cased URL, ends with ".GIF".
bool isGifImage(const ImageItem& item);
// Blocked by moderation, or protected while no picture of the message is blocked.
bool isImageCovered(const ChatBubbleData& data, const ImageItem& item);
// Height of a single picture W wide; `loaded` is the decoded size when the
// stored size is unusable (none while it loads).
double singleImageHeight(const ImageItem& item, double width, std::optional<QSize> loaded = std::nullopt);

class ImageBubbleKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
};

}  // namespace bubbles::media
