#pragma once
// The two collapsed bundles of the room's list, drawn through the bubble
// kinds: a text bundle (its members' bubbles stacked with their bundle
// positions, a counter row under a repeated text) and an image bundle (a
// two-column grid of thumbnails with an expand button). The room's list
// delegate paints the block at the run's newest index and an empty item at
// the run's other indexes (chat_bundle::BundlePlanner decides which).
#include <functional>

#include <QList>
#include <QString>

#include "library_widgets/bubbles/bubble_block.h"
#include "services/chat_room/chat_bundle_plan.h"

namespace chat_room_bundles {

inline constexpr double kCounterRowHeight = 22;
inline constexpr double kExpandButtonSide = 24;
inline constexpr double kTileRadius = 6;
inline constexpr double kGridRadius = 13;

struct BundleBlockInput {
    const QList<ChatMessagePtr>* list = nullptr;
    chat_bundle::Run run;
    QString myCode;
    // The run continues the sender's previous group (no name line and avatar again).
    bool continuesGroup = false;
    std::function<void()> onToggle;
};

bubbles::BubbleBlock textBundleBlock(const BundleBlockInput& in, const bubbles::BubbleContext& ctx);
// onTileTap: the tile's message as a bubble record and the picture's index in it.
bubbles::BubbleBlock imageBundleBlock(const BundleBlockInput& in, const bubbles::BubbleContext& ctx,
                                      std::function<void(const ChatBubbleData&, int localIdx)> onTileTap);

}  // namespace chat_room_bundles
