#include "views/mobile_main/chat_list/chat_invite_members.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/group/group_type.h"
#include "models/group_main.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "services/groups/audience_targets.h"
#include "views/mobile_main/chat_list/korv_chat_member_list.h"

namespace invite_members_detail {

QString inviteLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

}  // namespace invite_members_detail

using invite_members_detail::inviteLabel;

KorvChatInviteMembersView::KorvChatInviteMembersView(std::shared_ptr<GroupMain> group, KorvChatDataPtr chat,
                                                     QStringList memberCodes, InviteCallback onInvite,
                                                     KorvListCardModel& checkModel, QWidget* parent)
    : KorvUserPickList(std::move(group), checkModel, QStringLiteral("invite"), parent),
      _chat(std::move(chat)),
      _memberCodes(std::move(memberCodes)),
      _onInvite(std::move(onInvite)) {
    setObjectName(QStringLiteral("chatInviteMembers"));
    setUpBar(inviteLabel("invite"));
}

KorvChatInviteMembersView::~KorvChatInviteMembersView() = default;

void KorvChatInviteMembersView::decorateBar(lib_korv_ui::KorvNavigationBarOptions& options) {
    if (!invitationOffered() || options.onTapInvitePersonEvent) return;
    QPointer<KorvChatInviteMembersView> self(this);
    options.onTapInvitePersonEvent = [self] {
        if (self) self->openInvitation();
    };
}

void KorvChatInviteMembersView::onComplete() {
    korv::runDetached(completeInvitePersons(), "invite complete");
}

RoomMainPtr KorvChatInviteMembersView::lookRoom() const { return _chat ? _chat->getRoomInfo() : nullptr; }

bool KorvChatInviteMembersView::isDetachedGroup() const {
    return !room_group_context::isJoinedGroupCode(_group->groupCode);
}

QCoro::Task<void> KorvChatInviteMembersView::load() {
    QPointer<KorvChatInviteMembersView> self(this);
    NotificationsProvider::setContext(this);
    try {
        if (!isDetachedGroup()) {
            co_await KORV_INTERFACE_PROVIDER::instance().ensureGroupMembersLoaded(_group->groupCode, true);
            if (!self) co_return;
        }
        co_await updateUserListWholeData();
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[InviteMembers] 그룹 멤버 적재·명단 구성 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    updateSearchedUserData();
}

QCoro::Task<void> KorvChatInviteMembersView::updateUserListWholeData() {
    QPointer<KorvChatInviteMembersView> self(this);
    const QStringList groupCodes{_group->groupCode};
    co_await AudienceTargets::ensureReady(groupCodes);
    if (!self || !isVisible()) co_return;
    collectReachableCandidates(false);
    _candidates.removeIf([this](const UserPtr& u) { return _memberCodes.contains(u->userCode); });
}

QCoro::Task<void> KorvChatInviteMembersView::completeInvitePersons() {
    QPointer<KorvChatInviteMembersView> self(this);
    if (_selectedCount < 1) co_return;
    resetCandidateChecks();
    const QStringList chosen = _selection;
    // A failed callback ends the completion; the sheet stays open.
    if (_onInvite) co_await _onInvite(chosen);
    if (!self) co_return;
    rebuild();
    emit closeRequested();
}

bool KorvChatInviteMembersView::invitationOffered() const {
    const RoomMainPtr room = _chat ? _chat->getRoomInfo() : nullptr;
    const std::shared_ptr<User> me = viewer();
    const bool staff = _group->isGroupAdmin || (me && model_user::isTeacher(*me));
    const bool roomAllows = room && room->private_ != QLatin1String("1") && room->private_ != QLatin1String("3");
    return staff && roomAllows;
}

void KorvChatInviteMembersView::openInvitation() {
    const RoomMainPtr room = _chat ? _chat->getRoomInfo() : nullptr;
    if (isDetachedGroup()) {
        qaivDebugPrint(QStringLiteral("[InviteMembers] 방 그룹 미해석 — 초대장 생성 중단 (groupCode: ") + _group->groupCode +
                       QLatin1Char(')'));
        return;
    }
    if (!room) return;
    if (room->private_ == QLatin1String("3") || room->private_ == QLatin1String("1")) {
        lib_korv_ui::showKorvSnackBar(this, inviteLabel("invitation_blocked_1to1"), std::chrono::seconds(3));
        return;
    }
    RoomInvitationSink::instance().openRoomInvitationPage(this, _group->groupCode, groupTypeName(_group->type),
                                                          room->roomcode);
}

QCoro::Task<void> showInviteMembersSheet(QWidget* context, KorvChatDataPtr chat,
                                         KorvChatInviteMembersView::InviteCallback onInvite) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return;
    std::shared_ptr<GroupMain> group = room_group_context::roomGroupOrDetached(*room);
    QStringList members = room->memberCodes;
    lib_korv_ui::KorvSheetBuilder builder = [group, chat, members, onInvite](std::function<void(QVariant)> close) {
        auto* view = new KorvChatInviteMembersView(group, chat, members, onInvite, KorvListCardModel::shared());
        QObject::connect(view, &KorvChatInviteMembersView::closeRequested, view, [close] { close(QVariant()); });
        return view;
    };
    co_await lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder));
}
