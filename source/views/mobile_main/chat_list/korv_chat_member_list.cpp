#include "views/mobile_main/chat_list/korv_chat_member_list.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/cho_hangul.h"
#include "common/debug_log.h"
#include "common/room_group_context.h"
#include "common/user_display_names.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_screen_fill.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_adaptive_alert.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/menus/korv_popup_menu_items.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/user_groups.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/chat_list_separator.h"

namespace member_list_detail {

QString memberLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// Members without the "no user" code, each once, in the given order.
QList<UserPtr> realMembers(const QList<UserPtr>& members) {
    QList<UserPtr> out;
    QSet<QString> seen;
    for (const auto& m : members) {
        if (!m || m->userCode == QLatin1String("0") || seen.contains(m->userCode)) continue;
        seen.insert(m->userCode);
        out << m;
    }
    return out;
}

}  // namespace member_list_detail

using namespace member_list_detail;

bool memberMatchesWord(const User& member, const GroupMain* group, const User* viewer, const QString& lowerWord) {
    const QString text = (getUserNameFromInfomation(&member, group, false, viewer) + member.searching_table).toLower();
    if (text.contains(lowerWord)) return true;
    return !CHO_HANGUL(QStringList{member.userName.toLower()}).events2(lowerWord).isEmpty();
}

void applyGuardianLook(lib_korv_ui::KorvListCardConfig& card, const RoomMain* room, User& member, User& viewer,
                       const GroupMain* group, int width) {
    if (viewer.userType != QLatin1String("1") || member.userType != QLatin1String("3")) return;
    const lib_korv_ui::KorvTinyUserLook look = lib_korv_ui::korvTinyUserLook(room, member, viewer, group, width);
    card.titleColor = QColor::fromRgba(0xFFFF8A00);
    card.description = look.caption;
    const QList<UserPtr> related = member.userRelations();
    const bool hasChild = std::any_of(related.begin(), related.end(),
                                      [](const UserPtr& u) { return u && u->userType == QLatin1String("2"); });
    if (hasChild) {
        card.title += memberLabel("guardian_suffix");
    } else if (!related.isEmpty()) {
        card.title += QStringLiteral(" - ") + memberLabel("linked_user");
    }
}

KorvChatMemberList::KorvChatMemberList(QString title, KorvChatDataPtr chat, QWidget* parent)
    : QWidget(parent), _title(std::move(title)), _chat(std::move(chat)) {
    setObjectName(QStringLiteral("KorvChatMemberList"));
    setFocusPolicy(Qt::StrongFocus);
    lib_korv_ui::fillWithScreenBackground(*this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    lib_korv_ui::KorvNavigationBarOptions options;
    QPointer<KorvChatMemberList> self(this);
    options.onCloseEvent = [self] {
        if (self) Q_EMIT self->closeRequested();
    };
    options.onSearchEvent = [self] {
        if (self) QTimer::singleShot(0, self, [self] { self->setSearchVisible(true); });
    };
    // The title is looked up once more; a text that is no key shows as it is.
    _bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::arrow, korv_localization::getLocalizedLabel(_title),
                                              options, this);
    column->addWidget(_bar);

    _searchRow = new QWidget(this);
    _searchRow->setObjectName(QStringLiteral("memberSearchRow"));
    auto* row = new QHBoxLayout(_searchRow);
    row->setContentsMargins(16, 4, 8, 4);
    _searchField = new QLineEdit(_searchRow);
    _searchField->setObjectName(QStringLiteral("memberSearchField"));
    _searchField->setPlaceholderText(memberLabel("search_user_hint"));
    _searchField->setClearButtonEnabled(true);
    _searchField->setMinimumHeight(36);
    connect(_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (text.isEmpty()) showAllMembers();
        applyListFilter();
    });
    row->addWidget(_searchField, 1);
    auto* close = new QToolButton(_searchRow);
    close->setObjectName(QStringLiteral("memberSearchClose"));
    close->setText(QStringLiteral("✕"));
    close->setAutoRaise(true);
    close->setAccessibleName(memberLabel("close"));
    connect(close, &QToolButton::clicked, this, [this] { setSearchVisible(false); });
    row->addWidget(close);
    _searchRow->hide();
    column->addWidget(_searchRow);

    _scroll = new QScrollArea(this);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setWidgetResizable(true);
    _content = new QWidget(_scroll);
    _items = new QVBoxLayout(_content);
    _items->setContentsMargins(0, 0, 0, 48);
    _items->setSpacing(0);
    _scroll->setWidget(_content);
    column->addWidget(_scroll, 1);

    if (const RoomMainPtr r = room()) {
        r->memberSetupCompletion();
        r->memberSort(false);
        _shown = realMembers(r->members);
        if (!r->isPendingServerRoom()) korv::runDetached(updateUserList(), "MEMBERLIST.updateUserList");
    }
    rebuild();
}

KorvChatMemberList::~KorvChatMemberList() = default;

RoomMainPtr KorvChatMemberList::room() const { return _chat ? _chat->getRoomInfo() : nullptr; }

int KorvChatMemberList::memberCount() const {
    const RoomMainPtr r = room();
    return r ? static_cast<int>(realMembers(r->members).size()) : 0;
}

void KorvChatMemberList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_firstShown) return;
    _firstShown = true;
    QPointer<KorvChatMemberList> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self) return;
        NotificationsProvider::setContext(self);
        korv::runDetached(
            [](QPointer<KorvChatMemberList> page) -> QCoro::Task<void> {
                try {
                    if (!page) co_return;
                    co_await page->bulkUpdateGroupMembers();
                    if (!page) co_return;
                    co_await room_group_context::ensureRoomGroupLoaded(page->room());
                } catch (const std::exception& e) {
                    qaivDebugPrint(QStringLiteral("[MemberList] 진입 시 멤버·그룹 갱신 실패: ") + QString::fromUtf8(e.what()));
                }
                if (page) page->rebuild();
            }(self),
            "MEMBERLIST.enter");
    });
}

void KorvChatMemberList::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F5) {
        korv::runDetached(refreshList(), "MEMBERLIST.F5");
        return;
    }
    if (event->matches(QKeySequence::Find)) {
        setSearchVisible(true);
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        if (_searchVisible) {
            setSearchVisible(false);
        } else {
            Q_EMIT closeRequested();
        }
        return;
    }
    QWidget::keyPressEvent(event);
}

void KorvChatMemberList::setSearchVisible(bool visible) {
    // Hiding keeps the query and what it shows.
    _searchVisible = visible;
    _searchRow->setVisible(visible);
    if (visible) _searchField->setFocus();
}

void KorvChatMemberList::setGridView(bool grid) {
    _grid = grid;
    rebuild();
}

void KorvChatMemberList::setExpanded(bool expanded) {
    _expanded = expanded;
    rebuild();
}

void KorvChatMemberList::showAllMembers() {
    const RoomMainPtr r = room();
    _shown = r ? realMembers(r->members) : QList<UserPtr>{};
}

void KorvChatMemberList::applyListFilter() {
    const RoomMainPtr r = room();
    if (!r) return;
    const QString query = _searchField->text();
    if (query.isEmpty()) {
        r->memberSetupCompletion();
        r->memberSort(false);
        showAllMembers();
        rebuild();
        return;
    }
    const std::shared_ptr<GroupMain> group = room_group_context::roomGroupOrCurrent(*r);
    const std::shared_ptr<User> viewer = room_group_context::meInRoom(*r);
    QList<UserPtr> result = realMembers(r->members);
    for (const QString& rawWord : query.split(QLatin1Char(' '))) {
        const QString word = rawWord.toLower();
        result.removeIf([&](const UserPtr& m) { return !memberMatchesWord(*m, group.get(), viewer.get(), word); });
        qaivDebugPrint(QStringLiteral("[MemberList] 검색어: ") + word + QStringLiteral(" → ") + QString::number(result.size()));
    }
    _shown = result;
    rebuild();
}

QCoro::Task<void> KorvChatMemberList::updateUserList() {
    QPointer<KorvChatMemberList> self(this);
    const RoomMainPtr r = room();
    if (!r) co_return;
    if (!r->isPendingServerRoom()) {
        QStringList codes;
        const LocalDataFence fence;
        try {
            const korv::rest::Result<QStringList> answer = co_await model_user::getCodesOfRoomMembers(r->roomcode);
            if (answer.ok()) codes = answer.value;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[MemberList] 구성원 재조회 실패, 기존 구성원 유지: ") + QString::fromUtf8(e.what()));
        }
        if (fence.stale()) co_return;
        if (!codes.isEmpty()) {
            r->memberCodes = codes;
            r->memberSetupCompletion();
            r->memberSort(false);
        } else {
            qaivDebugPrint(QStringLiteral("[MemberList] 서버 구성원이 비어 있어 기존 구성원 유지: ") + r->roomcode);
        }
    }
    if (self) applyListFilter();
}

QCoro::Task<void> KorvChatMemberList::refreshList() {
    QPointer<KorvChatMemberList> self(this);
    co_await updateUserList();
    if (!self) co_return;
    rebuild();
    co_await resolveUnknownMembers();
}

QCoro::Task<void> KorvChatMemberList::bulkUpdateGroupMembers() {
    QPointer<KorvChatMemberList> self(this);
    const RoomMainPtr r = room();
    if (!r) co_return;
    KORV_GROUP_PROVIDER::BulkOptions options;
    options.groupCode = r->groupcode;
    options.desc = QStringLiteral("MemberList진입");
    const int updated = co_await KORV_GROUP_PROVIDER::instance().getGroupMemberListBulk(options);
    if (updated > 0 && self) co_await updateUserList();
    if (self) co_await resolveUnknownMembers();
}

QCoro::Task<void> KorvChatMemberList::resolveUnknownMembers() {
    QPointer<KorvChatMemberList> self(this);
    const RoomMainPtr r = room();
    if (!r) co_return;
    QList<UserPtr> unknown;
    for (const auto& m : _shown) {
        if (m && m->del_yn == QLatin1String("Y") && m->userCode != QLatin1String("0") && m->userCode != QLatin1String("1")) {
            unknown << m;
        }
    }
    if (unknown.isEmpty()) co_return;
    QStringList codes;
    for (const auto& m : unknown) codes << m->userCode;
    qaivDebugPrint(QStringLiteral("[MemberList] ⚠️ 알 수 없는 사용자 %1명 감지 → 개별 조회: ").arg(unknown.size()) +
                   codes.join(QStringLiteral(", ")));
    bool found = false;
    const QString groupCode = r->groupcode;
    for (const QString& code : codes) {
        const QList<UserPtr> answer = co_await KORV_GROUP_PROVIDER::instance().checkAndSetupUserPool(groupCode, code);
        if (!answer.isEmpty() && answer.first() && answer.first()->userCode == code) {
            qaivDebugPrint(QStringLiteral("[MemberList] ✅ 복구: ") + answer.first()->userName + QLatin1Char('(') + code +
                           QLatin1Char(')'));
            found = true;
        }
    }
    if (!found || !self) co_return;
    r->memberSetupCompletion();
    r->memberSort(false);
    showAllMembers();
    rebuild();
    qaivDebugPrint(QStringLiteral("[MemberList] 🔄 알 수 없는 사용자 복구 후 리스트 갱신 완료"));
}

void KorvChatMemberList::rebuild() {
    while (QLayoutItem* item = _items->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const RoomMainPtr r = room();
    lib_korv_ui::KorvGroupSeparater section;
    section.type = lib_korv_ui::GroupSeparatorType::members;
    section.count = memberCount();
    section.expanded = _expanded;
    section.gridView = !_grid;
    QPointer<KorvChatMemberList> self(this);
    section.onFold = [self] {
        if (self) self->setExpanded(!self->_expanded);
    };
    section.onView = [self] {
        if (self) self->setGridView(!self->_grid);
    };
    auto* header = new KorvSectionSeparatorWidget(section, _content);
    header->setObjectName(QStringLiteral("memberSection"));
    _items->addWidget(header);
    if (_expanded && r) {
        const std::shared_ptr<User> viewer = room_group_context::meInRoom(*r);
        const std::shared_ptr<GroupMain> group = room_group_context::roomGroupOrCurrent(*r);
        if (_grid) {
            const int rows = static_cast<int>((_shown.size() + 4) / 5);
            for (int i = 0; i < rows; ++i) _items->addWidget(buildGridRow(i, viewer, group));
        } else {
            for (const auto& m : _shown) _items->addWidget(buildListCard(m, viewer, group));
        }
    }
    _items->addStretch(1);
}

bool KorvChatMemberList::mayOpenMemberMenu(const UserPtr& member) const {
    const RoomMainPtr r = room();
    if (!r || !member) return false;
    const std::shared_ptr<User> viewer = room_group_context::meInRoom(*r);
    if (!viewer || viewer->userType != QLatin1String("1")) return false;
    if (member->userCode == viewer->userCode) return false;
    return r->private_ != QLatin1String("3");
}

QWidget* KorvChatMemberList::buildGridRow(int row, const UserPtr& viewer, const std::shared_ptr<GroupMain>& group) {
    auto* line = new QWidget(_content);
    line->setObjectName(QStringLiteral("memberGridRow"));
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(7, 4, 7, 4);
    layout->setSpacing(0);
    for (int column = 0; column < 5; ++column) {
        const int index = row * 5 + column;
        if (index >= _shown.size()) {
            layout->addStretch(1);
            continue;
        }
        lib_korv_ui::KorvTinyUserItemConfig config;
        config.chat = _chat;
        config.users = _shown;
        config.index = index;
        config.viewer = viewer;
        config.group = group;
        config.screenWidth = std::max(320, width());
        auto* cell = new lib_korv_ui::KorvTinyUserItem(config, line);
        const auto openMenu = [this](QPoint global, std::shared_ptr<User> user) {
            if (mayOpenMemberMenu(user)) korv::runDetached(showMemberPopupMenu(global, user), "MEMBERLIST.menu");
        };
        connect(cell, &lib_korv_ui::KorvTinyUserItem::longPressed, this, openMenu);
        connect(cell, &lib_korv_ui::KorvTinyUserItem::secondaryTapped, this, openMenu);
        layout->addWidget(cell, 1);
    }
    return line;
}

QWidget* KorvChatMemberList::buildListCard(const UserPtr& member, const UserPtr& viewer,
                                           const std::shared_ptr<GroupMain>& group) {
    lib_korv_ui::KorvListCardConfig card;
    card.kind = lib_korv_ui::KorvListCardType::selectitem;
    card.thumbnail = member->userImagethumb;
    card.title = getUserNameFromInfomation(member.get(), group.get(), false, viewer.get());
    card.description = member->userDesc;
    card.descriptionColor = lib_korv_ui::KorvTheme::current().onSurfaceAt(0.6);
    card.badge = 0;
    if (viewer) applyGuardianLook(card, room().get(), *member, *viewer, group.get(), std::max(320, width()));
    auto* widget = new lib_korv_ui::KorvListCardWidget(card, nullptr, _content);
    widget->setObjectName(QStringLiteral("memberCard_") + member->userCode);
    QPointer<KorvChatMemberList> self(this);
    connect(widget, &lib_korv_ui::KorvListCardWidget::cardPressed, this, [self, member] {
        if (!self) return;
        const RoomMainPtr r = self->room();
        if (!r) return;
        lib_korv_ui::KorvUserProfileOpenSink::instance().openUserProfile(self, room_group_context::roomGroupOrDetached(*r),
                                                                         r, member);
    });
    connect(widget, &lib_korv_ui::KorvListCardWidget::secondaryTapped, this, [self, member](QPoint global) {
        if (self && self->mayOpenMemberMenu(member)) korv::runDetached(self->showMemberPopupMenu(global, member), "MEMBERLIST.menu");
    });
    return widget;
}

QCoro::Task<void> KorvChatMemberList::showMemberPopupMenu(QPoint globalPos, UserPtr member) {
    if (!mayOpenMemberMenu(member)) co_return;
    const RoomMainPtr r = room();
    const bool enabled = r->roomtype == QLatin1String("1") || r->private_ == QLatin1String("4");
    const QColor text = lib_korv_ui::KorvTheme::current().onSurfaceAt(enabled ? 1.0 : 0.35);
    std::vector<lib_korv_ui::KorvPopupMenuEntry<QString>> entries;
    entries.push_back(lib_korv_ui::buildKorvPopupMenuItem(QStringLiteral("person_remove"), true, memberLabel("chatroom_kick_menu"),
                                                          QStringLiteral("kick"), std::optional<QColor>(text)));
    QPointer<KorvChatMemberList> self(this);
    QCoro::Task<std::optional<QString>> menu = lib_korv_ui::showKorvValueMenu(this, globalPos, std::move(entries));
    const std::optional<QString> chosen = co_await std::move(menu);
    if (!self || !chosen || !enabled) co_return;
    if (r->private_ == QLatin1String("4") && !r->isProjectCreator()) {
        showKorvAdaptiveAlert(this, QString(), memberLabel("chatroom_kick_only_creator"));
        co_return;
    }
    const std::shared_ptr<GroupMain> group = room_group_context::roomGroupOrCurrent(*r);
    const std::shared_ptr<User> viewer = room_group_context::meInRoom(*r);
    const QString name = getUserNameFromInfomation(member.get(), group.get(), false, viewer.get());
    const QString question = korv_localization::getLocalizedLabelWithParams(QStringLiteral("cml_confirm_kick_member"),
                                                                          {{QStringLiteral("name"), name}});
    QCoro::Task<bool> ask = lib_korv_ui::showKorvAdaptiveConfirm(this, question, QString(), QStringLiteral("ok"),
                                                                 QStringLiteral("cancel"));
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !self) co_return;
    co_await kickMember(member);
}

QCoro::Task<void> KorvChatMemberList::kickMember(UserPtr member) {
    QPointer<KorvChatMemberList> self(this);
    const RoomMainPtr r = room();
    if (!r || !member) co_return;
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json record = korv::Json::object();
    record["editor"] = me.userCode.toStdString();
    record["roomcode"] = r->roomcode.toStdString();
    record["userroomour"] = "";
    record["groupcode"] = room_group_context::roomGroupCodeOf(*r).toStdString();
    record["usercode"] = member->userCode.toStdString();
    record["del_yn"] = "Y";
    record["message"] = "";
    korv::Json list = korv::Json::array();
    list.push_back(record);
    qaivDebugPrint(QStringLiteral("채팅방 멤버 내보내기: ") + member->userName + QStringLiteral(" from ") + r->roomname);
    const std::shared_ptr<GroupMain> group = room_group_context::roomGroupOrCurrent(*r);
    const std::shared_ptr<User> viewer = room_group_context::meInRoom(*r);
    const QString name = getUserNameFromInfomation(member.get(), group.get(), false, viewer.get());
    bool removed = false;
    const LocalDataFence fence;
    try {
        const QString body = QString::fromStdString(list.dump());
        const std::optional<QString> answer = co_await model_room::updateUserRoomInformation(body);
        // A refused removal changes nothing here and tells nobody.
        if (!answer) throw std::runtime_error("the server did not take the removal");
        if (fence.stale()) co_return;
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_UPDATE_ROOMINFO(*r);
        r->memberCodes.removeAll(member->userCode);
        r->memberSetupCompletion();
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_KICKED_FROM_ROOM(member->userCode, *r);
        removed = true;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("_kickMember 오류: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (!removed) {
        lib_korv_ui::showKorvSnackBar(this, memberLabel("chatroom_kick_failed"), std::chrono::seconds(3));
        co_return;
    }
    showAllMembers();
    rebuild();
    const QString done = korv_localization::getLocalizedLabelWithParams(QStringLiteral("cml_kicked_member_done"),
                                                                      {{QStringLiteral("name"), name}});
    lib_korv_ui::showKorvSnackBar(this, done, std::chrono::seconds(2));
}
