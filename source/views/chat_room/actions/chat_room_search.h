#pragma once
// Searching inside the live room: the search bar under the app bar, the row
// that steps through the matches (newest first) in place of the composer, and
// the calendar of the days that have messages, which jumps to a day. Matching
// itself is the list controller's; this holds the screen's side of it.
#include <functional>
#include <memory>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "views/mobile_main/calendar_utils.h"

class QLineEdit;
class ChatMessage;
class ChatMessageListController;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace chat_room_actions {

// ---- components

struct ChatSearchBarConfig {
    QColor backgroundColor;
    bool isDark = false;
};

// The search strip: a pill with the search icon, the field and one trailing
// button (the calendar while empty, clear while holding text), then a round
// close button. Escape closes.
class ChatSearchBarV2 : public QWidget {
    Q_OBJECT
public:
    explicit ChatSearchBarV2(ChatSearchBarConfig config, QWidget* parent = nullptr);
    void setConfig(ChatSearchBarConfig config);
    QLineEdit* field() const { return _field; }
    // "calendar" or "clear": what the pill's trailing button does now.
    QString trailingAction() const;
    QAbstractButton* trailingButton() const { return _trailing; }
    QAbstractButton* closeButton() const { return _close; }

Q_SIGNALS:
    void changed(const QString& text);  // every change, and "" on clear
    void closeRequested();
    void calendarRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    void handleClear();
    void restyle();

    ChatSearchBarConfig _config;
    QLineEdit* _field = nullptr;
    QAbstractButton* _trailing = nullptr;
    QAbstractButton* _close = nullptr;
};

struct ChatSearchNavConfig {
    int position = 0;  // 1-based
    int total = 0;
    QString dateLabel;
    bool canGoOlder = false;
    bool canGoNewer = false;
    bool dateTapEnabled = false;
    QColor backgroundColor;
    bool isDark = false;
    bool operator==(const ChatSearchNavConfig&) const = default;
};

class ChatSearchNavRow : public QWidget {
    Q_OBJECT
public:
    explicit ChatSearchNavRow(ChatSearchNavConfig config, QWidget* parent = nullptr);
    void setConfig(ChatSearchNavConfig config);
    const ChatSearchNavConfig& config() const { return _config; }
    QString counterText() const;
    QAbstractButton* olderButton() const { return _older; }
    QAbstractButton* newerButton() const { return _newer; }
    QAbstractButton* dateButton() const { return _date; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void olderRequested();
    void newerRequested();
    void dateTapped();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChatSearchNavConfig _config;
    QAbstractButton* _counter = nullptr;
    QAbstractButton* _date = nullptr;
    QAbstractButton* _older = nullptr;
    QAbstractButton* _newer = nullptr;
};

// ---- the screen's search state

// What the search reads of the room's list controller.
struct ChatSearchSource {
    std::function<const QList<ChatMessagePtr>&()> messages;  // newest first
    std::function<const QStringList&()> matches;              // newest first
    std::function<void(const QString&)> setQuery;
    std::function<QCoro::Task<void>()> loadAll;
    std::function<QCoro::Task<void>(korv::TimePoint)> loadOlderUntil;

    static ChatSearchSource of(ChatMessageListController* list);
};

struct ChatSearchCallbacks {
    std::function<QCoro::Task<void>(QString)> scrollToMessage;
    std::function<void()> requestRebuild;
    std::function<void()> focusSearchField;
    // Shows the calendar (focus day, the days' events, accent colour, the
    // pick) and completes when it closed. Empty: a sheet over context().
    std::function<QCoro::Task<void>(QDate, KorvDayEventMap, QColor, std::function<QCoro::Task<void>(QDate)>)>
        openCalendar;
    std::function<QWidget*()> context;
    std::function<bool()> isDark;
};

// The local calendar day of a message's time (the current time when it does not parse).
QDate chatMessageLocalDay(const ChatMessage& message);
// The day-to-events map of the messages: one event (the message code) per
// message, temporary codes left out, in the messages' order.
KorvDayEventMap chatMessageDayEvents(const QList<ChatMessagePtr>& messages);
// The message to jump to for a day: its oldest message, else the first after
// it, else the newest before it; none for an empty list.
std::optional<QString> resolveDateTargetCode(const QList<ChatMessagePtr>& newestFirst, QDate day);

class ChatRoomSearch : public QObject {
    Q_OBJECT
public:
    ChatRoomSearch(ChatSearchSource source, ChatSearchCallbacks callbacks, QObject* parent = nullptr);

    bool searchMode() const { return _searchMode; }
    int matchIndex() const { return _matchIndex; }
    QString query() const { return _query; }
    bool dateCalendarOpen() const { return _dateCalendarOpen; }
    // The navigation row shows only in search mode with at least one match.
    bool showsNavRow() const;

    void enterSearch();
    void onQueryChanged(const QString& text);
    void closeSearch();
    void moveMatch(int step);  // +1 older, -1 newer
    ChatSearchNavConfig navRow(QColor background) const;
    QString formatMatchDate(const ChatMessage& message) const;
    ChatMessagePtr messageByCode(const QString& code) const;

    QCoro::Task<void> openSearchCalendar(std::optional<QDate> focusDay = std::nullopt, bool matchingOnly = false);
    QCoro::Task<void> openDateDividerCalendar(QDate date);
    QCoro::Task<void> jumpToSearchDate(QDate day);

Q_SIGNALS:
    void changed();

private:
    int clampedIndex() const;
    void rebuild();

    ChatSearchSource _source;
    ChatSearchCallbacks _cb;
    bool _searchMode = false;
    int _matchIndex = 0;
    QString _query;
    bool _dateCalendarOpen = false;
};

}  // namespace chat_room_actions
