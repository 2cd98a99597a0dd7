#pragma once
// The frame every bubble kind is drawn in: the row by sender side (avatar,
// name, time, share button, failed-send row, bottom row), the bubble box
// (fill, corners by bundle position, tail, widths, paddings, meta badges,
// footer of a cut text, bundle toggle, highlight), the sending overlay and
// the link card. Built fresh from the record for every layout.
#include <functional>
#include <memory>

#include <QList>

#include "library_widgets/bubbles/bubble_block.h"
#include "library_widgets/bubbles/bubble_parts.h"

namespace bubbles {

inline constexpr double kBubbleRadius = 13;
inline constexpr double kBubbleRowMargin = 8;
inline constexpr double kAvatarColumn = 28;
inline constexpr double kAvatarSide = 34;
inline constexpr double kOtherColumnX = kBubbleRowMargin + kAvatarColumn + 10;
inline constexpr double kSendingOpacity = 0.72;

// The payload's compatibility, from its version: negative versions are
// invalid metadata, 0 and 1 supported, later ones need an update.
enum class BubbleSupport { supported, updateRequired, invalidMetadata };
BubbleSupport bubbleSupport(const ChatBubbleData& data);
// Shown as a legacy preview: an unsupported version that is neither
// deleted, nor protected, nor reported.
bool isLegacyPreviewRecord(const ChatBubbleData& data);

double effectiveBubbleMaxWidth(const BubbleContext& ctx);
// The same for a theme and the chat area's width.
double effectiveBubbleMaxWidth(const BubbleTheme& theme, double availableWidth);
bool bubblePiiFlag(const ChatBubbleData& data);
bool bubbleEmojiOnly(const ChatBubbleData& data);
bool bubbleTimeLabelShown(const ChatBubbleData& data);
double bubbleMinimumWidth(bool pii, bool edited, bool isProtected);

struct BubbleCorners {
    double topLeft = 0, topRight = 0, bottomRight = 0, bottomLeft = 0;
};
BubbleCorners bubbleCorners(BubbleBundlePos pos);

struct BubblePadding {
    double left = 0, top = 0, right = 0, bottom = 0;
};
BubblePadding bubblePadding(BubbleBundlePos pos, bool hasReply, bool hasToggle);

bool bubbleShowsTail(const ChatBubbleData& data);
bool bubbleShowsShareButton(const ChatBubbleData& data);
// The handler also opens a menu per image and the record has images.
bool bubbleTargetsImageMenu(const ChatBubbleData& data, const BubbleContext& ctx);

// The meta badge row of a short bubble (personal data, edited, moderation,
// then the extra element).
BubbleBlock metaBadgeRow(const ChatBubbleData& data, const BubbleContext& ctx, const BubbleBlock& extra);
// The kind's content, followed for a legacy preview by the update notice.
BubbleBlock contentWithCompatibilityNotice(const BubbleKind& kind, const ChatBubbleData& data,
                                           const BubbleContext& ctx, double maxWidth);
// The inline compact update notice (title, colour; tappable when onTap).
BubbleBlock compatibilityNoticeBlock(const QString& title, QColor color, std::function<void()> onTap, double maxWidth);
// Shows the update guidance (installed by the app; tests record calls).
using BubbleUpdateGuidance = std::function<void(QWidget* context, bool invalidMetadata)>;
void setBubbleUpdateGuidance(BubbleUpdateGuidance guidance);
void showBubbleUpdateGuidance(QWidget* context, bool invalidMetadata);

// --- Link card ---------------------------------------------------------------------
// Height of the thumbnail area on a card `width` wide (0 when there is none).
double linkThumbnailHeight(const LinkItem& item, double width);
QColor linkThumbnailBackground(const LinkItem& item);
BubbleBlock linkCardBlock(const LinkItem& item, const BubbleContext& ctx, double width);

// --- Bottom row ---------------------------------------------------------------------
struct BubbleScheduleChip {
    int count = 0;
    bool anyOpen = false;    // at least one schedule is not over yet
    bool extracting = false; // an extraction of the message is running
};
// What lives beside the records: reactions and schedules of a message. The
// chat screen installs its providers' answers; none draws neither.
class BubbleBottomSource {
public:
    virtual ~BubbleBottomSource() = default;
    virtual QList<BubbleReaction> reactions(const QString& roomcode, const QString& msgcode) const = 0;
    virtual BubbleScheduleChip schedules(const QString& roomcode, const QString& msgcode) const = 0;
    virtual void openReactionSheet(const ChatBubbleData& data, QWidget* context) = 0;
};
void setBubbleBottomSource(BubbleBottomSource* source);
BubbleBlock bottomRowBlock(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth);

// Where the frame put things, for the tests and the screen's scrolling.
struct BubbleRowGeometry {
    QRectF box;  // the bubble box in row coordinates
    bool tail = false;
    bool filled = true;
    bool meta = false;
    bool footer = false;
    double minimumWidth = 0;
    BubblePadding padding;
};

// The whole row of a record drawn by a kind.
BubbleBlock buildFramedRow(const BubbleKind& kind, const ChatBubbleData& data, const BubbleContext& ctx,
                           BubbleRowGeometry* geometry = nullptr);

}  // namespace bubbles
