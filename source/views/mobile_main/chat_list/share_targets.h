#pragma once
// Where shared content goes: the people page (first) or the rooms page of the
// share target screen. The screen sends nothing; it hands its targets to the
// share operation when it closes. A page lives only while it is in view, so
// turning to the other page clears every tick: a share goes to people or to
// rooms, never both.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "models/user.h"

class ChatMessage;
class KorvListCardModel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QTimer;
class QVBoxLayout;

namespace lib_korv_ui {
class KorvNavigationBar;
struct KorvListCardConfig;
}  // namespace lib_korv_ui

// One offered target: a room or a person, under its card key.
struct ShareTargetEntry {
    QString key;  // group code "_" room or user code
    KorvChatDataPtr chat;
    UserPtr user;
};

// The mechanics both pages share: the search row with the all/release toggle,
// ticking in the app-wide check model, the 300 ms search debounce and the
// clean-up when the page goes.
class KorvSharePickerPage : public QWidget {
    Q_OBJECT
public:
    // The count reported to the screen; the whole selection after every change.
    using CountCallback = std::function<void(int count)>;
    using SelectionCallback = std::function<void(QStringList codes)>;

    KorvSharePickerPage(bool onlyCurrentGroup, CountCallback onCount, SelectionCallback onSelection,
                        KorvListCardModel& checkModel, const QString& hintKey, QWidget* parent = nullptr);
    ~KorvSharePickerPage() override;

    // After the first frame.
    virtual QCoro::Task<void> load() = 0;
    void toggle(const QString& key);
    void toggleAll();
    void resetSelection();
    // Re-filters now (the debounce's work) and redraws.
    void refilter();

    const QList<ShareTargetEntry>& wholeList() const { return _whole; }
    const QList<ShareTargetEntry>& shownList() const { return _shown; }
    const QStringList& selection() const { return _selection; }
    QLineEdit* searchField() const { return _searchField; }

protected:
    virtual bool matches(const ShareTargetEntry& entry, const QString& lowerWord) const = 0;
    virtual lib_korv_ui::KorvListCardConfig cardFor(const ShareTargetEntry& entry) const = 0;
    // Orders the shown rows before they are drawn.
    virtual void orderShown() {}
    // The own row first, framed by dividers.
    virtual bool framesFirstRow() const { return false; }
    virtual void resetDone() {}

    void showEvent(QShowEvent* event) override;
    void refresh(bool initial = false);
    void reportSelection();

    bool _onlyCurrentGroup;
    CountCallback _onCount;
    SelectionCallback _onSelection;
    KorvListCardModel& _checkModel;
    QList<ShareTargetEntry> _whole;
    QList<ShareTargetEntry> _shown;
    QStringList _selection;
    int _tickedCount = 0;
    bool _selectAll = true;
    bool _loadStarted = false;

private:
    void updateSearched();
    void untickListed();

    QString _lastFiltered;
    QPushButton* _toggle = nullptr;
    QLineEdit* _searchField = nullptr;
    QTimer* _debounce = nullptr;
    QWidget* _content = nullptr;
    QVBoxLayout* _rows = nullptr;
};

// The rooms page: the user's rooms in every group (or the current group's),
// newest conversation first, the room the user works in at the top.
class KorvShareToRoomView : public KorvSharePickerPage {
    Q_OBJECT
public:
    KorvShareToRoomView(QString sourceRoomCode, bool onlyCurrentGroup, CountCallback onCount,
                        SelectionCallback onSelection, KorvListCardModel& checkModel, QWidget* parent = nullptr);
    QCoro::Task<void> load() override;
    void updateWholeList();

protected:
    bool matches(const ShareTargetEntry& entry, const QString& lowerWord) const override;
    lib_korv_ui::KorvListCardConfig cardFor(const ShareTargetEntry& entry) const override;
    void orderShown() override;

private:
    QString anchoredRoomCode() const;
    QString _sourceRoomCode;
};

// The people page: oneself first, then the people the user may reach.
class KorvShareToFriendView : public KorvSharePickerPage {
    Q_OBJECT
public:
    KorvShareToFriendView(bool onlyCurrentGroup, CountCallback onCount, SelectionCallback onSelection,
                          KorvListCardModel& checkModel, QWidget* parent = nullptr);
    QCoro::Task<void> load() override;
    void updateWholeList();

protected:
    bool matches(const ShareTargetEntry& entry, const QString& lowerWord) const override;
    lib_korv_ui::KorvListCardConfig cardFor(const ShareTargetEntry& entry) const override;
    bool framesFirstRow() const override;
    void resetDone() override;
};

class KorvReceiveSharingIntentView : public QWidget {
    Q_OBJECT
public:
    struct Result {
        QList<UserPtr> users;
        QList<KorvChatDataPtr> chatdrivers;
        bool exturn = false;
    };

    KorvReceiveSharingIntentView(bool hasChatMessage, std::shared_ptr<ChatMessage> message,
                                 KorvListCardModel& checkModel, QWidget* parent = nullptr);
    ~KorvReceiveSharingIntentView() override;

    bool isOnlyCurrentGroup() const { return _onlyCurrentGroup; }
    // Page 0 people, 1 rooms.
    void setPage(int page);
    int page() const;
    KorvSharePickerPage* currentPicker() const { return _picker; }
    int tickedCount() const { return _tickedCount; }
    bool completionDisabled() const { return _completionDisabled; }
    const QList<UserPtr>& selectedUsers() const { return _users; }
    const QList<KorvChatDataPtr>& selectedRooms() const { return _rooms; }
    void complete();
    void closeThroughBar();

Q_SIGNALS:
    // none: closed without a result (Escape, back).
    void finished(std::optional<KorvReceiveSharingIntentView::Result> result);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void onChangedCheckStateCount(int count);
    void onUsers(const QStringList& codes);
    void onRooms(const QStringList& codes);
    void mountPage(int page);
    void updateBar();

    std::shared_ptr<ChatMessage> _message;
    bool _onlyCurrentGroup = false;
    KorvListCardModel& _checkModel;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    QTabBar* _tabs = nullptr;
    QStackedWidget* _pages = nullptr;
    KorvSharePickerPage* _picker = nullptr;
    QList<UserPtr> _users;
    QList<KorvChatDataPtr> _rooms;
    int _tickedCount = 0;
    bool _completionDisabled = true;
    bool _done = false;
};

// Shows the screen over the context; none when it was left without a result.
QCoro::Task<std::optional<KorvReceiveSharingIntentView::Result>> showShareTargetScreen(
    QWidget* context, std::shared_ptr<ChatMessage> message);
