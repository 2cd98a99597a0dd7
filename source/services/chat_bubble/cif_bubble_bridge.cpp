#include "services/chat_bubble/cif_bubble_bridge.h"

#include "common/user_display_names.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/user.h"
#include "services/chat_bubble/bubble_upload_link.h"
#include "services/chat_bubble/chat_message_adapter.h"
#include "services/chat_bubble/reply_preview_resolver.h"

QString CifBubbleBridge::_buildUserName(const User& user, const GroupMain& group) {
    const QString kind = getUserTypeENGCodeName(user);
    const QString& name = user.userName;
    const auto joined = [](const QString& text) { return text.trimmed(); };
    const QString deptAndDuty = joined(name + QLatin1Char(' ') + user.userDept + QLatin1Char(' ') + user.userDuty);
    if (isSchoolRelated(group.type)) {
        if (kind == QLatin1String("teacher")) {
            if (!user.userGrade.isEmpty())
                return joined(name + QLatin1Char(' ') + user.userSubject + QLatin1Char(' ') + user.userGrade +
                              QLatin1Char('-') + user.userClass);
            if (!user.userSubject.isEmpty()) return name + QLatin1Char(' ') + user.userSubject;
            return deptAndDuty;
        }
        if (kind == QLatin1String("student"))
            return joined(name + QLatin1Char(' ') + user.userGrade + QLatin1Char('-') + user.userClass +
                          QLatin1Char('-') + user.userNumber);
        return name;
    }
    if (group.type == GroupType::CORP && (kind == QLatin1String("teacher") || kind == QLatin1String("student")))
        return deptAndDuty;
    return name;
}

QString CifBubbleBridge::_getUserName(const User* user, const GroupMain* group) {
    if (user && group) return _buildUserName(*user, *group);
    return getUserNameFromInfomation(user);
}

QString CifBubbleBridge::displayNameFor(const User& user, const GroupMain* group) { return _getUserName(&user, group); }

std::optional<ReplyData> CifBubbleBridge::_enrichReply(const std::optional<ReplyData>& stub,
                                                      const ChatMessage* parentMsg, const GroupMain* group) {
    if (!stub) return std::nullopt;
    if (!parentMsg) return stub;
    KORV_INTERFACE_PROVIDER& session = KORV_INTERFACE_PROVIDER::instance();
    QString groupCode;
    if (group) {
        groupCode = group->groupCode;
    } else if (const auto room = session.getRoomInfofromRoomCode(parentMsg->roomcode)) {
        // Looked up through the session, not ChatMessage::roomInfo, which
        // caches into the shared message.
        groupCode = room->groupcode.isEmpty() ? session.loginUserInfo().groupCode : room->groupcode;
    } else {
        groupCode = session.loginUserInfo().groupCode;
    }
    const std::shared_ptr<User> sender = session.PickUserFromPool(groupCode, parentMsg->usercode, true);
    const QString senderName = _getUserName(sender.get(), group);
    std::optional<QString> senderImage;
    if (sender) {
        if (!sender->userImagethumb.isEmpty())
            senderImage = sender->userImagethumb;
        else if (!sender->userImage.isEmpty())
            senderImage = sender->userImage;
    }
    return ReplyPreviewResolver::resolve(stub->msgcode, *parentMsg, senderImage, senderName);
}

ChatBubbleData CifBubbleBridge::buildRecord(const ChatMessage& message, const User& sender, const BubbleBuildArgs& args) {
    ChatBubbleData d = ChatMessageAdapter::fromChatMessage(
        message, {args.isSearchedItem, args.isLastRead.value_or(false), args.isSameUserAsPrevious});
    d.userName = _getUserName(&sender, args.group);
    d.userImage = args.senderImage;
    d.reply = d.compatibility().support == ContentSupport::supported
                  ? _enrichReply(d.reply, args.parentMsg, args.group)
                  : std::nullopt;
    d.timeLabel = args.timeLabel;
    d.previousTime = args.previousTime;
    d.bundlePos = args.bundlePos;
    d.onBundleToggle = args.onBundleToggle;
    d.bundleExpanded = args.bundleExpanded;
    d.translateBadge = args.translateBadge;
    d.inTextBundleRun = args.inTextBundleRun;
    d.searchKeyword = args.searchKeyword;
    // An upload in flight shows the registry's progress unless the screen gave its own.
    const QString uploadCode = bubbleUploadCodeOf(message);
    d.upload = args.upload ? args.upload : bubbleUploadStateFor(uploadCode);
    d.onCancelUpload = args.onCancelUpload ? args.onCancelUpload : bubbleUploadCancelFor(uploadCode);
    return d;
}
