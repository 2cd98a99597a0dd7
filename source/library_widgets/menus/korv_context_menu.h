#pragma once
// The desktop context menu: one process-wide presenter that never has two of
// its menus open at once (a show while one is open is dropped), rows that run
// their action directly (the action closes the menu), and rows that return a
// value. Opens at the pointer or, from the keyboard, at the focused item.
#include <functional>
#include <optional>
#include <vector>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

namespace lib_korv_ui {

// An entry whose tap runs its action; 48 high, label 144 wide.
struct QaivPopupMenuItem {
    std::function<void()> action;
    QString label;
    QString icon;  // Material icon name at the end of the row, optional
};

class KorvMenuPopup;

class KorvContextMenu {
public:
    static KorvContextMenu& instance();
    // Completes when the menu has closed; at once when a menu is already
    // open or there are no entries.
    QCoro::Task<void> show(QWidget* context, QPoint globalPos, std::vector<QaivPopupMenuItem> entries);
    bool isOpen() const { return _open; }
    // Closes the open menu (actions call this before doing their work).
    void close();
    QWidget* openPopup() const;

private:
    KorvContextMenu() = default;
    bool _open = false;
    QPointer<KorvMenuPopup> _popup;
};

inline KorvContextMenu& korvContextMenu() { return KorvContextMenu::instance(); }

// A frameless popup of rows, the base of the kit's menus: arrows (and Tab)
// move the current row, Enter or Space runs it, a click runs the row under
// the pointer, Escape or a click outside closes; closed() on every close.
class KorvRowsPopup : public QWidget {
    Q_OBJECT
public:
    int currentRow() const { return _current; }
    virtual QRect rowRect(int row) const = 0;

signals:
    void closed();

protected:
    KorvRowsPopup(int rowCount, QWidget* parent);
    virtual void runRow(int row) = 0;
    void keyPressEvent(QKeyEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void hideEvent(QHideEvent*) override;

    int _rowCount;
    int _current = 0;
};

// Moves the popup to the global position, kept inside its screen near the
// edges, shows it and gives it the keyboard.
void placeKorvPopup(QWidget* popup, QPoint globalPos);

// The context menu's popup: painted rows on the surface colour, radius 20.
class KorvMenuPopup : public KorvRowsPopup {
    Q_OBJECT
public:
    KorvMenuPopup(std::vector<QaivPopupMenuItem> entries, QWidget* parent = nullptr);
    QRect rowRect(int row) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void runRow(int row) override;

private:
    std::vector<QaivPopupMenuItem> _entries;
};

}  // namespace lib_korv_ui
