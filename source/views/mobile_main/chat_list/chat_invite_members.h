#pragma once
// The picker that adds people to an existing room: the people of the room's
// group the user may reach who are not in the room yet, filtered by the words
// typed and ticked one by one or all shown at once. Completion hands the
// ticked codes, in ticking order, to the opening screen, which adds them on
// the server; the picker itself sends nothing. Staff can open the room's
// invitation page from its bar.
#include <functional>
#include <memory>

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"
#include "models/korv_chat_data.h"
#include "models/user.h"
#include "views/mobile_main/chat_list/user_pick_list.h"

class GroupMain;
class KorvListCardModel;

// The room's invitation page belongs to the invitations part of the app;
// until it installs itself the action logs "not wired".
class RoomInvitationSink : public SinkSlot<RoomInvitationSink> {
public:
    static constexpr const char* kSinkName = "RoomInvitationSink";
    virtual ~RoomInvitationSink() = default;
    virtual void openRoomInvitationPage(QWidget* context, const QString& groupCode, const QString& groupTypeName,
                                        const QString& roomCode) {
        (void)context;
        (void)groupCode;
        (void)groupTypeName;
        (void)roomCode;
        notWired("openRoomInvitationPage");
    }
};

class KorvChatInviteMembersView : public KorvUserPickList {
    Q_OBJECT
public:
    using InviteCallback = std::function<QCoro::Task<void>(QStringList userCodes)>;

    KorvChatInviteMembersView(std::shared_ptr<GroupMain> group, KorvChatDataPtr chat, QStringList memberCodes,
                              InviteCallback onInvite, KorvListCardModel& checkModel, QWidget* parent = nullptr);
    ~KorvChatInviteMembersView() override;

    // The loading after the first frame: the group's members (unless the
    // group is detached), then the candidates. Errors are logged.
    QCoro::Task<void> load() override;
    QCoro::Task<void> updateUserListWholeData();
    // The bar's complete action (disabled below one ticked).
    QCoro::Task<void> completeInvitePersons();
    bool invitationOffered() const;
    void openInvitation();

    const QList<UserPtr>& candidates() const { return listedUsers(); }
    const QList<UserPtr>& shownCandidates() const { return shownUsers(); }
    bool isDetachedGroup() const;

protected:
    void decorateBar(lib_korv_ui::KorvNavigationBarOptions& options) override;
    void onComplete() override;
    RoomMainPtr lookRoom() const override;

private:
    KorvChatDataPtr _chat;
    QStringList _memberCodes;
    InviteCallback _onInvite;
};

// Shows the picker as a sheet over the context and completes when it closed.
QCoro::Task<void> showInviteMembersSheet(QWidget* context, KorvChatDataPtr chat,
                                         KorvChatInviteMembersView::InviteCallback onInvite);
