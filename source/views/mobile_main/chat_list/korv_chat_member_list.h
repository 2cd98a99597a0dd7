#pragma once
// The members of one room: a grid of five a row or a list of cards under a
// foldable header, filtered by the words typed, refreshed from the server on
// opening; staff remove members from group and project rooms here.
#include <QList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "models/user.h"

class GroupMain;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace lib_korv_ui {
class KorvNavigationBar;
struct KorvListCardConfig;
}

// Whether one word of a member search (lower-cased) matches the member: the
// display name followed by the search text, else the Hangul initials.
bool memberMatchesWord(const User& member, const GroupMain* group, const User* viewer, const QString& lowerWord);
// A guardian seen by staff: the orange title, the relation caption and the
// guardian or linked-user mark.
void applyGuardianLook(lib_korv_ui::KorvListCardConfig& card, const RoomMain* room, User& member, User& viewer,
                       const GroupMain* group, int width);

class KorvChatMemberList : public QWidget {
    Q_OBJECT
public:
    KorvChatMemberList(QString title, KorvChatDataPtr chat, QWidget* parent = nullptr);
    ~KorvChatMemberList() override;

    const QList<UserPtr>& shownMembers() const { return _shown; }
    bool isGridView() const { return _grid; }
    void setGridView(bool grid);
    bool isExpanded() const { return _expanded; }
    void setExpanded(bool expanded);
    void setSearchVisible(bool visible);
    bool isSearchVisible() const { return _searchVisible; }
    QLineEdit* searchField() const { return _searchField; }
    // Every member, in member order, whatever the query shows.
    int memberCount() const;

    // Recomputes the shown members from the query.
    void applyListFilter();
    // Reloads the member codes from the server; an empty or failed answer
    // keeps the members known.
    QCoro::Task<void> updateUserList();
    // The pull-down refresh (F5 on the desktop).
    QCoro::Task<void> refreshList();
    // Looks up members this device knows only as placeholders.
    QCoro::Task<void> resolveUnknownMembers();

    // Removing a member (staff): the menu, its confirmation and the removal.
    QCoro::Task<void> showMemberPopupMenu(QPoint globalPos, UserPtr member);
    QCoro::Task<void> kickMember(UserPtr member);

Q_SIGNALS:
    // The bar's close action: the route pops the page.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    RoomMainPtr room() const;
    void showAllMembers();
    void rebuild();
    QWidget* buildGridRow(int row, const UserPtr& viewer, const std::shared_ptr<GroupMain>& group);
    QWidget* buildListCard(const UserPtr& member, const UserPtr& viewer, const std::shared_ptr<GroupMain>& group);
    bool mayOpenMemberMenu(const UserPtr& member) const;
    QCoro::Task<void> bulkUpdateGroupMembers();

    QString _title;
    KorvChatDataPtr _chat;
    QList<UserPtr> _shown;
    bool _expanded = true;
    bool _grid = true;
    bool _searchVisible = false;
    bool _firstShown = false;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    QWidget* _searchRow = nullptr;
    QLineEdit* _searchField = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _items = nullptr;
};
