#include "views/mobile_main/screen_presence.h"
#include "views/mobile_main/group_lobby/korv_group_lobby.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "library_widgets/foundation/korv_screen_fill.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

using korv_localization::getLocalizedLabel;
using lib_korv_ui::korvFont;
using lib_korv_ui::KorvTheme;

namespace group_lobby_detail {

constexpr int kHeaderHeight = 260;
constexpr int kToolbarHeight = 56;
const QColor kFollowRed = QColor(0xFF, 0x6B, 0x6B);
const QColor kFollowBlue = QColor(0x00, 0x95, 0xFF);

// The circular heart beside the name: filled on red while followed, an
// outline on translucent white otherwise, a spinner while a request runs.
class FollowToggle : public QAbstractButton {
public:
    explicit FollowToggle(QWidget* parent) : QAbstractButton(parent), _spin(new QVariantAnimation(this)) {
        setFixedSize(36, 36);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("followToggle"));
        _spin->setStartValue(0.0);
        _spin->setEndValue(1.0);
        _spin->setDuration(1000);
        _spin->setLoopCount(-1);
        connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    }
    void setState(bool followed, bool busy) {
        _followed = followed;
        _busy = busy;
        setEnabled(!busy);
        setAccessibleName(getLocalizedLabel(followed ? QStringLiteral("interest_group_remove")
                                                     : QStringLiteral("interest_group_add")));
        if (busy) _spin->start();
        else _spin->stop();
        update();
    }
    bool followed() const { return _followed; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(_followed ? kFollowRed : QColor(255, 255, 255, 64));
        p.drawEllipse(r);
        if (_busy) {
            lib_korv_ui::KorvActivityIndicator::paint(p, r.center(), 8, _spin->currentValue().toDouble(), Qt::white);
        } else {
            lib_korv_ui::paintMaterialIcon(p, r.adjusted(8, 8, -8, -8),
                                           _followed ? QStringLiteral("favorite") : QStringLiteral("favorite_border"),
                                           Qt::white, 18);
        }
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
    }

private:
    bool _followed = false;
    bool _busy = false;
    QVariantAnimation* _spin;
};

// A small chip of the header (location, homepage) on translucent white.
class HeroChip : public QAbstractButton {
public:
    HeroChip(const QString& icon, const QString& text, QWidget* parent) : QAbstractButton(parent), _icon(icon) {
        setText(text);
        setFont(korvFont(12, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFixedSize(sizeHint());
    }
    QSize sizeHint() const override { return QSize(QFontMetrics(font()).horizontalAdvance(text()) + 40, 28); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(255, 255, 255, 90), 1));
        p.setBrush(QColor(255, 255, 255, underMouse() ? 80 : 50));
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        lib_korv_ui::paintMaterialIcon(p, QRectF(10, r.center().y() - 7, 14, 14), _icon, Qt::white, 14);
        p.setPen(Qt::white);
        p.drawText(r.adjusted(28, 0, -8, 0), Qt::AlignVCenter | Qt::AlignLeft, text());
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    QString _icon;
};

// The pill of the toolbar that opens the group (members only).
class OpenPill : public QAbstractButton {
public:
    explicit OpenPill(QWidget* parent) : QAbstractButton(parent) {
        setText(getLocalizedLabel(QStringLiteral("open")));
        setFont(korvFont(14, QFont::Bold));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setObjectName(QStringLiteral("lobbyOpen"));
        setFixedSize(QFontMetrics(font()).horizontalAdvance(text()) + 36, 34);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        p.setPen(Qt::NoPen);
        p.setBrush(underMouse() ? kFollowBlue.darker(110) : kFollowBlue);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        p.setPen(Qt::white);
        p.drawText(r, Qt::AlignCenter, text());
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, r.height() / 2);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }
};

// The toolbar over the header: transparent while expanded, the page
// background once collapsed.
class Toolbar : public QWidget {
public:
    explicit Toolbar(QWidget* parent) : QWidget(parent) {}
    void setSolid(bool solid) {
        _solid = solid;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        if (!_solid) return;
        QPainter p(this);
        p.fillRect(rect(), KorvTheme::current().scaffoldBackground);
        p.fillRect(QRect(0, height() - 1, width(), 1), KorvTheme::current().divider);
    }

private:
    bool _solid = false;
};

// The pinned tab strip's background: the page background.
class TabStripBackground : public QWidget {
public:
    explicit TabStripBackground(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), KorvTheme::current().scaffoldBackground);
        p.fillRect(QRect(0, height() - 1, width(), 1), KorvTheme::current().divider);
    }
};

}  // namespace group_lobby_detail

using namespace group_lobby_detail;

// ---------------------------------------------------------------- state

bool lobbySchoolHasBoardKey(const OrgMeta& meta, const QStringList& names) {
    if (!meta.cmsConfig || !meta.cmsConfig->is_object()) return false;
    for (auto it = meta.cmsConfig->begin(); it != meta.cmsConfig->end(); ++it) {
        if (!names.contains(QString::fromStdString(it.key()).toLower())) continue;
        const korv::Json& v = it.value();
        const QString text = v.is_string() ? QString::fromStdString(v.get<std::string>())
                                           : (v.is_null() ? QString() : QString::fromStdString(v.dump()));
        if (!text.trimmed().isEmpty()) return true;
    }
    return false;
}

KorvGroupLobbyState::KorvGroupLobbyState(GroupMain group, QWidget* context)
    : QObject(context), _group(std::move(group)), _context(context) {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    _previousGroup = groups.fnCurrentGroupInfo();
    groups.setCurrentGroup(std::make_shared<GroupMain>(_group));
    _schoolLayout = isK12School() && _group.orgMeta.has_value();
    if (_schoolLayout) resolveSchoolBoardTabs();
    // The follow state is read from the followed groups, which other devices
    // and windows change too.
    connect(&groups, &KORV_GROUP_PROVIDER::changed, this, &KorvGroupLobbyState::changed);
}

KorvGroupLobbyState::~KorvGroupLobbyState() {
    if (_previousGroup) KORV_GROUP_PROVIDER::instance().setCurrentGroup(_previousGroup);
}

void KorvGroupLobbyState::resolveSchoolBoardTabs() {
    _showNoticeTab = true;
    _showFamilyLetterTab = true;
    if (!_group.orgMeta) return;
    const bool notice = lobbySchoolHasBoardKey(*_group.orgMeta, {QStringLiteral("notice")});
    const bool family = lobbySchoolHasBoardKey(
        *_group.orgMeta, {QStringLiteral("familyletter"), QStringLiteral("family"), QStringLiteral("news")});
    if (notice || family) {
        _showNoticeTab = notice;
        _showFamilyLetterTab = family;
    }
}

QStringList KorvGroupLobbyState::tabLabels() const {
    QStringList out;
    if (_showNoticeTab) out << QStringLiteral("board_notice");
    if (_showFamilyLetterTab) out << QStringLiteral("announcement_home_label");
    out << QStringLiteral("announcement_schedule_label") << QStringLiteral("group_timetable_meal");
    return out;
}

bool KorvGroupLobbyState::isMember() const {
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == _group.groupCode) return true;
    }
    return false;
}

bool KorvGroupLobbyState::isInterestGroup() const {
    return KORV_GROUP_PROVIDER::instance().isInterestGroup(_group.groupCode);
}

bool KorvGroupLobbyState::isK12School() const {
    switch (_group.type) {
        case GroupType::SCH_ELEMENTARY:
        case GroupType::SCH_MIDDLE:
        case GroupType::SCH_HIGH:
        case GroupType::SCH_ALTERNATIVE:
        case GroupType::SCH_INTERNATIONAL: return true;
        default: return false;
    }
}

bool KorvGroupLobbyState::showLocationButton() const {
    switch (_group.type) {
        case GroupType::COMMUNITY:
        case GroupType::FAMILY:
        case GroupType::UNDEFINED: return false;
        default: return true;
    }
}

std::optional<QString> KorvGroupLobbyState::groupAddress() const { return group_pages::lobbyAddress(_group); }

bool KorvGroupLobbyState::hasHomePage() const { return group_pages::homePage(_group).has_value(); }

void KorvGroupLobbyState::onScrollChanged(int offset, int topInset) {
    const int threshold = (kHeaderHeight - kToolbarHeight) - topInset - 20;
    const bool collapsed = offset > threshold;
    if (collapsed == _headerCollapsed) return;
    _headerCollapsed = collapsed;
    Q_EMIT headerCollapsedChanged(collapsed);
    Q_EMIT changed();
}

void KorvGroupLobbyState::setBusy(bool busy) {
    _busy = busy;
    Q_EMIT changed();
}

void KorvGroupLobbyState::showErrorDialog(const QString& message) {
    if (!_context) return;
    korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QString(), message), "lobby error alert");
}

void KorvGroupLobbyState::toggleFollow() {
    if (_busy) return;
    if (isInterestGroup()) removeFromInterestGroup();
    else addToInterestGroup();
}

void KorvGroupLobbyState::addToInterestGroup() {
    if (_busy) return;
    korv::runDetached(runFollow(), "lobby follow");
}

void KorvGroupLobbyState::removeFromInterestGroup() {
    if (_busy) return;
    korv::runDetached(runUnfollow(), "lobby unfollow");
}

QCoro::Task<void> KorvGroupLobbyState::runFollow() {
    setBusy(true);
    const group_pages::InterestOutcome out =
        co_await group_pages::awaitFor(this, group_pages::follow(_group, false));
    using Kind = group_pages::InterestOutcome::Kind;
    if (out.kind == Kind::refused) {
        showErrorDialog(getLocalizedLabel(QStringLiteral("interest_group_register_failed")));
    } else if (out.kind == Kind::error) {
        showErrorDialog(korv_localization::getLocalizedLabelWithParams(QStringLiteral("group_about_error_occurred"),
                                                                        {{QStringLiteral("error"), out.error}}));
    } else if (_context) {
        const QString text = QStringLiteral("'") + _group.groupName + QStringLiteral("' ") +
                             getLocalizedLabel(QStringLiteral("interest_group_registered_msg"));
        korv::runDetached(lib_korv_ui::showKorvAdaptiveAlert(_context, QStringLiteral("interest_group_registered"), text),
                          "lobby followed alert");
    }
    setBusy(false);
}

QCoro::Task<void> KorvGroupLobbyState::runUnfollow() {
    const QString message = QStringLiteral("'") + _group.groupName + QStringLiteral("' ") +
                            getLocalizedLabel(QStringLiteral("interest_group_unregistered_msg"));
    setBusy(true);
    const bool confirmed = co_await group_pages::awaitFor(
        this, lib_korv_ui::showKorvAdaptiveConfirm(_context, message, QStringLiteral("interest_group_unregistered"),
                                                   QStringLiteral("release"), QStringLiteral("cancel")));
    if (!confirmed) {
        setBusy(false);
        co_return;
    }
    const group_pages::InterestOutcome out = co_await group_pages::awaitFor(this, group_pages::unfollow(_group));
    using Kind = group_pages::InterestOutcome::Kind;
    if (out.kind == Kind::refused) {
        showErrorDialog(getLocalizedLabel(QStringLiteral("interest_group_unregister_failed")));
    } else if (out.kind == Kind::error) {
        showErrorDialog(korv_localization::getLocalizedLabelWithParams(QStringLiteral("group_about_error_occurred"),
                                                                        {{QStringLiteral("error"), out.error}}));
    }
    setBusy(false);
}

void KorvGroupLobbyState::openGroup() { korv::runDetached(runOpenGroup(), "lobby open group"); }

QCoro::Task<void> KorvGroupLobbyState::runOpenGroup() {
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const auto mine = groups.getUserGroup(_group.groupCode);
    if (mine.isEmpty() || !mine.first()) co_return;
    const std::shared_ptr<GroupMain> record = mine.first();
    groups.setCurrentGroup(record);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    co_await group_pages::awaitFor(
        this, [](GroupMain g, User u) -> QCoro::Task<korv::Unit> {
            co_await KORV_INTERFACE_PROVIDER::instance().updateLoginUserInfo(std::move(g), std::move(u));
            co_return korv::Unit{};
        }(*record, session.loginUserInfo()));
    Q_EMIT groupHomeRequested(*record);
}

void KorvGroupLobbyState::sendLobbySignal() {
    const QString description = QStringLiteral("KorvGroupLobby(") + _group.groupName + QStringLiteral(")");
    screen_presence::announce(screen_presence::placeSignal(_group.groupCode, QStringLiteral("grouplobby"), description),
                              description, QStringLiteral("[GROUP_LOBBY] presence failed: "));
}

void KorvGroupLobbyState::openHomePage() {
    if (const auto url = group_pages::homePage(_group)) group_pages::openWebAddress(url->toString());
}

void KorvGroupLobbyState::searchMapWithOptions() {
    korv::runDetached(KorvMapLauncher::searchWithOptions(_context, groupAddress().value_or(QString()), _group.groupName),
                      "lobby map");
}

void KorvGroupLobbyState::searchAddressOnMap() {
    if (const auto address = groupAddress()) KorvMapLauncher::searchLocation(*address);
}

// ---------------------------------------------------------------- screen

KorvGroupLobby::KorvGroupLobby(GroupMain group, QWidget* parent)
    : QWidget(parent), _state(new KorvGroupLobbyState(std::move(group), this)) {
    setObjectName(QStringLiteral("KorvGroupLobby"));
    lib_korv_ui::fillWithScreenBackground(*this);

    _page = new QScrollArea(this);
    _page->setObjectName(QStringLiteral("lobbyPage"));
    _page->setFrameShape(QFrame::NoFrame);
    _page->setWidgetResizable(true);
    _page->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    if (_state->isSchoolLayout()) _page->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(_page);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeroHeader());
    column->addWidget(_state->isSchoolLayout() ? buildSchoolContent() : buildGeneralContent(), 1);
    _page->setWidget(content);
    lib_korv_ui::showSurfaceThrough(_page);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(_page);

    buildToolbar();
    connect(_page->verticalScrollBar(), &QScrollBar::valueChanged, this, &KorvGroupLobby::onScroll);
    connect(_state, &KorvGroupLobbyState::changed, this, &KorvGroupLobby::refresh);
    connect(_state, &KorvGroupLobbyState::groupHomeRequested, this, &KorvGroupLobby::groupHomeRequested);
    refresh();
}

KorvGroupLobby::~KorvGroupLobby() = default;

void KorvGroupLobby::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_signalSent) return;
    _signalSent = true;
    // After the first frame.
    QTimer::singleShot(0, this, [this] { _state->sendLobbySignal(); });
}

void KorvGroupLobby::returnedFromGroupHome() { _state->sendLobbySignal(); }

QWidget* KorvGroupLobby::buildHeroHeader() {
    const GroupMain& g = _state->group();
    auto* hero = new group_pages::GroupBackdrop(g, group_pages::GroupBackdrop::Veil::darkGradient, this);
    hero->setObjectName(QStringLiteral("lobbyHero"));
    hero->setFixedHeight(kHeaderHeight);
    auto* v = new QVBoxLayout(hero);
    v->setContentsMargins(20, kToolbarHeight + 4, 20, 18);
    v->setSpacing(8);
    v->addStretch();
    auto* top = new QHBoxLayout();
    top->setSpacing(14);
    top->addWidget(new group_pages::GroupPicture(g, 80, 18, false, hero), 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    texts->addStretch();
    auto* badgeRow = new QHBoxLayout();
    auto* badge = new group_pages::GroupKindBadge(g.type, hero);
    badge->setObjectName(QStringLiteral("kindBadge"));
    badgeRow->addWidget(badge);
    badgeRow->addStretch();
    texts->addLayout(badgeRow);
    auto* nameRow = new QHBoxLayout();
    nameRow->setSpacing(10);
    auto* name = group_pages::heroName(g.groupName, hero);
    name->setObjectName(QStringLiteral("lobbyName"));
    nameRow->addWidget(name, 1);
    auto* toggle = new FollowToggle(hero);
    connect(toggle, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::toggleFollow);
    _followToggle = toggle;
    nameRow->addWidget(toggle, 0, Qt::AlignVCenter);
    texts->addLayout(nameRow);
    top->addLayout(texts, 1);
    v->addLayout(top);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    if (!g.groupDesc.isEmpty()) {
        auto* desc = new QLabel(hero);
        desc->setObjectName(QStringLiteral("lobbyHeroDesc"));
        desc->setFont(korvFont(13));
        QPalette white = desc->palette();
        white.setColor(QPalette::WindowText, Qt::white);
        desc->setPalette(white);
        desc->setText(QFontMetrics(desc->font()).elidedText(g.groupDesc.simplified(), Qt::ElideRight, 360));
        desc->setToolTip(g.groupDesc);
        row->addWidget(desc, 1);
    } else {
        row->addStretch(1);
    }
    if (_state->showLocationButton()) {
        auto* chip = new HeroChip(QStringLiteral("place"), getLocalizedLabel(QStringLiteral("group_location_label")), hero);
        chip->setObjectName(QStringLiteral("locationChip"));
        connect(chip, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::searchMapWithOptions);
        row->addWidget(chip);
    }
    if (_state->hasHomePage()) {
        auto* chip = new HeroChip(QStringLiteral("language"), getLocalizedLabel(QStringLiteral("group_homepage_label")), hero);
        chip->setObjectName(QStringLiteral("homepageChip"));
        connect(chip, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::openHomePage);
        row->addWidget(chip);
    }
    v->addLayout(row);
    return hero;
}

QWidget* KorvGroupLobby::buildGeneralContent() {
    const GroupMain& g = _state->group();
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("lobbyGeneral"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(20, 20, 20, 32);
    v->setSpacing(6);

    // 1. The follow button, for others than members.
    _followButton = new group_pages::GroupActionButton(QString(), {}, body);
    _followButton->setObjectName(QStringLiteral("followButton"));
    connect(_followButton, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::toggleFollow);
    v->addWidget(_followButton);

    // 2. The description.
    v->addWidget(group_pages::sectionHeader(QStringLiteral("introduction"), body));
    const bool noDescription = g.groupDesc.isEmpty();
    v->addWidget(group_pages::textCard(noDescription ? getLocalizedLabel(QStringLiteral("no_intro_registered")) : g.groupDesc,
                                       body, noDescription, QStringLiteral("descriptionText")));

    // 3. The address.
    v->addWidget(group_pages::sectionHeader(QStringLiteral("address_label"), body));
    if (const auto address = _state->groupAddress()) {
        auto* row = new group_pages::GroupCardRow(QStringLiteral("place"), *address, QString(), QColor(0xE7, 0x4C, 0x3C), body);
        row->setObjectName(QStringLiteral("addressCard"));
        connect(row, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::searchAddressOnMap);
        v->addWidget(row);
    } else {
        auto* card = group_pages::textCard(getLocalizedLabel(QStringLiteral("no_address_registered")), body, true);
        card->setObjectName(QStringLiteral("noAddressCard"));
        v->addWidget(card);
    }

    // 4. The links.
    v->addWidget(group_pages::sectionHeader(QStringLiteral("group_quick_links"), body));
    if (_state->showLocationButton() || _state->hasHomePage()) {
        auto* row = new QHBoxLayout();
        row->setSpacing(10);
        if (_state->showLocationButton()) {
            auto* map = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_view_map")),
                                                           {QStringLiteral("map"), QColor(0x34, 0x98, 0xDB), false}, body);
            map->setObjectName(QStringLiteral("mapButton"));
            connect(map, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::searchMapWithOptions);
            row->addWidget(map, 1);
        }
        if (_state->hasHomePage()) {
            auto* home = new group_pages::GroupActionButton(getLocalizedLabel(QStringLiteral("group_homepage_label")),
                                                            {QStringLiteral("language"), QColor(0x2E, 0xCC, 0x71), false},
                                                            body);
            home->setObjectName(QStringLiteral("homepageButton"));
            connect(home, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::openHomePage);
            row->addWidget(home, 1);
        }
        v->addLayout(row);
    } else {
        auto* card = group_pages::textCard(getLocalizedLabel(QStringLiteral("no_link_registered")), body, true);
        card->setObjectName(QStringLiteral("noLinkCard"));
        v->addWidget(card);
    }
    v->addStretch();
    return body;
}

QWidget* KorvGroupLobby::buildSchoolContent() {
    const GroupMain& g = _state->group();
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("lobbySchool"));
    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    _tabBar = new QTabBar(body);
    _tabBar->setObjectName(QStringLiteral("schoolTabs"));
    _tabBar->setExpanding(false);
    _tabBar->setUsesScrollButtons(true);
    _tabBar->setDrawBase(false);
    _tabBar->setFont(korvFont(15, QFont::DemiBold));
    const auto& theme = KorvTheme::current();
    _tabBar->setStyleSheet(QStringLiteral("QTabBar::tab{background:transparent;border:none;padding:10px 14px;color:%1;}"
                                          "QTabBar::tab:selected{color:%2;border-bottom:3px solid %3;}")
                               .arg(theme.onSurfaceAt(0.55).name(QColor::HexArgb), theme.onSurface.name(QColor::HexArgb),
                                    theme.primary.name(QColor::HexArgb)));
    _tabContent = new QStackedWidget(body);
    _tabContent->setObjectName(QStringLiteral("schoolTabContent"));
    const QString code = g.groupCode;
    const auto announcements = [&](int initialTab) {
        // The announcements view of the school boards is not built yet.
        return group_pages::notWiredPlaceholder(
            QStringLiteral("Announcement_Collection_View(groupCodeOverride=%1, initialTabIndex=%2)").arg(code).arg(initialTab),
            _tabContent);
    };
    for (const QString& key : _state->tabLabels()) {
        // "&" would mark a shortcut letter in a tab's text.
        _tabBar->addTab(getLocalizedLabel(key).replace(QLatin1Char('&'), QStringLiteral("&&")));
        if (key == QLatin1String("board_notice")) _tabContent->addWidget(announcements(0));
        else if (key == QLatin1String("announcement_home_label")) _tabContent->addWidget(announcements(1));
        else if (key == QLatin1String("announcement_schedule_label")) _tabContent->addWidget(announcements(2));
        else _tabContent->addWidget(group_pages::notWiredPlaceholder(QStringLiteral("SchoolLifeView(%1)").arg(code), _tabContent));
    }
    _tabBar->setCurrentIndex(0);
    connect(_tabBar, &QTabBar::currentChanged, _tabContent, &QStackedWidget::setCurrentIndex);
    // The strip's place in the page keeps its height while the strip is
    // pinned under the toolbar.
    _tabSlot = new TabStripBackground(body);
    _tabSlot->setFixedHeight(_tabBar->sizeHint().height() + 4);
    auto* slotLayout = new QHBoxLayout(_tabSlot);
    slotLayout->setContentsMargins(12, 0, 12, 0);
    slotLayout->addWidget(_tabBar, 0, Qt::AlignLeft | Qt::AlignBottom);
    slotLayout->addStretch();
    _pinnedTabs = new TabStripBackground(this);
    _pinnedTabs->setFixedHeight(_tabSlot->height());
    auto* pinnedLayout = new QHBoxLayout(_pinnedTabs);
    pinnedLayout->setContentsMargins(12, 0, 12, 0);
    pinnedLayout->addStretch();
    _pinnedTabs->hide();
    v->addWidget(_tabSlot);
    _tabContent->setMinimumHeight(480);
    v->addWidget(_tabContent, 1);
    return body;
}

void KorvGroupLobby::buildToolbar() {
    auto* bar = new Toolbar(this);
    bar->setObjectName(QStringLiteral("lobbyToolbar"));
    bar->setFixedHeight(kToolbarHeight);
    _toolbar = bar;
    auto* h = new QHBoxLayout(bar);
    h->setContentsMargins(8, 8, 12, 8);
    auto* back = new group_pages::GroupBackButton(bar);
    connect(back, &QAbstractButton::clicked, this, &KorvGroupLobby::closeRequested);
    _backButton = back;
    h->addWidget(back);
    _toolbarTitle = new QLabel(_state->group().groupName, bar);
    _toolbarTitle->setObjectName(QStringLiteral("toolbarTitle"));
    _toolbarTitle->setTextFormat(Qt::PlainText);
    _toolbarTitle->setFont(korvFont(17, QFont::Bold));
    _titleOpacity = new QGraphicsOpacityEffect(_toolbarTitle);
    _titleOpacity->setOpacity(0);
    _toolbarTitle->setGraphicsEffect(_titleOpacity);
    _titleFade = new QPropertyAnimation(_titleOpacity, "opacity", this);
    _titleFade->setDuration(200);
    h->addWidget(_toolbarTitle, 1);
    auto* open = new OpenPill(bar);
    connect(open, &QAbstractButton::clicked, _state, &KorvGroupLobbyState::openGroup);
    _openButton = open;
    h->addWidget(open);
    placeOverlays();
}

void KorvGroupLobby::refresh() {
    const bool member = _state->isMember();
    const bool followed = _state->isInterestGroup();
    const bool busy = _state->isBusy();
    const bool collapsed = _state->isHeaderCollapsed();
    static_cast<FollowToggle*>(_followToggle)->setState(followed, busy);
    if (_openButton) _openButton->setVisible(member);
    if (_followButton) {
        _followButton->setVisible(!member);
        if (followed) {
            _followButton->setLook(getLocalizedLabel(QStringLiteral("interest_group_remove")),
                                   {QStringLiteral("heart_broken"), kFollowRed, false});
        } else {
            _followButton->setLook(getLocalizedLabel(QStringLiteral("interest_group_add")),
                                   {QStringLiteral("favorite"), kFollowBlue, true});
        }
        _followButton->setBusy(busy);
    }
    static_cast<Toolbar*>(_toolbar)->setSolid(collapsed);
    static_cast<group_pages::GroupBackButton*>(_backButton)->setPlain(collapsed);
    QPalette pal = _toolbarTitle->palette();
    pal.setColor(QPalette::WindowText, KorvTheme::current().onSurface);
    _toolbarTitle->setPalette(pal);
    const double target = collapsed ? 1.0 : 0.0;
    if (!qFuzzyCompare(_titleOpacity->opacity() + 1, target + 1) && _titleFade->endValue() != target) {
        _titleFade->stop();
        _titleFade->setStartValue(_titleOpacity->opacity());
        _titleFade->setEndValue(target);
        _titleFade->start();
    }
}

void KorvGroupLobby::onScroll(int offset) {
    _state->onScrollChanged(offset);
    if (!_tabBar) return;
    // The strip stays under the toolbar once the header has scrolled away.
    const bool pin = offset >= kHeaderHeight - kToolbarHeight;
    QWidget* holder = pin ? _pinnedTabs : _tabSlot;
    if (_tabBar->parentWidget() != holder) {
        auto* layout = static_cast<QHBoxLayout*>(holder->layout());
        layout->insertWidget(0, _tabBar, 0, Qt::AlignLeft | Qt::AlignBottom);
        _tabBar->show();
        _pinnedTabs->setVisible(pin);
        placeOverlays();
    }
}

void KorvGroupLobby::placeOverlays() {
    if (_toolbar) {
        _toolbar->setGeometry(0, 0, width(), kToolbarHeight);
        _toolbar->raise();
    }
    if (_pinnedTabs) {
        _pinnedTabs->setGeometry(0, kToolbarHeight, width(), _pinnedTabs->height());
        _pinnedTabs->raise();
    }
}

void KorvGroupLobby::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeOverlays();
}

void KorvGroupLobby::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}
