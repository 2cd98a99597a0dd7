#pragma once
// Colours and the base width chat bubbles are drawn with. The default is the
// light theme; the chat palettes make others with the same fields. Only the
// fields the bubble views read are kept.
#include <QRgb>
#include <QString>

#include "services/chat_bubble/chat_bubble_data.h"

struct BubbleTheme {
    QRgb myBubbleColor = 0xFF6EA9E6;
    QRgb otherBubbleColor = 0xFFF8F8FF;
    QRgb otherTextColor = 0xFF000000;
    QRgb linkColor = 0xFF1578E3;
    QRgb highlightBorderColor = 0xFF1E88E5;
    QRgb timeColor = 0xFF505050;
    QRgb senderNameColor = 0xFF505050;
    QRgb unreadCountColor = 0xFF1578E3;
    QRgb otherMetaColor = 0xFF000000;
    QRgb otherEditedColor = 0xFF1E88E5;
    QRgb myFooterDividerColor = 0x80FFFFFF;
    QRgb otherFooterDividerColor = 0x4D9E9E9E;
    QRgb replyTextColor = 0xFF000000;
    QRgb replyNameColor = 0xFFBABABA;
    QRgb myReplyDividerColor = 0x80FFFFFF;
    QRgb otherReplyDividerColor = 0xFF9E9E9E;
    QRgb replyThumbColor = 0x1F000000;
    QRgb linkCardColor = 0xFFFFFFFF;
    QRgb linkCardTitleColor = 0xFF232C4B;
    QRgb linkCardTextColor = 0xFF505050;
    QRgb alertColor = 0xFFE53935;
    QRgb cardColor = 0xFFFCFCFE;
    QRgb cardIconColor = 0xFFF6F6F6;
    QRgb cardTextColor = 0xFF000000;
    QRgb cardSubtleColor = 0x80000000;
    QRgb cardDividerColor = 0x409E9E9E;
    QRgb dateChipColor = 0x324E7BC8;
    QRgb dateChipTextColor = 0x78220228;
    double bubbleMaxWidth = 259.96;

    // One constant shared by every caller that gives no theme.
    static const BubbleTheme& defaultTheme();
};

// "BubbleBundlePos." followed by the value's name.
QString bubbleBundlePosText(BubbleBundlePos pos);
