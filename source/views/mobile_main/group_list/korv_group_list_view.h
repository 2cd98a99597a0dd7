#pragma once
// The group list screen: the splash while start-up has not finished, else
// the navigation bar over a scrolling list of the user's card, the interest
// groups, the user's groups (grid of cards or rows, the add-group card last),
// the developer section and a guide. Its state decides what is shown; the
// screen draws it and turns clicks, menus and keys into the state's actions.
// Pages it asks for leave through the state's signals (see state()).
#include <memory>

#include <QWidget>

#include "views/mobile_main/group_list/korv_group_list_state.h"

class QScrollArea;
class QStackedLayout;
class QProgressBar;

namespace lib_korv_ui {
class KorvNavigationBar;
}

class KorvGroupListView : public QWidget {
    Q_OBJECT
public:
    // The flag is the creators' (always true) and is not read.
    explicit KorvGroupListView(bool flag = true, QWidget* parent = nullptr);
    ~KorvGroupListView() override;

    KorvGroupListViewState& state() { return *_state; }
    // Builds now (the gate and the drawing); redraw requests end up here.
    void rebuild();
    bool showsSplash() const;
    // The widget that holds the list's rows (tests, snapshots).
    QWidget* listContent() const { return _listContent; }
    lib_korv_ui::KorvNavigationBar* navigationBar() const { return _navBar; }

    // The menus, at a global position.
    void showGroupMenu(const GroupMain& group, QPoint globalPos);
    void showGroupSheet(const GroupMain& group, QPoint globalPos);
    void showListBackgroundMenu(QPoint globalPos);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleRebuild();
    void drawList();
    void rebuildNavigationBar();
    QWidget* makeContent();
    QWidget* makeGridCard(const GroupMain& group, double width);
    QWidget* makeInterestCard(const GroupMain& group, double width);
    QWidget* makeListRow(const GroupMain& group);
    QWidget* makeGuide(const QString& titleKey, const QString& textKey);

    KorvGroupListViewState* _state;
    QStackedLayout* _stack = nullptr;
    QWidget* _splash = nullptr;
    QWidget* _listPage = nullptr;
    lib_korv_ui::KorvNavigationBar* _navBar = nullptr;
    bool _navHasSchedule = false;
    QProgressBar* _refreshBar = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _listContent = nullptr;
    std::unique_ptr<QWidget> _gridFrame;
    bool _rebuildQueued = false;
    bool _shownOnce = false;
    bool _coveredSinceShown = false;
    // What the drawn list was made from; a change redraws it.
    struct Drawn {
        int rebuilds = -1;
        int width = -1;
        bool groupExpanded = true, interestExpanded = true, rndExpanded = true, listMode = false;
        bool operator==(const Drawn&) const = default;
    } _drawn;
};
