#include "views/mobile_main/home/korv_group_home.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/staff_checks.h"
#include "library_widgets/foundation/korv_screen_fill.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "platform/async.h"
#include "views/mobile_main/chat_list/korv_chat_list_view.h"
#include "views/mobile_main/home/group_home_screens.h"
#include "views/mobile_main/screen_presence.h"
#include "views/mobile_main/shop/shopping_view.h"

namespace group_home_detail {

struct TabLook {
    const char* icon;
    const char* selectedIcon;
};

TabLook lookOf(GroupHomeTab kind, bool schoolGroup) {
    switch (kind) {
        case GroupHomeTab::publicRooms: return {"forum_outlined", "forum"};
        case GroupHomeTab::personal: return {"chat_bubble_outline", "chat_bubble"};
        case GroupHomeTab::announce:
            return schoolGroup ? TabLook{"notification_important_outlined", "notification_important"}
                               : TabLook{"article_outlined", "article"};
        case GroupHomeTab::productionBoard: return {"article_outlined", "article"};
        case GroupHomeTab::schoolLife: return {"event_note_outlined", "event_note"};
        case GroupHomeTab::shopping: return {"shopping_bag_outlined", "shopping_bag"};
    }
    return {"article_outlined", "article"};
}

// The icon font carries filled shapes only for some names: an outlined name
// it lacks is drawn filled, the colour telling selected from not.
QString drawableIcon(const char* name, const char* fallback) {
    const QString icon = QString::fromLatin1(name);
    return lib_korv_ui::materialCodePoint(icon) ? icon : QString::fromLatin1(fallback);
}

// One item of the bottom bar: an icon, a red count when above 0, no label.
class GroupHomeTabButton : public QWidget {
public:
    GroupHomeTabButton(QString icon, bool selected, int count, QWidget* parent)
        : QWidget(parent), _icon(std::move(icon)), _selected(selected), _count(count) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setMinimumHeight(56);
    }
    std::function<void()> onTap;
    void setCount(int count) {
        if (count == _count) return;
        _count = count;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& theme = lib_korv_ui::KorvTheme::current();
        const QColor colour = _selected ? theme.onSurface : theme.onSurfaceAt(0.6);
        const QRectF box(width() / 2.0 - 18, height() / 2.0 - 14, 36, 28);
        lib_korv_ui::paintMaterialIcon(p, box, _icon, colour, _selected ? 26 : 24);
        if (hasFocus()) {
            p.setPen(QPen(theme.onSurfaceAt(0.4), 1, Qt::DotLine));
            p.drawRoundedRect(rect().adjusted(4, 4, -4, -4), 6, 6);
        }
        if (_count <= 0) return;
        lib_korv_ui::KorvCountLabelConfig badge;
        badge.count = _count;
        badge.useOne = true;
        badge.color = lib_korv_ui::KorvColors::kBadgeRed;
        const QSizeF s = lib_korv_ui::KorvCountLabelWidget::sizeFor(badge);
        p.save();
        p.translate(box.right() + 6, box.top() - 2);
        p.scale(0.7, 0.7);
        lib_korv_ui::KorvCountLabelWidget::paint(p, QPointF(-s.width(), 0), badge);
        p.restore();
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) && onTap) {
            onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    QString _icon;
    bool _selected;
    int _count;
};

class GroupHomeBar : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const auto& theme = lib_korv_ui::KorvTheme::current();
        p.fillRect(rect(), theme.scaffoldBackground);
        p.setPen(QPen(theme.onSurfaceAt(0.05), 0.5));
        p.drawLine(QPointF(0, 0.25), QPointF(width(), 0.25));
    }
};

}  // namespace group_home_detail

using namespace group_home_detail;

QString Korv_GroupHome::presenceCode(GroupHomeTab kind) {
    switch (kind) {
        case GroupHomeTab::publicRooms: return QStringLiteral("public_chatlist");
        case GroupHomeTab::personal: return QStringLiteral("personal_chatlist");
        case GroupHomeTab::announce: return QStringLiteral("announcements_collection");
        case GroupHomeTab::productionBoard: return QStringLiteral("production_board");
        case GroupHomeTab::schoolLife: return QStringLiteral("school_life");
        case GroupHomeTab::shopping: return QStringLiteral("shopping_life");
    }
    return QString();
}

bool Korv_GroupHome::isSchoolGroup(GroupType type) {
    switch (type) {
        case GroupType::SCH_ELEMENTARY:
        case GroupType::SCH_MIDDLE:
        case GroupType::SCH_HIGH:
        case GroupType::SCH_ALTERNATIVE:
        case GroupType::SCH_UNIVERSITY:
        case GroupType::SCH_INTERNATIONAL:
        case GroupType::EDU_ACADEMY: return true;
        default: return false;
    }
}

bool Korv_GroupHome::isSchool() const {
    switch (_group.type) {
        case GroupType::SCH_ELEMENTARY:
        case GroupType::SCH_MIDDLE:
        case GroupType::SCH_HIGH:
        case GroupType::SCH_ALTERNATIVE:
        case GroupType::SCH_UNIVERSITY:
        case GroupType::SCH_INTERNATIONAL: return true;
        default: return false;
    }
}

Korv_GroupHome::Korv_GroupHome(bool sendInitialSignal, GroupMain group, int tabIndex, bool withGlobalKey,
                               QWidget* parent)
    : QWidget(parent),
      _sendInitialSignal(sendInitialSignal),
      _group(std::move(group)),
      _index(tabIndex) {
    Q_UNUSED(withGlobalKey)
    setObjectName(QStringLiteral("Korv_GroupHome"));
    lib_korv_ui::fillWithScreenBackground(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    _body = new QStackedWidget(this);
    layout->addWidget(_body, 1);
    _bar = new GroupHomeBar(this);
    _bar->setObjectName(QStringLiteral("groupHomeBar"));
    _barLayout = new QHBoxLayout(_bar);
    _barLayout->setContentsMargins(0, 0, 0, 0);
    _barLayout->setSpacing(0);
    layout->addWidget(_bar);

    auto& session = KORV_INTERFACE_PROVIDER::instance();
    connect(&session, &KORV_INTERFACE_PROVIDER::changed, this, [this] { rebuild(); });
    session.setGroupHomeState(this);
    connect(&Badgeprovider::instance(), &Badgeprovider::changed, this, [this] { rebuildBar(); });
    alignCurrentGroup();
    rebuild();
}

Korv_GroupHome::~Korv_GroupHome() {
    sendExitSignal();
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    if (session.groupHomeState() == this) session.setGroupHomeState(nullptr);
}

void Korv_GroupHome::sendExitSignal() {
    // A widget is never rebuilt inside its route: going away always means
    // the user left the group.
    screen_presence::leaveToGroupList(QStringLiteral("GROUPHOME.dispose"),
                                      QStringLiteral("[GROUPHOME_DISPOSE] exit signal 실패: "));
}

void Korv_GroupHome::alignCurrentGroup() {
    const QString code = _group.groupCode;
    if (code == QLatin1String("0")) return;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const auto current = groups.fnCurrentGroupInfo();
    const bool aligned = session.loginUserInfo().groupCode == code && current && current->groupCode == code;
    if (aligned) return;
    const auto found = groups.getUserGroup(code);
    if (found.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[GROUPHOME] 그룹이 내 목록에 없음 — 전역 그룹/내 행 유지(스테일 전달 안 함) group=") + code);
        return;
    }
    groups.setCurrentGroup(found.first());
    QPointer<Korv_GroupHome> self(this);
    korv::runDetached(
        [](QPointer<Korv_GroupHome> home, GroupMain group, User me) -> QCoro::Task<void> {
            try {
                co_await KORV_INTERFACE_PROVIDER::instance().updateLoginUserInfo(std::move(group), std::move(me));
                if (home) home->rebuild();
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[GROUPHOME] 내 행 재조회 실패(무해): ") + QString::fromUtf8(e.what()));
            }
        }(self, *found.first(), session.loginUserInfo()),
        "GROUPHOME.updateLoginUserInfo");
}

void Korv_GroupHome::countSharedRooms() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    int count = 0;
    for (const auto& chat : session.publicUserChatData()) {
        if (!chat || chat->groupCode != _group.groupCode) continue;
        const RoomMainPtr room = chat->getRoomInfo();
        if (room && !room->isDeleted) ++count;
    }
    if (count < 1) {
        for (const auto& room : session.roomStructure().public_) {
            if (room && room->groupcode == _group.groupCode && !room->isDeleted) ++count;
        }
    }
    _roomCount = count;
}

QList<GroupHomeTab> Korv_GroupHome::computeTabs() const {
    QList<GroupHomeTab> tabs;
    if (_roomCount > 0) tabs << GroupHomeTab::publicRooms;
    tabs << GroupHomeTab::personal << GroupHomeTab::productionBoard;
    if (isSchool()) tabs << GroupHomeTab::announce << GroupHomeTab::schoolLife;
    if (isHALVEK_CREW()) tabs << GroupHomeTab::shopping;
    return tabs;
}

void Korv_GroupHome::rebuild() {
    countSharedRooms();
    _tabs = computeTabs();
    if (!_selected && _index >= 0 && _index < _tabs.size()) _selected = _tabs[_index];
    if (!_selected) _selected = GroupHomeTab::personal;
    // A kind asked for that is no tab yet stays asked for: it shows once the
    // tab exists (the group's first shared room), the own rooms meanwhile.
    GroupHomeTab shown = *_selected;
    if (!_tabs.contains(shown)) shown = _tabs.contains(GroupHomeTab::personal) ? GroupHomeTab::personal : _tabs.first();
    _index = static_cast<int>(_tabs.indexOf(shown));
    _shown = shown;
    _body->setCurrentWidget(screenOf(shown));
    rebuildBar();
}

QWidget* Korv_GroupHome::screenOf(GroupHomeTab kind) {
    if (kind == GroupHomeTab::publicRooms || kind == GroupHomeTab::personal) {
        // One chat list serves both chat tabs: switching keeps its search and tags.
        const KORVROOMTYPE scope = kind == GroupHomeTab::publicRooms ? KORVROOMTYPE::public_ : KORVROOMTYPE::personal;
        if (!_chatList) {
            _chatList = new KorvChatListView(_group, scope, _sendInitialSignal, _body);
            connect(_chatList, &KorvChatListView::leaveGroupRequested, this, &Korv_GroupHome::closeRequested);
            _body->addWidget(_chatList);
        } else {
            _chatList->setRoomType(scope);
        }
        return _chatList;
    }
    const int key = static_cast<int>(kind);
    if (QWidget* made = _screens.value(key)) return made;
    auto& screens = GroupHomeScreensSink::instance();
    QWidget* screen = nullptr;
    switch (kind) {
        case GroupHomeTab::publicRooms:
        case GroupHomeTab::personal: break;
        case GroupHomeTab::announce: screen = screens.announcements(_group, _body); break;
        case GroupHomeTab::productionBoard:
            screen = screens.productionBoard(_group, KORV_INTERFACE_PROVIDER::instance().loginUserInfo(), _body);
            break;
        case GroupHomeTab::schoolLife: screen = screens.schoolLife(_group, _body); break;
        case GroupHomeTab::shopping: screen = new ShoppingView(_body); break;
    }
    _body->addWidget(screen);
    _screens.insert(key, screen);
    return screen;
}

QWidget* Korv_GroupHome::currentScreen() const { return _body->currentWidget(); }

void Korv_GroupHome::rebuildBar() {
    // A button may be the one whose click is running: it goes after the event.
    while (QLayoutItem* item = _barLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const bool schoolGroup = isSchoolGroup(_group.type);
    auto& badges = Badgeprovider::instance();
    const QList<GroupHomeTab> tabs = _tabs;
    for (int i = 0; i < tabs.size(); ++i) {
        const TabLook look = lookOf(tabs[i], schoolGroup);
        const bool selected = i == _index;
        const QString icon = selected ? QString::fromLatin1(look.selectedIcon) : drawableIcon(look.icon, look.selectedIcon);
        int count = 0;
        if (tabs[i] == GroupHomeTab::publicRooms) count = badges.publicCount();
        if (tabs[i] == GroupHomeTab::personal) count = badges.personalCount();
        auto* button = new GroupHomeTabButton(icon, selected, count, _bar);
        button->setObjectName(QStringLiteral("groupHomeTab_") + presenceCode(tabs[i]));
        button->setAccessibleName(presenceCode(tabs[i]));
        QPointer<Korv_GroupHome> self(this);
        button->onTap = [self, i, tabs] {
            if (!self) return;
            QTimer::singleShot(0, self, [self, i, tabs] {
                if (self) korv::runDetached(self->onTap(i, tabs), "GROUPHOME.tab");
            });
        };
        _barLayout->addWidget(button, 1);
    }
}

QCoro::Task<void> Korv_GroupHome::onTap(int index, QList<GroupHomeTab> tabs) {
    if (index < 0 || index >= tabs.size()) co_return;
    const GroupHomeTab kind = tabs[index];
    const QString code = presenceCode(kind);
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    korv::Json& last = link.presenceSignal;
    if (!last.is_object()) last = korv::Json::object();
    const bool samePlace = korv::json::textForm(last, "roomcode", QString()) == code &&
                           korv::json::textForm(last, "groupcode", QString()) == _group.groupCode;
    if (!samePlace) {
        korv::Json signal = last;
        signal["groupcode"] = _group.groupCode.toStdString();
        signal["roomcode"] = code.toStdString();
        QPointer<Korv_GroupHome> self(this);
        try {
            co_await screen_presence::send(signal, QStringLiteral("GROUPHOME.tab"));
        } catch (const std::exception& e) {
            // The place stays the one last sent, so the next tap tries again.
            qaivDebugPrint(QStringLiteral("[GROUPHOME] tab signal failed: ") + QString::fromUtf8(e.what()));
            co_return;
        }
        KORV_SOCKETSERVICE_PROVIDER::instance().presenceSignal = signal;
        if (!self) co_return;
    }
    _index = index;
    _selected = kind;
    rebuild();
}

QCoro::Task<void> Korv_GroupHome::navigateToTab(GroupHomeTab kind, std::optional<qint64> boardId) {
    if (kind == GroupHomeTab::productionBoard && boardId) {
        setKorvPreferInt(QStringLiteral("recent_board"), _group.groupCode, QStringLiteral("board_main"), *boardId);
    }
    countSharedRooms();
    const QList<GroupHomeTab> tabs = computeTabs();
    const int position = static_cast<int>(tabs.indexOf(kind));
    if (position < 0) {
        _selected = kind;
        rebuild();
        co_return;
    }
    if (position != _index) co_await onTap(position, tabs);
}

void Korv_GroupHome::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_firstShown) return;
    _firstShown = true;
    QTimer::singleShot(0, this, [this] {
        NotificationsProvider::setContext(this);
        rebuild();
    });
}
