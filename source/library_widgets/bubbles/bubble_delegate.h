#pragma once
// Paints chat rows from laid-out bubble blocks and routes the pointer to
// their hit areas. A row is laid out once per message code and width and
// kept until its record stops comparing equal, the width changes or the row
// asks for a new layout (an image arrived).
#include <functional>
#include <memory>
#include <optional>

#include <QCache>
#include <QHash>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

#include "library_widgets/bubbles/bubble_block.h"
#include "library_widgets/bubbles/bubble_list_model.h"

class QAbstractItemView;
class QMouseEvent;

namespace bubbles {

namespace media {
class SwipeReplyTracker;
}

// Lays one whole row out (the factory's row, or a stand-in in tests).
using BubbleRowBuilder = std::function<BubbleBlock(const ChatBubbleData&, const BubbleContext&)>;

class BubbleDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    BubbleDelegate(BubbleRowBuilder builder, QAbstractItemView* view);

    void setTheme(const BubbleTheme* theme);
    void setHandler(BubbleActionHandler* handler);
    const BubbleTheme* theme() const { return _theme; }
    BubbleActionHandler* handler() const { return _handler; }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // The laid-out row of a record at a width (from the cache when valid).
    std::shared_ptr<const BubbleBlock> rowFor(const BubbleRecord& record, int width) const;
    // Drops every cached row (theme or handler changed).
    void invalidateAll();
    void invalidate(const QString& msgcode);
    int layoutCount() const { return _layouts; }
    // Forgets the press in progress (the pointer left the rows).
    void cancelPointer() { cancelPress(); }
    int rowWidth() const;

    // Swipe to reply: a horizontal drag that began on a row taking the swipe
    // follows the pointer wherever it goes; true when the tracker took it.
    bool routeSwipeMove(QMouseEvent* event);
    bool routeSwipeRelease(QMouseEvent* event);
    // The row's swipe in progress or springing back, or none.
    media::SwipeReplyTracker* swipeTracker(const QString& msgcode) const;

signals:
    // A row asked to be laid out again; the view relays its rows out.
    void rowLayoutRequested(const QString& msgcode);

private:
    struct CachedRow {
        BubbleRecord record;
        int width = 0;
        std::shared_ptr<const BubbleBlock> block;
    };
    BubbleContext contextFor(const QString& msgcode, int width) const;
    void firePendingLongPress();
    void cancelPress();
    media::SwipeReplyTracker* trackerFor(const BubbleRecord& record);

    BubbleRowBuilder _builder;
    QPointer<QAbstractItemView> _view;
    const BubbleTheme* _theme = &BubbleTheme::defaultTheme();
    BubbleActionHandler* _handler = nullptr;
    mutable QCache<QString, CachedRow> _cache{1200};
    mutable int _layouts = 0;

    // The press in progress: its row block keeps the hit areas alive.
    struct Press {
        std::shared_ptr<const BubbleBlock> block;
        QPointF local;  // relative to the row
        QPoint global;
        const BubbleHit* tapHit = nullptr;
        const BubbleHit* longHit = nullptr;
        const BubbleHit* secondaryHit = nullptr;
        bool longFired = false;
    };
    std::optional<Press> _press;
    QTimer _longPressTimer;
    // Keyed "swipe_" + message code; dropped when the spring-back ends.
    QHash<QString, media::SwipeReplyTracker*> _swipes;
    QPointer<media::SwipeReplyTracker> _activeSwipe;
};

}  // namespace bubbles
