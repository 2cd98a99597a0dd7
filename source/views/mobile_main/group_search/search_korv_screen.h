#pragma once
// Finding a group: a search by name asks the server for groups and the
// organisation index for schools at once (schools without a group show as
// virtual schools); a result opens the group's information page. Without
// results the screen offers joining by invitation code, the QR scanner and,
// for a signed-in user, creating a group by kind. Whether an invitation code
// is good is the server's answer alone.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/group_main.h"
#include "models/invite_code.h"

class QLabel;
class QLineEdit;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

// The screen's state: the queries, the results, the history and the
// invitation check.
class SearchKorvState : public QObject {
    Q_OBJECT
public:
    static inline const QString kHistoryKey = QStringLiteral("group_search_history");
    static constexpr int kHistoryMax = 5;
    static constexpr int kOrgMetaLimit = 15;

    explicit SearchKorvState(QWidget* context);

    const QList<GroupMain>& results() const { return _results; }
    const QStringList& history() const { return _history; }
    const QString& lastQuery() const { return _lastQuery; }
    bool isBusy() const { return _busy; }
    bool isSearching() const { return _searching; }
    bool isTooBroad() const { return _tooBroad; }
    bool isLoadingShown() const { return _loadingShown; }
    // The search header shows for results whose first group is a real one.
    bool showsSearchHeader() const;
    // The signed-in user may create groups.
    bool canCreateGroups() const;

    // Searches for the text (trimmed); ignored while a search runs.
    void updateGroupList(const QString& text);
    // The clear button: no results, and the same query may be sent again.
    void clearQuery();
    // Opening a result's information page; ignored while busy. The page's
    // closing (resultPageClosed) clears busy.
    void openResult(int index);
    void resultPageClosed();
    // The "ok" of the invitation-code field; ignored while busy.
    void checkInviteCode(const QString& code);

    void _loadSearchHistory();
    void _addSearchHistory(const QString& query);
    void _removeSearchHistory(const QString& query);
    // Virtual schools from the organisation index's "results".
    static QList<GroupMain> _virtualSchoolsFromOrgMetaSearch(const korv::Json& results);
    // A kind word alone ("학교", "초등학교", ...) is too broad to search.
    static bool isTooBroadQuery(const QString& trimmedQuery);
    // The template a new group of the kind starts from.
    static GroupMain creationTemplate(GroupType type);
    // The presence signal of the screen.
    static korv::Json presenceSignal();

Q_SIGNALS:
    void changed();
    void aboutRequested(const GroupMain& group);
    // After a join: the whole navigation goes back to the group list.
    void groupListRequested();
    void closeRequested();

private:
    void storeSearchHistory() const;
    QCoro::Task<void> runSearch(QString text);
    QCoro::Task<void> runInviteCheck(QString code);
    QCoro::Task<void> afterJoin(bool signedIn);
    void alert(const QString& titleKey, const QString& textKey);

    QPointer<QWidget> _context;
    QList<GroupMain> _results;
    QStringList _history;
    QString _lastQuery;
    bool _busy = false;
    bool _loadingShown = false;
    bool _searching = false;
    bool _tooBroad = false;
};

class SearchKorvScreen : public QWidget {
    Q_OBJECT
public:
    explicit SearchKorvScreen(QWidget* parent = nullptr);
    ~SearchKorvScreen() override;

    SearchKorvState& state() { return *_state; }
    QLineEdit* searchField() const { return _searchField; }
    QLineEdit* inviteField() const { return _inviteField; }
    // The result cards, in order.
    QList<QWidget*> resultCards() const;

Q_SIGNALS:
    void closeRequested();
    void aboutRequested(const GroupMain& group);
    void groupListRequested();
    void qrScanRequested();
    void createGroupRequested(const GroupMain& groupTemplate);

protected:
    void showEvent(QShowEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void rebuild();
    QWidget* buildSearchBox(QWidget* parent);
    QWidget* buildInviteBox(QWidget* parent);
    QWidget* buildTypeBoard(QWidget* parent);

    SearchKorvState* _state;
    QLineEdit* _searchField = nullptr;
    QToolButton* _clearButton = nullptr;
    QLineEdit* _inviteField = nullptr;
    QWidget* _inviteOk = nullptr;
    QScrollArea* _scroll = nullptr;
    QWidget* _body = nullptr;
    QWidget* _chips = nullptr;
    QWidget* _dynamic = nullptr;  // below the search field: rebuilt on change
    bool _signalSent = false;
};
