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

class GroupMain;
class KorvListCardModel;
class QLineEdit;
class QVBoxLayout;

namespace lib_korv_ui {
class KorvNavigationBar;
}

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

class KorvChatInviteMembersView : public QWidget {
    Q_OBJECT
public:
    using InviteCallback = std::function<QCoro::Task<void>(QStringList userCodes)>;

    KorvChatInviteMembersView(std::shared_ptr<GroupMain> group, KorvChatDataPtr chat, QStringList memberCodes,
                              InviteCallback onInvite, KorvListCardModel& checkModel, QWidget* parent = nullptr);
    ~KorvChatInviteMembersView() override;

    // The loading after the first frame: the group's members (unless the
    // group is detached), then the candidates. Errors are logged.
    QCoro::Task<void> load();
    QCoro::Task<void> updateUserListWholeData();
    // Recomputes the shown candidates from the query and redraws.
    void updateSearchedUserData();
    // A press on a candidate's card.
    void toggle(const QString& userCode);
    // The "all" button: ticks or unticks the shown candidates.
    void toggleAll();
    // The bar's complete action (disabled below one ticked).
    QCoro::Task<void> completeInvitePersons();
    // The bar's close action.
    void closeThroughBar();
    bool invitationOffered() const;
    void openInvitation();

    const QList<UserPtr>& candidates() const { return _candidates; }
    const QList<UserPtr>& shownCandidates() const { return _shown; }
    const QStringList& selection() const { return _selection; }
    int selectedCount() const { return _selectedCount; }
    bool isDetachedGroup() const;
    QLineEdit* searchField() const { return _searchField; }

Q_SIGNALS:
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void updateBarCount();
    void resetCandidateChecks();
    std::shared_ptr<User> viewer() const;

    std::shared_ptr<GroupMain> _group;
    KorvChatDataPtr _chat;
    QStringList _memberCodes;
    InviteCallback _onInvite;
    KorvListCardModel& _checkModel;
    QList<UserPtr> _candidates;
    QList<UserPtr> _shown;
    QStringList _selection;
    int _selectedCount = 0;
    bool _allTicked = false;
    bool _loadStarted = false;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    QLineEdit* _searchField = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _rows = nullptr;
};

// Shows the picker as a sheet over the context and completes when it closed.
QCoro::Task<void> showInviteMembersSheet(QWidget* context, KorvChatDataPtr chat,
                                         KorvChatInviteMembersView::InviteCallback onInvite);
