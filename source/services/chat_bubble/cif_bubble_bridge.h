#pragma once
// The record half of the bridge every chat screen turns a message into a
// bubble through: the adapter's record completed with what only the screen
// knows (the group-aware sender name and picture, the reply quote, the time
// label and the list-position fields). The message is only read.
#include <functional>
#include <memory>
#include <optional>

#include <QString>

#include "common/korv_clock.h"
#include "services/chat_bubble/chat_bubble_data.h"

class ChatMessage;
class GroupMain;
class User;

// What the screen passes beside the message, with the defaults of a plain row.
struct BubbleBuildArgs {
    std::optional<QString> timeLabel;  // "pass": no time label
    bool isSameUserAsPrevious = false;
    std::optional<korv::TimePoint> previousTime;
    std::optional<QString> senderImage;
    const GroupMain* group = nullptr;  // the room's group, or none
    bool bundleExpanded = false;
    BubbleBundlePos bundlePos = BubbleBundlePos::none;
    bool inTextBundleRun = false;
    std::optional<bool> isLastRead;  // none counts as false
    bool isSearchedItem = false;
    std::function<void()> onBundleToggle;
    std::function<void()> onCancelUpload;
    const ChatMessage* parentMsg = nullptr;  // the replied-to message, when loaded
    std::optional<QString> searchKeyword;
    std::shared_ptr<BubbleTranslateBadge> translateBadge;
    std::shared_ptr<BubbleUploadState> upload;
};

class CifBubbleBridge {
public:
    static ChatBubbleData buildRecord(const ChatMessage& message, const User& sender, const BubbleBuildArgs& args);

    // The sender name a screen draws: the group-aware name with a group,
    // else the name rule of the user's information (current group, viewer).
    static QString displayNameFor(const User& user, const GroupMain* group);
    static QString _getUserName(const User* user, const GroupMain* group);
    // Name with grade, class and number for students, with subject or
    // department and duty for teachers, by the group's kind.
    static QString _buildUserName(const User& user, const GroupMain& group);
    // The stub completed from the parent message; the stub unchanged without
    // one, none without a stub.
    static std::optional<ReplyData> _enrichReply(const std::optional<ReplyData>& stub, const ChatMessage* parentMsg,
                                                 const GroupMain* group);
};
