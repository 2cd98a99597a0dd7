#pragma once
// The information page of a group found by the search: picture, kind, name,
// whether the user follows it, a virtual school's registered facts, its
// description, address, links and public pages. A member goes into the group
// from here, anyone else browses its lobby; following and unfollowing work
// here too. The page changes the current group only when the user goes in.
#include <optional>

#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/group_main.h"

class QGraphicsOpacityEffect;
class QLabel;
class QScrollArea;
class QVariantAnimation;

namespace group_pages {
class GroupActionButton;
}

// One row of the school information section.
struct GroupAboutInfoRow {
    QString icon;
    QString labelKey;
    QString value;
};

class GroupAboutPage : public QWidget {
    Q_OBJECT
public:
    explicit GroupAboutPage(GroupMain group, QWidget* parent = nullptr);
    ~GroupAboutPage() override;

    const GroupMain& group() const { return _group; }
    bool isBusy() const { return _busy; }
    bool isNavBarSolid() const { return _scrollOffset > 150; }
    QScrollArea* page() const { return _page; }

    // "yyyy.MM.dd" from exactly eight digits among the characters; else empty.
    static QString fmtDate(const QString& value);
    // The school information rows of a virtual school with metadata, in order.
    static QList<GroupAboutInfoRow> schoolInfoRows(const GroupMain& group);
    // The metadata's homepage when it counts (trimmed, not empty, not "null").
    static std::optional<QString> schoolHomePage(const GroupMain& group);

    // The user came back from the group home or the lobby opened here.
    void returnedFromChild();

Q_SIGNALS:
    // result true: closed after the group was unfollowed.
    void closeRequested(bool result);
    void groupHomeRequested(const GroupMain& record);
    void lobbyRequested(const GroupMain& record);

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    QWidget* buildHeroHeader();
    QWidget* buildContent();
    void buildFloatingNavBar();
    void rebuildContent();
    void refreshNavBar();
    void setBusy(bool busy);
    void showErrorDialog(const QString& message);
    void sendAboutSignal();
    void goToGroup();
    QCoro::Task<void> addInterestGroup();
    QCoro::Task<void> removeInterestGroup();

    GroupMain _group;
    bool _busy = false;
    int _scrollOffset = 0;
    bool _signalSent = false;
    QScrollArea* _page = nullptr;
    QWidget* _hero = nullptr;
    QWidget* _sheetHolder = nullptr;
    QWidget* _sheet = nullptr;
    QGraphicsOpacityEffect* _sheetOpacity = nullptr;
    QVariantAnimation* _entrance = nullptr;
    QWidget* _navBar = nullptr;
    QWidget* _backButton = nullptr;
    QLabel* _navTitle = nullptr;
    QGraphicsOpacityEffect* _navTitleOpacity = nullptr;
    QVariantAnimation* _navFade = nullptr;
    double _navSolidness = 0;
    group_pages::GroupActionButton* _followButton = nullptr;
};
