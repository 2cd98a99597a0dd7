#pragma once
// The lobby of one group, member or not: its picture, kind, name,
// description, address and links, following it as an interest group, and
// for members the way into the group. A K-12 school with organisation
// metadata becomes a tabbed school page over the school's boards. While the
// lobby is open its group is the current group; closing it makes the group
// that was current before current again.
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group_main.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace group_pages {
class GroupActionButton;
}

// The lobby's state: the group shown, the layout, the follow requests.
class KorvGroupLobbyState : public QObject {
    Q_OBJECT
public:
    // Makes the group current; context is where dialogs are shown.
    KorvGroupLobbyState(GroupMain group, QWidget* context);
    // Makes the previously current group current again.
    ~KorvGroupLobbyState() override;

    const GroupMain& group() const { return _group; }

    // Derived values, read afresh on every call.
    bool isMember() const;
    bool isInterestGroup() const;
    bool isK12School() const;
    bool showLocationButton() const;
    std::optional<QString> groupAddress() const;
    bool hasHomePage() const;

    // Layout and tabs, settled at start.
    bool isSchoolLayout() const { return _schoolLayout; }
    bool showNoticeTab() const { return _showNoticeTab; }
    bool showFamilyLetterTab() const { return _showFamilyLetterTab; }
    // The label keys of the school tabs, in order.
    QStringList tabLabels() const;

    bool isBusy() const { return _busy; }
    bool isHeaderCollapsed() const { return _headerCollapsed; }
    // The header collapses past 204 − topInset − 20 of scroll; the flag (and
    // headerCollapsedChanged) change only when it flips.
    void onScrollChanged(int offset, int topInset = 0);

    // The heart and the follow button: unfollow a followed group, follow
    // any other. Ignored while a request runs.
    void toggleFollow();
    void addToInterestGroup();
    void removeFromInterestGroup();
    // The open button: makes the user's record of the group current, loads
    // the user's record in it and asks for the group home.
    void openGroup();
    void sendLobbySignal();
    void openHomePage();
    void searchMapWithOptions();
    void searchAddressOnMap();

Q_SIGNALS:
    void changed();
    void headerCollapsedChanged(bool collapsed);
    void groupHomeRequested(const GroupMain& record);

private:
    void resolveSchoolBoardTabs();
    void setBusy(bool busy);
    void showErrorDialog(const QString& message);
    QCoro::Task<void> runFollow();
    QCoro::Task<void> runUnfollow();
    QCoro::Task<void> runOpenGroup();

    GroupMain _group;
    QPointer<QWidget> _context;
    std::shared_ptr<GroupMain> _previousGroup;
    bool _showNoticeTab = true;
    bool _showFamilyLetterTab = true;
    bool _schoolLayout = false;
    bool _busy = false;
    bool _headerCollapsed = false;
};

// Whether the organisation's CMS configuration has a board under one of the
// names: a key that lower-cased is one of them with a value that, as text
// and trimmed, is not empty.
bool lobbySchoolHasBoardKey(const OrgMeta& meta, const QStringList& names);

class KorvGroupLobby : public QWidget {
    Q_OBJECT
public:
    explicit KorvGroupLobby(GroupMain group, QWidget* parent = nullptr);
    ~KorvGroupLobby() override;

    KorvGroupLobbyState& state() { return *_state; }
    // The user came back from the group home opened here.
    void returnedFromGroupHome();

    // For tests and keyboard users: the parts by role.
    QScrollArea* page() const { return _page; }
    QTabBar* tabBar() const { return _tabBar; }
    QStackedWidget* tabContent() const { return _tabContent; }

Q_SIGNALS:
    void closeRequested();
    void groupHomeRequested(const GroupMain& record);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* buildHeroHeader();
    QWidget* buildGeneralContent();
    QWidget* buildSchoolContent();
    void buildToolbar();
    void refresh();
    void onScroll(int offset);
    void placeOverlays();

    KorvGroupLobbyState* _state;
    QScrollArea* _page = nullptr;
    QWidget* _toolbar = nullptr;
    QWidget* _backButton = nullptr;
    QLabel* _toolbarTitle = nullptr;
    QGraphicsOpacityEffect* _titleOpacity = nullptr;
    QPropertyAnimation* _titleFade = nullptr;
    QWidget* _openButton = nullptr;
    QWidget* _followToggle = nullptr;
    group_pages::GroupActionButton* _followButton = nullptr;
    QTabBar* _tabBar = nullptr;
    QWidget* _tabSlot = nullptr;     // the tab strip's place in the page
    QWidget* _pinnedTabs = nullptr;  // its place under the toolbar
    QStackedWidget* _tabContent = nullptr;
    bool _signalSent = false;
};
