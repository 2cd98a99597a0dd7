#include "views/mobile_main/group_list/korv_group_list_view.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QSvgRenderer>
#include <QTimer>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "common/staff_checks.h"
#include "library_widgets/foundation/korv_screen_fill.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/group_card/korv_group_card_widget2.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/menus/korv_context_menu.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/surfaces/korv_section_surface.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "platform/async.h"
#include "views/mobile_main/group_list/group_section_header.h"
#include "views/mobile_main/launch/qaiv_service_check.h"

namespace {

QString groupListLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// The splash: the product logo (256 wide) and, while a sign-in or the launch
// is processing, the session's progress text; a click opens the list.
class GroupListSplash : public QWidget {
public:
    explicit GroupListSplash(std::function<void()> onTap, QWidget* parent) : QWidget(parent), _onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("groupListSplash"));
        setCursor(Qt::PointingHandCursor);
    }
    QString message() const {
        const auto& session = KORV_INTERFACE_PROVIDER::instance();
        const bool processing = session.isLoginProcess() || session.isAppLaunchProcessing();
        return processing ? session.processingLabel() : QString();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& theme = lib_korv_ui::KorvTheme::current();
        QPainter p(this);
        p.fillRect(rect(), theme.scaffoldBackground);
        const QRectF logo((width() - 256.0) / 2, height() / 2.0 - 64, 256, 128);
        QSvgRenderer* svg = renderer(theme.isDark);
        if (svg) {
            svg->render(&p, logo);
        } else {
            p.setPen(theme.onSurface);
            p.setFont(lib_korv_ui::korvFont(40, QFont::Bold));
            p.drawText(logo, Qt::AlignCenter, QStringLiteral("Korvani"));
        }
        const QString text = message();
        if (!text.isEmpty()) {
            p.setPen(theme.isDark ? QColor(Qt::white) : theme.onSurface);
            p.setFont(lib_korv_ui::korvFont(14, QFont::Bold));
            p.drawText(QRectF(16, logo.bottom() + 16, width() - 32, 40), Qt::AlignHCenter | Qt::AlignTop, text);
        }
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && _onTap) _onTap();
    }

private:
    // The light logo on a dark theme and the dark one on a light theme, read once each.
    static QSvgRenderer* renderer(bool dark) {
        static std::unique_ptr<QSvgRenderer> light, darkLogo;
        static bool lightRead = false, darkRead = false;
        auto& slot = dark ? light : darkLogo;
        bool& read = dark ? lightRead : darkRead;
        if (!read) {
            read = true;
            auto svg = std::make_unique<QSvgRenderer>(dark ? QStringLiteral(":/assets/korvani/korvani_logo_light_var.svg")
                                                           : QStringLiteral(":/assets/korvani/korvani_logo_dark_var.svg"));
            if (svg->isValid()) slot = std::move(svg);
        }
        return slot.get();
    }
    std::function<void()> _onTap;
};

lib_korv_ui::KorvGroupCardConfig glCardConfigOf(const GroupMain& group, double width, bool compact) {
    lib_korv_ui::KorvGroupCardConfig config;
    config.groupCode = group.groupCode;
    config.groupName = group.groupName;
    config.displayLine = group.cardDisplayInfo();
    config.image = group.groupImage;
    config.thumbnail = group.groupImageThumb;
    config.flexiable_width = width;
    if (compact) {
        config.imageHeight = width;
        config.isCompact = true;
        config.key = QStringLiteral("IG_") + group.groupCode + QStringLiteral("_compact");
    } else {
        config.key = QStringLiteral("GRP_") + group.groupCode;
    }
    return config;
}

}  // namespace

KorvGroupListView::KorvGroupListView(bool flag, QWidget* parent) : QWidget(parent), _state(new KorvGroupListViewState(this)) {
    Q_UNUSED(flag);
    setObjectName(QStringLiteral("KorvGroupListView"));
    lib_korv_ui::fillWithScreenBackground(*this);

    _stack = new QStackedLayout(this);
    _splash = new GroupListSplash([this] { _state->onSplashTapped(); }, this);
    _listPage = new QWidget(this);
    auto* page = new QVBoxLayout(_listPage);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    _refreshBar = new QProgressBar(_listPage);
    _refreshBar->setObjectName(QStringLiteral("groupListRefreshing"));
    _refreshBar->setRange(0, 0);
    _refreshBar->setTextVisible(false);
    _refreshBar->setFixedHeight(3);
    _refreshBar->hide();
    _scroll = new QScrollArea(_listPage);
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _scroll->viewport()->installEventFilter(this);
    // A frame never shown: the size the grid rows are measured against.
    _gridFrame = std::make_unique<QWidget>();
    page->addWidget(_refreshBar);
    page->addWidget(_scroll, 1);
    _stack->addWidget(_splash);
    _stack->addWidget(_listPage);
    rebuildNavigationBar();

    // Pull-to-refresh of the desktop: F5 and Ctrl+R, and the background menu.
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_F5), QKeySequence(Qt::CTRL | Qt::Key_R)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this,
                [this] { korv::runDetached(_state->refreshList(), "grouplist:refreshList"); });
    }

    // A page above this one counts as covering it only while it is hidden.
    _state->isTopRoute = [this] { return !window()->isVisible() || isVisible(); };
    connect(_state, &KorvGroupListViewState::redrawRequested, this, &KorvGroupListView::scheduleRebuild);
    connect(&KORV_INTERFACE_PROVIDER::instance(), &KORV_INTERFACE_PROVIDER::changed, this,
            &KorvGroupListView::scheduleRebuild);
    connect(_state, &KorvGroupListViewState::serviceCheckRequested, this, [this] { qaivServiceCheck(this); });
    connect(_state, &KorvGroupListViewState::contextRegistrationRequested, this,
            [this] { NotificationsProvider::setContext(this); });
    connect(_state, &KorvGroupListViewState::networkAlertRequested, this, [this] {
        QPointer<KorvGroupListView> self(this);
        korv::runDetached(
            [](QPointer<KorvGroupListView> self) -> QCoro::Task<void> {
                co_await lib_korv_ui::showKorvAdaptiveAlert(self, QStringLiteral("network_error_title"), QString(),
                                                            QStringLiteral("network_error_message"));
                if (self) self->_state->networkAlertClosed();
            }(self),
            "grouplist:networkAlert");
    });
    _state->start();
    rebuild();
}

KorvGroupListView::~KorvGroupListView() = default;

bool KorvGroupListView::showsSplash() const { return _stack->currentWidget() == _splash; }

void KorvGroupListView::scheduleRebuild() {
    if (_rebuildQueued) return;
    _rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        _rebuildQueued = false;
        rebuild();
    });
}

void KorvGroupListView::rebuild() {
    _state->setScreenWidth(width());
    const bool list = _state->build();
    _refreshBar->setVisible(_state->isRefreshing());
    if (!list) {
        _stack->setCurrentWidget(_splash);
        _splash->update();
        return;
    }
    rebuildNavigationBar();
    drawList();
    _stack->setCurrentWidget(_listPage);
}

void KorvGroupListView::rebuildNavigationBar() {
    // The schedule action exists only while schedules are held.
    const bool withSchedule = !SCHEDULE_INTERFACE_PROVIDER::instance().schedulePool().isEmpty();
    if (_navBar && withSchedule == _navHasSchedule) return;
    _navHasSchedule = withSchedule;
    lib_korv_ui::KorvNavigationBarOptions options;
    options.onSearchEvent = [this] {
        lib_korv_ui::KorvHaptic::selectionClick();
        _state->openSearch();
    };
    if (withSchedule) options.onScheduleEvent = [this] { _state->openScheduleOverview(); };
    options.onSettingEvent = [this] {
        lib_korv_ui::KorvHaptic::selectionClick();
        _state->openSettings();
    };
    auto* bar = new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::grouplist_home, groupListLabel("korv"),
                                                   std::move(options), _listPage);
    bar->setObjectName(QStringLiteral("groupListNavigationBar"));
    auto* page = static_cast<QVBoxLayout*>(_listPage->layout());
    if (_navBar) {
        page->replaceWidget(_navBar, bar);
        _navBar->deleteLater();
    } else {
        page->insertWidget(0, bar);
    }
    _navBar = bar;
}

void KorvGroupListView::drawList() {
    const Drawn now{_state->rebuildCount(), width(), _state->isGroupExpanded(), _state->isInterestGroupExpanded(),
                    _state->isRndExpanded(), _state->isGroupListMode()};
    if (now == _drawn && _listContent) return;
    _drawn = now;
    QWidget* old = _scroll->takeWidget();
    _listContent = makeContent();
    _scroll->setWidget(_listContent);
    // A scroll bar that came or went changes the room of the rows.
    const bool bar = _scroll->verticalScrollBar()->isVisible();
    QTimer::singleShot(0, this, [this, bar] {
        if (_scroll->verticalScrollBar()->isVisible() != bar) {
            _drawn = {};
            scheduleRebuild();
        }
    });
    // Later: the old rows may be the ones whose click led here.
    if (old) old->deleteLater();
}

QWidget* KorvGroupListView::makeContent() {
    using lib_korv_ui::GroupSeparatorType;
    const auto& content = *_state->content();
    const int screenWidth = width();
    auto* host = new QWidget;
    host->setObjectName(QStringLiteral("groupListContent"));
    host->installEventFilter(this);
    auto* column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 16);
    column->setSpacing(0);

    // The user's card.
    auto* card = new lib_korv_ui::KorvUserProfileCard(
        {content.userCard.name, content.userCard.description, content.userCard.imageUrl}, host);
    card->setObjectName(QStringLiteral("groupListUserCard"));
    connect(card, &lib_korv_ui::KorvUserProfileCard::tapped, this, [this] {
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        lib_korv_ui::KorvUserProfileOpenSink::instance().openUserProfile(
            this, KORV_GROUP_PROVIDER::instance().fnCurrentGroupInfo(), nullptr, session.loginUserPtr());
        scheduleRebuild();
    });
    column->addWidget(card);

    // Interest groups, compact cards wrapped into rows.
    if (!content.interestGroups.isEmpty()) {
        lib_korv_ui::KorvGroupSeparater sep;
        sep.type = GroupSeparatorType::interest;
        sep.count = content.interestGroups.size();
        sep.expanded = _state->isInterestGroupExpanded();
        sep.onFold = [this] { _state->toggleInterestGroupExpanded(); };
        auto* header = new GroupSectionHeader(sep, screenWidth, host);
        header->setObjectName(QStringLiteral("interestSection"));
        column->addWidget(header);
        if (sep.expanded) {
            const auto row = group_list::interestRow(screenWidth);
            auto* body = new QWidget(host);
            body->setObjectName(QStringLiteral("interestBody"));
            auto* rows = new QVBoxLayout(body);
            rows->setContentsMargins(16, 8, 16, 0);
            rows->setSpacing(10);
            for (int i = 0; i < content.interestGroups.size(); i += row.perRow) {
                auto* line = new QHBoxLayout;
                line->setSpacing(10);
                for (int j = i; j < std::min<int>(i + row.perRow, content.interestGroups.size()); ++j) {
                    line->addWidget(makeInterestCard(content.interestGroups[j], row.cardWidth));
                }
                line->addStretch(1);
                rows->addLayout(line);
            }
            column->addWidget(body);
        }
    }

    // The user's groups.
    lib_korv_ui::KorvGroupSeparater sep;
    sep.type = GroupSeparatorType::defalut;
    sep.count = content.groups.size() - 1;
    sep.expanded = _state->isGroupExpanded();
    sep.gridView = _state->isGroupListMode();
    sep.onFold = [this] { _state->toggleGroupExpanded(); };
    sep.onView = [this] { _state->toggleGroupListMode(); };
    auto* header = new GroupSectionHeader(sep, screenWidth, host);
    header->setObjectName(QStringLiteral("groupsSection"));
    column->addWidget(header);
    column->addSpacing(8);
    if (sep.expanded) {
        auto* body = new QWidget(host);
        body->setObjectName(QStringLiteral("groupsBody"));
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(0, 0, 0, 0);
        rows->setSpacing(10);
        if (_state->isGroupListMode()) {
            for (int i = 0; i + 1 < content.groups.size(); ++i) rows->addWidget(makeListRow(content.groups[i]));
        } else {
            const QList<GroupMain> groups = content.groups;
            // The row builder measures the window; a scroll bar takes its width from the rows.
            const int bar = _scroll->verticalScrollBar()->isVisible() ? _scroll->verticalScrollBar()->width() : 0;
            const int room = std::max(1, screenWidth - bar);
            _gridFrame->resize(room, std::max(1, window()->height()));
            const auto built = lib_korv_ui::KorvWidgetBuilder::dynamic_widgetbuilder(
                groups.size(), [this, groups](int i, double w) { return makeGridCard(groups[i], w); },
                group_list::gridWidthHint(room), _gridFrame.get());
            for (QWidget* row : built) rows->addWidget(row);
        }
        column->addWidget(body);
    }
    column->addSpacing(8);

    // The developer section: a header with a refresh mark, nothing inside.
    if (content.developerSection) {
        auto* option = new QLabel(QStringLiteral("R&D"));
        option->setFont(lib_korv_ui::korvFont(11));
        lib_korv_ui::KorvGroupSeparater dev;
        dev.type = GroupSeparatorType::schedule;
        dev.count = 0;
        dev.expanded = _state->isRndExpanded();
        dev.onFold = [this] { _state->toggleRndExpanded(); };
        dev.optionWidget = option;
        auto* devHeader = new GroupSectionHeader(dev, screenWidth, host);
        devHeader->setObjectName(QStringLiteral("developerSection"));
        column->addWidget(devHeader);
    }

    switch (content.guide) {
        case group_list::Guide::registerAccount:
            column->addWidget(makeGuide(QStringLiteral("guide_register_account_title"),
                                        QStringLiteral("guide_register_account_desc")));
            break;
        case group_list::Guide::welcome:
            column->addWidget(makeGuide(QStringLiteral("guide_welcome_title"), QStringLiteral("guide_welcome_desc")));
            break;
        case group_list::Guide::none:
            break;
    }
    column->addStretch(1);
    return host;
}

QWidget* KorvGroupListView::makeGridCard(const GroupMain& group, double width) {
    auto* card = new lib_korv_ui::KorvGroupCardWidget2(glCardConfigOf(group, width, false));
    card->setObjectName(QStringLiteral("GRP_") + group.groupCode);
    connect(card, &lib_korv_ui::KorvGroupCardWidget2::tapped, this,
            [this, group] { korv::runDetached(_state->onGroupCardTapped(group), "grouplist:cardTap"); });
    if (group.groupCode != QLatin1String(KorvGroupListViewState::kAddGroupCode)) {
        connect(card, &lib_korv_ui::KorvGroupCardWidget2::longPressed, this, [this, card, group] {
            lib_korv_ui::KorvHaptic::selectionClick();
            showGroupSheet(group, card->mapToGlobal(card->rect().bottomLeft()));
        });
        connect(card, &lib_korv_ui::KorvGroupCardWidget2::secondaryTapUp, this,
                [this, group](QPoint pos) { showGroupMenu(group, pos); });
    }
    return card;
}

QWidget* KorvGroupListView::makeInterestCard(const GroupMain& group, double width) {
    auto* card = new lib_korv_ui::KorvGroupCardWidget2(glCardConfigOf(group, width, true));
    card->setObjectName(QStringLiteral("IG_") + group.groupCode + QStringLiteral("_compact"));
    card->setFixedWidth(qRound(width));
    connect(card, &lib_korv_ui::KorvGroupCardWidget2::tapped, this, [this, group] {
        lib_korv_ui::KorvHaptic::selectionClick();
        _state->openLobby(group);
    });
    return card;
}

QWidget* KorvGroupListView::makeListRow(const GroupMain& group) {
    lib_korv_ui::KorvListCardConfig config;
    config.kind = lib_korv_ui::KorvListCardType::groupitem;
    config.thumbnail = group.groupImageThumb;
    config.title = group.groupName;
    config.description = group.groupDesc;
    config.overridedimageUrl = group.groupImage;
    config.badge = Badgeprovider::instance().getUnreadCountFromGroupCode(group.groupCode, KORVROOMTYPE::roomAll);
    auto* row = new lib_korv_ui::KorvListCardWidget(config);
    row->setObjectName(QStringLiteral("ROW_") + group.groupCode);
    connect(row, &lib_korv_ui::KorvListCardWidget::cardPressed, this,
            [this, group] { korv::runDetached(_state->moveToGroup(group), "grouplist:rowPress"); });
    connect(row, &lib_korv_ui::KorvListCardWidget::secondaryTapped, this,
            [this, group](QPoint pos) { showGroupMenu(group, pos); });
    connect(row, &lib_korv_ui::KorvListCardWidget::userListPressed, this, &KorvGroupListView::scheduleRebuild);
    return row;
}

QWidget* KorvGroupListView::makeGuide(const QString& titleKey, const QString& textKey) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("groupListGuide"));
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(32, 24, 32, 8);
    auto* title = new QLabel(korv_localization::getLocalizedLabel(titleKey), box);
    title->setObjectName(QStringLiteral("guideTitle"));
    title->setFont(lib_korv_ui::korvFont(15, QFont::Bold));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    auto* text = new QLabel(korv_localization::getLocalizedLabel(textKey), box);
    text->setFont(lib_korv_ui::korvFont(13));
    text->setAlignment(Qt::AlignHCenter);
    text->setWordWrap(true);
    QPalette pal = text->palette();
    pal.setColor(QPalette::WindowText, theme.onSurface.lighter(170));
    text->setPalette(pal);
    layout->addWidget(title);
    layout->addWidget(text);
    return box;
}

void KorvGroupListView::showGroupMenu(const GroupMain& group, QPoint globalPos) {
    if (!lib_korv_ui::korvIsDesktopPlatform()) {
        showGroupSheet(group, globalPos);
        return;
    }
    QPointer<KorvGroupListView> self(this);
    std::vector<lib_korv_ui::QaivPopupMenuItem> entries{
        {[self, group] {
             if (self) korv::runDetached(self->_state->enterGroup(group), "grouplist:menuOpen");
         },
         groupListLabel("common_open_now"), QStringLiteral("arrow_forward")},
        {[self, group] {
             if (self) self->_state->openLobby(group);
         },
         groupListLabel("group_information"), QStringLiteral("info_outline")},
        {[self] {
             if (self) korv::runDetached(self->_state->refreshList(), "grouplist:menuRefresh");
         },
         groupListLabel("refresh"), QStringLiteral("refresh")},
    };
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(entries)), "grouplist:groupMenu");
}

void KorvGroupListView::showGroupSheet(const GroupMain& group, QPoint globalPos) {
    // The phone's two-row sheet; on the desktop it opens where the card was pressed.
    QPointer<KorvGroupListView> self(this);
    std::vector<lib_korv_ui::QaivPopupMenuItem> entries{
        {[self, group] {
             if (self) korv::runDetached(self->_state->enterGroup(group), "grouplist:sheetOpen");
         },
         groupListLabel("common_open_now_compact"), QStringLiteral("arrow_forward")},
        {[self, group] {
             if (self) self->_state->openLobby(group);
         },
         groupListLabel("group_information"), QStringLiteral("info_outline")},
    };
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(entries)), "grouplist:groupSheet");
}

void KorvGroupListView::showListBackgroundMenu(QPoint globalPos) {
    QPointer<KorvGroupListView> self(this);
    std::vector<lib_korv_ui::QaivPopupMenuItem> entries{
        {[self] {
             if (self) korv::runDetached(self->_state->refreshList(), "grouplist:backgroundRefresh");
         },
         groupListLabel("refresh"), QStringLiteral("refresh")},
    };
    korv::runDetached(lib_korv_ui::korvContextMenu().show(this, globalPos, std::move(entries)),
                      "grouplist:backgroundMenu");
}

void KorvGroupListView::contextMenuEvent(QContextMenuEvent* event) {
    // Only what no card took reaches here.
    if (!showsSplash()) showListBackgroundMenu(event->globalPos());
    event->accept();
}

bool KorvGroupListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::ContextMenu && (watched == _listContent || watched == _scroll->viewport())) {
        showListBackgroundMenu(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void KorvGroupListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!_shownOnce) {
        _shownOnce = true;
        // After the first frame.
        QTimer::singleShot(0, this, [this] {
            NotificationsProvider::setContext(this);
            korv::runDetached(_state->postFrameStart(), "grouplist:postFrame");
        });
    } else if (_coveredSinceShown) {
        _coveredSinceShown = false;
        _state->didPopNext();
    }
    scheduleRebuild();
}

void KorvGroupListView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous() && window()->isVisible()) _coveredSinceShown = true;
}

void KorvGroupListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    scheduleRebuild();
}
