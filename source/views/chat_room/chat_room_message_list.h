#pragma once
// The room's message list on screen: the bubble list over the room's rows
// (oldest at the top, the newest at the bottom), kept in step with the list
// controller's row model row by row where it can (a live message is one
// appended row; an older page keeps the rows the user sees in place), and
// the indexed scroll controller the room state moves it with (index 0 = the
// newest message).
//
// A sync that only adds newer rows rebuilds the records of the new rows and
// of the rows on and near the screen; the others are marked and rebuilt once
// scrolling brings them near.
//
// The list shows at most kMaxRows of the controller's messages around where
// the user reads (a far jump leaves tens of thousands loaded): scrolling near
// either end of the shown rows moves the window, and a move keeps the row
// under the user's eye in place, so layout work stays bounded by the window.
#include <optional>
#include <utility>
#include <vector>

#include <QPointer>

#include "library_widgets/bubbles/bubble_list_model.h"
#include "library_widgets/bubbles/bubble_list_view.h"
#include "views/chat_room/korv_chat_interface_v2_state.h"

class QVariantAnimation;

class ChatRoomMessageList : public bubbles::BubbleListView, public chat_room_screen::RoomListScroller {
    Q_OBJECT
public:
    // Wheel distance of one notch, in logical pixels, as the pull gesture counts it.
    static constexpr double kWheelNotchPx = 40;

    explicit ChatRoomMessageList(KorvChatInterfaceV2State* state, QWidget* parent = nullptr);
    ~ChatRoomMessageList() override;

    // Rebuilds the rows from the state (a redraw of the page).
    void sync();
    bubbles::BubbleListModel& rows() { return _rows; }
    int resets() const { return _resets; }

    // The message code shown at a controller index (0 = newest), empty when not shown.
    QString codeAtIndex(int index) const;

    QList<chat_room_screen::ItemPosition> itemPositions() const override;
    void jumpTo(int index, double alignment) override;
    void animateTo(int index, double alignment, int durationMs) override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int targetValueFor(int index, double alignment);
    void reportPositions();
    // The rows on screen widened by kNearRows each way (inclusive, clamped), or none.
    std::optional<std::pair<int, int>> nearScreenRows() const;
    // Rebuilds the row's record from the state and replaces it when it differs.
    void refreshRow(int row);
    // Rebuilds the marked rows near the screen.
    void refreshNearScreen();
    // The controller index of a row, and back (-1 when the index is not shown).
    int indexOfRow(int row) const { return _newerSkipped + (_rows.rowCount() - 1 - row); }
    int rowOfIndex(int index) const;
    // Replaces the rows by the window around a controller index (the newest
    // when none), keeping the row under the user's eye where it was.
    void rewindow(std::optional<int> around);
    // Moves the window when the screen nears one of its ends.
    void followScreen();

    // Rows on each side of the screen whose records a sync keeps current.
    static constexpr int kNearRows = 12;
public:
    // Most rows shown at once, and how close to an end of them the screen may come.
    static constexpr int kMaxRows = 600;
    static constexpr int kEdgeRows = 80;
private:

    QPointer<KorvChatInterfaceV2State> _state;
    bubbles::BubbleListModel _rows;
    QVariantAnimation* _animation = nullptr;
    int _resets = 0;
    // Per row: its record was built before a later sync changed what it may show.
    std::vector<bool> _stale;
    bool _reporting = false;
    bool _stickToBottom = true;
    // The window: controller messages left out on the newer and the older side at the last sync.
    int _newerSkipped = 0;
    int _olderSkipped = 0;
    bool _rewindowing = false;
};
