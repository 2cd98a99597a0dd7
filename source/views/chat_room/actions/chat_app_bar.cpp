#include "views/chat_room/actions/chat_app_bar.h"

#include <algorithm>

#include <QPointer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/room_title_helper.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "models/chat_message.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/user.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/chat_invite_members.h"
#include "views/mobile_main/chat_list/chat_list_routes.h"
#include "views/chat_room/actions/chat_room_await.h"

namespace chat_room_actions {

namespace app_bar_detail {

constexpr QRgb kDarkTitle = 0xFFE9EAED;
constexpr QRgb kDarkSubtitle = 0xFF9AA0A6;

const User& me() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }

QString nameOf(const User* user) { return user ? getUserNameFromInfomation(user) : QString(); }

}  // namespace app_bar_detail

bool chatAppBarInviteAllowed(const RoomMain& room) {
    if (room.private_ == QLatin1String("1") || room.private_ == QLatin1String("3")) return false;
    return room.roomtype == QLatin1String("2") || room_group_context::isRoomGroupAdmin(room) ||
           room_group_context::isTeacherInRoom(room);
}

QString resolveChatRoomTitle(RoomMain& room) {
    const User& me = app_bar_detail::me();
    if (room.private_ == QLatin1String("1")) return app_bar_detail::nameOf(&me);
    QString title = getRoomTitle(room, getAndsetRoomTitle(room));
    if (!title.isEmpty()) return title;
    const auto other = std::find_if(room.memberCodes.begin(), room.memberCodes.end(),
                                    [&](const QString& c) { return c != me.userCode; });
    if (other == room.memberCodes.end()) return roomText("chatroom_no_partner");
    const auto user = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(room.groupcode, *other, true);
    return app_bar_detail::nameOf(user.get());
}

// ---- the bar

ChatAppBarV2::ChatAppBarV2(ChatAppBarConfig config, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::chat_room, QString(), {}, this);
    layout->addWidget(_bar);
    setConfig(std::move(config));
}

void ChatAppBarV2::setConfig(ChatAppBarConfig config) {
    _config = std::move(config);
    const RoomMainPtr room = _config.chatData ? _config.chatData->getRoomInfo() : nullptr;
    _bar->setTitle(room ? resolveChatRoomTitle(*room) : QString());
    _bar->setOptions(buildOptions());
}

lib_korv_ui::KorvNavigationBarOptions ChatAppBarV2::buildOptions() const {
    using namespace app_bar_detail;
    lib_korv_ui::KorvNavigationBarOptions o;
    const RoomMainPtr room = _config.chatData ? _config.chatData->getRoomInfo() : nullptr;
    if (!room) return o;
    const QString kind = room->private_;
    QFont title = lib_korv_ui::korvFont(20);
    title.setFamilies({QStringLiteral("Noto Sans CJK KR"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Khmer"),
                       QStringLiteral("Noto Sans Thai")});
    o.appbarTitleStyle = title;
    const QColor fore = _config.isDark ? QColor::fromRgba(kDarkTitle) : QColor(Qt::black);
    o.icon_color = fore;
    o.appbarTitleColor = fore;
    o.appbarSubtitleColor = _config.isDark ? QColor::fromRgba(kDarkSubtitle) : QColor(Qt::black);
    o.additional_statusbar_height = _config.topInset;
    o.visible_memberCount = kind == QLatin1String("0") || kind == QLatin1String("4");
    o.isSelfRoom = kind == QLatin1String("1");
    o.chatroom_bg_default = _config.chromeColor;
    o.appbarBlurSize = 5;
    o.label_number = static_cast<int>(room->memberCodes.size());
    o.addtional_unread_count = Badgeprovider::instance().getUnReadFullCount(room->roomcode);
    o.boxBadgeCount = ChatRoomActionScreens::instance().roomBoxBadgeCount(room->roomcode);
    QPointer<const ChatAppBarV2> self(this);
    auto emitter = [self](void (ChatAppBarV2::*signal)()) {
        return [self, signal] {
            if (self) emit(const_cast<ChatAppBarV2*>(self.data())->*signal)();
        };
    };
    o.onCloseEvent = emitter(&ChatAppBarV2::closeRequested);
    o.onTapTitleEvent = emitter(&ChatAppBarV2::titleTapped);
    o.onSearchEvent = emitter(&ChatAppBarV2::searchRequested);
    o.onBoxEvent = emitter(&ChatAppBarV2::boxRequested);
    o.onSettingEvent = emitter(&ChatAppBarV2::settingsRequested);
    if (_config.showSchedule) o.onScheduleEvent = emitter(&ChatAppBarV2::scheduleRequested);
    if (chatAppBarInviteAllowed(*room)) o.onTapInvitePersonEvent = emitter(&ChatAppBarV2::inviteRequested);
    return o;
}

// ---- the actions

ChatRoomAppBarActions::ChatRoomAppBarActions(std::shared_ptr<KorvChatData> chatData,
                                             std::function<QWidget*()> contextOf, bool isNew, bool isPrivateKind,
                                             std::function<QCoro::Task<void>(QString)> announce,
                                             std::function<void(QString)> onJumpToMessage, QObject* parent)
    : QObject(parent),
      _chatData(std::move(chatData)),
      _contextOf(std::move(contextOf)),
      _isNew(isNew),
      _isPrivateKind(isPrivateKind),
      _announce(std::move(announce)),
      _onJumpToMessage(std::move(onJumpToMessage)) {}

QWidget* ChatRoomAppBarActions::liveContext() const { return _contextOf ? _contextOf() : nullptr; }

QCoro::Task<void> ChatRoomAppBarActions::onSettings() {
    QPointer<QWidget> ui(liveContext());
    if (!ui) co_return;
    co_await awaitDoneFor(this, ChatRoomActionScreens::instance().openRoomSettings(
                                    ui, _chatData, assembleWholeMediaLists(), _isPrivateKind, _onJumpToMessage));
}

QCoro::Task<void> ChatRoomAppBarActions::onInvite() {
    QPointer<QWidget> ui(liveContext());
    if (!ui) co_return;
    QPointer<ChatRoomAppBarActions> self(this);
    KorvChatInviteMembersView::InviteCallback onInvite = [self](QStringList codes) -> QCoro::Task<void> {
        if (self) co_await self->onInvitePersons(std::move(codes));
    };
    auto sheet = showInviteMembersSheet(ui, _chatData, std::move(onInvite));
    co_await awaitDoneFor(this, std::move(sheet));
}

QCoro::Task<void> ChatRoomAppBarActions::onInvitePersons(QStringList codes) {
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (codes.isEmpty() || !room) co_return;
    QList<UserPtr> found;
    for (const QString& code : codes) {
        const QList<UserPtr> users =
            co_await awaitFor(this, KORV_GROUP_PROVIDER::instance().checkAndSetupUserPool(room->groupcode, code));
        if (!users.isEmpty() && users.first()) found << users.first();
    }
    if (found.isEmpty()) co_return;
    auto addLocally = [room, codes] {
        for (const QString& code : codes) {
            if (!room->memberCodes.contains(code)) room->memberCodes << code;
        }
        room->memberSetupCompletion();
    };
    if (room->isPendingServerRoom()) {
        addLocally();
        co_return;
    }
    const User& me = app_bar_detail::me();
    korv::Json list = korv::Json::array();
    for (const UserPtr& u : found) {
        list.push_back(korv::Json{{"editor", me.userCode.toStdString()},
                                  {"roomcode", room->roomcode.toStdString()},
                                  {"groupcode", room->groupcode.toStdString()},
                                  {"usercode", u->userCode.toStdString()},
                                  {"del_yn", "N"},
                                  {"force", true},
                                  {"message", ""}});
    }
    const std::optional<QString> answer = co_await awaitFor(
        this, model_room::updateUserRoomInformation(QString::fromStdString(list.dump()), *room));
    if (!answer) {
        // The server did not take them: nobody is added here and nothing is announced.
        qaivDebugCIF(QStringLiteral("[CIF_V2] invite not taken by the server: ") + codes.join(QLatin1Char(',')));
        co_return;
    }
    addLocally();
    const QString myName = app_bar_detail::nameOf(&me);
    QString text;
    if (found.size() == 1) {
        text = korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_invite_announcement_single"),
            {{QStringLiteral("name"), myName}, {QStringLiteral("target"), app_bar_detail::nameOf(found.first().get())}});
    } else {
        text = korv_localization::getLocalizedLabelWithParams(
            QStringLiteral("chat_invite_announcement_multi"),
            {{QStringLiteral("name"), myName}, {QStringLiteral("count"), QString::number(found.size())}});
        for (const UserPtr& u : found) text += app_bar_detail::nameOf(u.get()) + QLatin1Char(' ');
    }
    if (_announce) co_await awaitDoneFor(this, _announce(text));
}

void ChatRoomAppBarActions::onBox() {
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (QWidget* ui = liveContext(); ui && room) ChatRoomActionScreens::instance().openBoxCollection(ui, room->roomcode);
}

void ChatRoomAppBarActions::onSchedule() {
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (QWidget* ui = liveContext(); ui && room) {
        ChatRoomActionScreens::instance().openRoomSchedules(ui, room->roomcode, _chatData->groupCode);
    }
}

QCoro::Task<void> ChatRoomAppBarActions::onTapTitle() {
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    QPointer<QWidget> ui(liveContext());
    if (!room || !ui) co_return;
    const QString kind = room->private_;
    if (kind != QLatin1String("0") && room->memberCodes.size() < 3) {
        const UserPtr me = KORV_INTERFACE_PROVIDER::instance().loginUserPtr();
        UserPtr shown;
        if (kind == QLatin1String("1")) {
            shown = me;
        } else if (kind == QLatin1String("2")) {
            shown = KORV_GROUP_PROVIDER::instance().PickUserFromPool(room->groupcode, QStringLiteral("1"), true);
        } else {
            const QList<UserPtr>& members = room->memberSetupCompletion();
            const auto other = std::find_if(members.begin(), members.end(),
                                            [&](const UserPtr& u) { return u && me && u->userCode != me->userCode; });
            shown = other != members.end() ? *other : (members.isEmpty() ? nullptr : me);
        }
        if (shown) {
            lib_korv_ui::KorvUserProfileOpenSink::instance().openUserProfile(
                ui, room_group_context::roomGroupOrDetached(*room), room, shown);
        }
        co_return;
    }
    korv::runDetached(
        [](QPointer<QWidget> ui, KorvChatDataPtr chat) -> QCoro::Task<void> {
            co_await ChatListRoutesSink::instance().openMemberList(ui, chat);
        }(ui, _chatData),
        "CIF_V2.memberList");
}

WholeMediaLists ChatRoomAppBarActions::assembleWholeMediaLists() const {
    WholeMediaLists lists;
    const RoomMainPtr room = _chatData ? _chatData->getRoomInfo() : nullptr;
    if (!room) return lists;
    const korv::TimePoint cutoff = room->joiningdate - std::chrono::seconds(1);
    const QString me = app_bar_detail::me().userCode;
    auto text = [](const QString& s) { return s.toStdString(); };
    for (const ChatMessagePtr& m : _chatData->messages) {
        if (!m || m->isProtected || m->isDeleted) continue;
        if (m->isBlocked && m->usercode != me) continue;
        const korv::TimePoint sent = korv::parseDateTime(m->utctime).value_or(korv::nowMicros());
        if (sent < cutoff) continue;
        const UserPtr sender = KORV_GROUP_PROVIDER::instance().PickUserFromPool(room->groupcode, m->usercode, true);
        const std::string senderName = text(app_bar_detail::nameOf(sender.get()));
        for (qsizetype i = 0; i < m->msgAttachmentImages.size(); ++i) {
            const korv::Json& image = m->msgAttachmentImages.at(i);
            const korv::Json info = image.value("infomation", korv::Json::object());
            korv::Json item = korv::Json::object();
            item["content_type"] = "IMAGE";
            item["msgcode"] = text(m->msgcode);
            item["bundlekey"] = text(m->msgcode);
            item["bundlekind"] = m->msgAttachmentImages.size() >= 2 ? korv::Json("message") : korv::Json();
            item["extension"] = info.is_object() ? info.value("extension", korv::Json()) : korv::Json();
            item["usercode"] = text(m->usercode);
            item["userinfomation"] = senderName;
            item["index"] = lists.images.size();
            item["fileindex"] = i;
            item["file"] = image.value("file", korv::Json());
            item["cachedfile"] = m->cachedFilePath ? korv::Json(text(*m->cachedFilePath)) : korv::Json();
            item["thumb_w128"] = image.value("thumb_w128", korv::Json());
            item["thumb_w256"] = image.value("thumb_w256", korv::Json());
            item["time"] = text(m->utctime);
            item["imageAnalysis"] = info.is_object() ? info.value("imageAnalysis", korv::Json()) : korv::Json();
            lists.images << item;
        }
        auto addFirst = [&](QList<korv::Json>& list, const QList<korv::Json>& attachments, const char* type) {
            if (attachments.isEmpty()) return;
            const korv::Json& a = attachments.first();
            korv::Json item = korv::Json::object();
            item["content_type"] = type;
            item["msgcode"] = text(m->msgcode);
            item["usercode"] = text(m->usercode);
            item["infomation"] = a.value("infomation", korv::Json());
            item["userinfomation"] = senderName;
            item["index"] = list.size();
            item["file"] = a.value("file", korv::Json());
            if (std::string(type) == "VIDEO") {
                item["thumb_w128"] = a.value("thumb_w128", korv::Json());
                item["thumb_w256"] = a.value("thumb_w256", korv::Json());
            }
            item["time"] = text(m->utctime);
            list << item;
        };
        addFirst(lists.videos, m->msgAttachmentVideos, "VIDEO");
        addFirst(lists.documents, m->msgAttachmentDocuments, "DOCUMENT");
        addFirst(lists.sounds, m->msgAttachmentSounds, "SOUND");
        addFirst(lists.archives, m->msgAttachmentArchives, "ARCHIVE");
        addFirst(lists.executeables, m->msgAttachmentExecuteables, "EXECUTEABLE");
        addFirst(lists.undefineds, m->msgAttachmentUndefineds, "UNDEFINED");
    }
    return lists;
}

}  // namespace chat_room_actions
