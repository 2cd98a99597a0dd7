#pragma once
// Small parts bubbles are assembled from, each laid out into a block: the
// reply quote and its thumbnail, the failed-send row, the date and last-read
// dividers, the deleted and system bubbles and the reaction pill.
#include <functional>

#include <QDate>
#include <QDateTime>
#include <QList>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles {

// --- Reply quote -----------------------------------------------------------
inline constexpr double kReplyThumbSide = 32;

enum class ReplyThumbLook { protectedTile, image, boxTile, iconTile, profile };
ReplyThumbLook replyThumbLook(const ReplyData& reply);
// The icon name and colour of a quoted kind's tile; an empty name for none.
std::pair<QString, QRgb> replyThumbIcon(MessageType kind);
void paintReplyThumb(QPainter& painter, const QRectF& rect, const ReplyData& reply, QColor borderColor,
                     QColor spinnerColor);

// The quote, `width` wide; a tap anywhere on it calls onTap.
BubbleBlock replyQuoteBlock(const ReplyData& reply, bool isMine, const BubbleTheme& theme, std::function<void()> onTap,
                            bool overMedia, double width);

// --- Failed send -----------------------------------------------------------
// The local time as the locale's medium date and short time, or the numeric
// form "2024. 03. 05. 09:07" when the locale has no date data.
QString failedSendStamp(const QDateTime& time);
QString failedSendStampFallback(const QDateTime& time);
// Right-aligned in width: the stamp line, then the resend (when onRetry is
// given) and delete buttons.
BubbleBlock failedSendBlock(const ChatBubbleData& data, bool destructiveDelete, std::function<void()> onRetry,
                            std::function<void()> onDelete, double width);

// --- Dividers ----------------------------------------------------------------
// "date_format_md" in the current year, else "date_format_ymd".
QString dateDividerLabel(const QDate& date, const QDate& today);
BubbleBlock dateDividerBlock(const QDateTime& localTime, const BubbleTheme& theme, std::function<void()> onTap,
                             double width);
BubbleBlock lastReadDividerBlock(const BubbleTheme& theme, double width);

// --- Whole bubbles of deleted and system messages -------------------------------
BubbleBlock deletedBubbleBlock(double width);
BubbleBlock systemBubbleBlock(const ChatBubbleData& data, double width);

// --- Reactions -----------------------------------------------------------------
struct BubbleReaction {
    QString emoji;
    int count = 0;
};
// The chip text of a reaction other than the check mark.
QString reactionChipText(const BubbleReaction& reaction);
// The pill of reaction chips (nothing for none); a tap passes the first emoji.
BubbleBlock reactionPillBlock(const QList<BubbleReaction>& reactions, bool isMine,
                              std::function<void(const QString&)> onTap, double maxWidth);

// --- Image gesture ---------------------------------------------------------------
// The pointer over one image of a bubble: a tap opens it; with a handler
// that offers the image menu, a long press or right click opens that menu.
BubbleHit imageContextHit(const ChatBubbleData& data, int index, const QRectF& rect, const BubbleContext& ctx);

// A rounded, tappable label ("chat_btn_resend_spaced" and the like).
BubbleBlock bubbleActionButton(const QString& label, bool destructive, std::function<void()> onTap);

}  // namespace bubbles
