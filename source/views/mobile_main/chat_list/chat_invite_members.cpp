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
    : QWidget(parent),
      _group(std::move(group)),
      _chat(std::move(chat)),
      _memberCodes(std::move(memberCodes)),
      _onInvite(std::move(onInvite)),
      _checkModel(checkModel) {
    setObjectName(QStringLiteral("chatInviteMembers"));
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    QPointer<KorvChatInviteMembersView> self(this);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.visible_complete = true;
    options.listCardModel = &_checkModel;
    options.onTapCompleteEvent = [self] {
        if (self && self->_selectedCount >= 1) korv::runDetached(self->completeInvitePersons(), "invite complete");
    };
    options.onCloseEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->closeThroughBar(); });
    };
    options.onSearchEvent = [self] {
        if (!self) return;
        const bool show = !self->_searchField->parentWidget()->isVisible();
        self->_searchField->parentWidget()->setVisible(show);
        if (!show) self->_searchField->clear();
    };
    if (invitationOffered()) {
        options.onTapInvitePersonEvent = [self] {
            if (self) self->openInvitation();
        };
    }
    QFont titleFont = font();
    titleFont.setPixelSize(18);
    options.appbarTitleStyle = titleFont;
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::invite, inviteLabel("invite"), options, this);
    column->addWidget(_bar);

    // The search row: "all" on the left, then the query.
    auto* searchRow = new QWidget(this);
    searchRow->setObjectName(QStringLiteral("inviteSearchRow"));
    auto* row = new QHBoxLayout(searchRow);
    row->setContentsMargins(16, 4, 16, 4);
    auto* all = new QPushButton(inviteLabel("all"), searchRow);
    all->setObjectName(QStringLiteral("inviteAll"));
    all->setFlat(true);
    connect(all, &QPushButton::clicked, this, &KorvChatInviteMembersView::toggleAll);
    row->addWidget(all);
    _searchField = new QLineEdit(searchRow);
    _searchField->setObjectName(QStringLiteral("inviteSearchField"));
    _searchField->setPlaceholderText(inviteLabel("search_user_hint"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setMinimumHeight(36);
    row->addWidget(_searchField, 1);
    connect(_searchField, &QLineEdit::textChanged, this, [this] { updateSearchedUserData(); });
    column->addWidget(searchRow);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    _content = new QWidget(scroll);
    _rows = new QVBoxLayout(_content);
    _rows->setContentsMargins(0, 0, 0, 0);
    _rows->setSpacing(0);
    _rows->addStretch(1);
    scroll->setWidget(_content);
    column->addWidget(scroll, 1);
    updateBarCount();
}

KorvChatInviteMembersView::~KorvChatInviteMembersView() = default;

std::shared_ptr<User> KorvChatInviteMembersView::viewer() const { return room_group_context::meInGroup(*_group); }

bool KorvChatInviteMembersView::isDetachedGroup() const {
    return !room_group_context::isJoinedGroupCode(_group->groupCode);
}

void KorvChatInviteMembersView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loadStarted) return;
    _loadStarted = true;
    QPointer<KorvChatInviteMembersView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self) korv::runDetached(self->load(), "invite load");
    });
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
    const QList<KorvChatDataPtr> chats = KORV_INTERFACE_PROVIDER::instance().getChatDataByGroupInfo(*_group);
    const QString myCode = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    _candidates.clear();
    QSet<QString> keys;
    auto add = [&](const UserPtr& u) {
        if (!u || u->userCode == myCode) return;
        const QString key = u->groupCode + QLatin1Char('/') + u->userCode;
        if (keys.contains(key)) return;
        keys.insert(key);
        _candidates << u;
    };
    if (myCode == QLatin1String("1")) {
        for (const UserPtr& u : KORV_GROUP_PROVIDER::instance().userPool())
            if (u && u->groupCode == _group->groupCode) add(u);
    } else {
        for (const UserPtr& u : AudienceTargets::reachableIn(*_group, chats)) add(u);
    }
    _candidates.removeIf([this](const UserPtr& u) { return _memberCodes.contains(u->userCode); });
}

void KorvChatInviteMembersView::updateSearchedUserData() {
    const QString query = _searchField->text();
    if (query.isEmpty()) {
        _shown = _candidates;
    } else {
        const std::shared_ptr<User> me = viewer();
        QList<UserPtr> result = _candidates;
        for (const QString& rawWord : query.split(QLatin1Char(' '))) {
            const QString word = rawWord.toLower();
            result.removeIf([&](const UserPtr& u) { return !memberMatchesWord(*u, _group.get(), me.get(), word); });
        }
        _shown = result;
    }
    std::stable_sort(_shown.begin(), _shown.end(),
                     [](const UserPtr& a, const UserPtr& b) { return a->userName < b->userName; });
    if (query.isEmpty()) _candidates = _shown;
    rebuild();
}

void KorvChatInviteMembersView::rebuild() {
    while (_rows->count() > 1) {
        QLayoutItem* item = _rows->takeAt(0);
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::shared_ptr<User> me = viewer();
    const RoomMainPtr room = _chat ? _chat->getRoomInfo() : nullptr;
    int index = 0;
    for (const UserPtr& u : _shown) {
        lib_korv_ui::KorvListCardConfig card;
        card.kind = lib_korv_ui::KorvListCardType::selectitem;
        card.thumbnail = u->userImagethumb;
        card.title = getUserNameFromInfomation(u.get(), _group.get(), false, me.get());
        card.description = u->userDesc;
        card.descriptionColor = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6);
        card.badge = 0;
        card.use_checkbutton = true;
        card.hasModel = true;
        card.selectionCode = u->userCode;
        if (me) applyGuardianLook(card, room.get(), *u, *me, _group.get(), std::max(320, width()));
        auto* widget = new lib_korv_ui::KorvListCardWidget(card, &_checkModel, _content);
        widget->setObjectName(QStringLiteral("inviteCard_") + u->userCode);
        const QString code = u->userCode;
        connect(widget, &lib_korv_ui::KorvListCardWidget::cardPressed, this, [this, code] { toggle(code); });
        _rows->insertWidget(index++, widget);
    }
    updateBarCount();
}

void KorvChatInviteMembersView::updateBarCount() {
    lib_korv_ui::KorvNavigationBarOptions options = _bar->options();
    options.label_number = _selectedCount;
    options.disable_complete = _selectedCount < 1;
    options.listCardModel = &_checkModel;
    _bar->setOptions(options);
}

void KorvChatInviteMembersView::toggle(const QString& userCode) {
    const bool ticked = _checkModel.getCheckState(userCode);
    qaivDebugPrint(QStringLiteral("touchCard : ") + userCode + QLatin1Char(' ') +
                   (ticked ? QStringLiteral("false") : QStringLiteral("true")));
    if (ticked) {
        _selection.removeAll(userCode);
    } else if (!_selection.contains(userCode)) {
        _selection << userCode;
    }
    qaivDebugPrint(QStringLiteral("----- ") + _selection.join(QStringLiteral(", ")));
    _checkModel.updateCheckState(userCode, !ticked);
    _selectedCount = _selection.size();
    updateBarCount();
}

void KorvChatInviteMembersView::toggleAll() {
    _allTicked = !_allTicked;
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const UserPtr& u : _shown) {
        states.append({u->userCode, _allTicked});
        if (_allTicked) {
            if (!_selection.contains(u->userCode)) _selection << u->userCode;
        } else {
            _selection.removeAll(u->userCode);
        }
    }
    _checkModel.updateCheckStateBatch(states);
    _selectedCount = _selection.size();
    updateBarCount();
}

void KorvChatInviteMembersView::resetCandidateChecks() {
    QList<std::pair<QString, std::optional<bool>>> states;
    for (const UserPtr& u : _candidates) states.append({u->userCode, false});
    _checkModel.updateCheckStateBatch(states);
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

void KorvChatInviteMembersView::closeThroughBar() {
    if (isVisible()) {
        resetCandidateChecks();
        rebuild();
    }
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

void KorvChatInviteMembersView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        closeThroughBar();
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        _searchField->parentWidget()->setVisible(true);
        _searchField->setFocus();
        return;
    }
    QWidget::keyPressEvent(event);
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
