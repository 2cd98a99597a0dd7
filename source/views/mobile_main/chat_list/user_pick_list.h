#pragma once
// The shape every people picker of the chat tab shares: an "invite" bar with
// the ticked count and "ok", a search row ("all" on the left, then the query),
// and one selectable card per listed user, sorted by name. Ticks live in the
// app-wide check model under the user's code, so the picker clears the marks
// it set when it ends. What is listed and what "ok" does belong to each picker.
#include <memory>

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/room_main.h"
#include "models/user.h"

class GroupMain;
class KorvListCardModel;
class QLineEdit;
class QVBoxLayout;

namespace lib_korv_ui {
class KorvNavigationBar;
struct KorvNavigationBarOptions;
}  // namespace lib_korv_ui

class KorvUserPickList : public QWidget {
    Q_OBJECT
public:
    KorvUserPickList(std::shared_ptr<GroupMain> group, KorvListCardModel& checkModel, QString objectPrefix,
                     QWidget* parent = nullptr);
    ~KorvUserPickList() override;

    // Recomputes the shown users from the query (every word must match, by
    // text or by Hangul initials), sorts them by name and redraws.
    void updateSearchedUserData();
    // A press on a user's card.
    void toggle(const QString& userCode);
    // The "all" button: ticks the shown users, then unticks them, and so on.
    void toggleAll();
    // The bar's close action: unticks the listed users and closes.
    virtual void closeThroughBar();
    // What the picker loads after its first frame (members, then the list).
    virtual QCoro::Task<void> load() = 0;

    const QList<UserPtr>& listedUsers() const { return _candidates; }
    const QList<UserPtr>& shownUsers() const { return _shown; }
    const QStringList& selection() const { return _selection; }
    int selectedCount() const { return _selectedCount; }
    QLineEdit* searchField() const { return _searchField; }
    lib_korv_ui::KorvNavigationBar* bar() const { return _bar; }

Q_SIGNALS:
    void closeRequested();

protected:
    // Builds the bar once the subclass is complete (title, invite button...).
    void setUpBar(const QString& title);
    // The subclass's additions to the bar; called on every bar update.
    virtual void decorateBar(lib_korv_ui::KorvNavigationBarOptions& options) { (void)options; }
    // The bar's "ok" (offered from one ticked user).
    virtual void onComplete() = 0;
    // After each change of the selection.
    virtual void selectionChanged() {}
    // The room whose guardian captions apply to the rows, if any.
    virtual RoomMainPtr lookRoom() const { return nullptr; }

    std::shared_ptr<User> viewer() const;
    // Fills the listed users from the picker's group, each once and never the
    // signed-in user: for the system account ("1") the group's members in the
    // pool (live ones only when asked), for anyone else those the audience
    // policy lets them reach in the group's rooms.
    void collectReachableCandidates(bool liveMembersOnly);
    void rebuild();
    void updateBar();
    // Unticks every listed user in one batch.
    void resetCandidateChecks();
    void setSearchRowVisible(bool visible);
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    std::shared_ptr<GroupMain> _group;
    KorvListCardModel& _checkModel;
    QList<UserPtr> _candidates;
    QList<UserPtr> _shown;
    QStringList _selection;
    int _selectedCount = 0;
    bool _allTicked = false;
    bool _loadStarted = false;
    // A widget of the subclass between the search row and the list.
    void setAboveList(QWidget* widget);

private:
    QString _prefix;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    QWidget* _searchRow = nullptr;
    QLineEdit* _searchField = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _rows = nullptr;
    QVBoxLayout* _column = nullptr;
};
