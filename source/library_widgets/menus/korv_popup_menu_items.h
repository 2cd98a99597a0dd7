#pragma once
// Menus that return the chosen value (entries built by buildKorvPopupMenuItem),
// and the platform's action popup: an action sheet on iOS, a bottom sheet on
// Android, the shared context menu on the desktop.
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/menus/korv_context_menu.h"

namespace lib_korv_ui {

// What a value entry shows; its value is kept by the typed entry.
struct KorvValueMenuRow {
    QString icon;  // Material icon name at the end of the row, optional
    bool isLast = false;
    QString label;  // shown unchanged
    std::optional<QColor> iconColor;
};

template <class T>
struct KorvPopupMenuEntry {
    KorvValueMenuRow row;
    T value;
};

// A 40-high entry carrying its value; every entry but the last (isLast) has a
// divider under it.
template <class T>
KorvPopupMenuEntry<T> buildKorvPopupMenuItem(QString icon, bool isLast, QString label, T value,
                                             std::optional<QColor> iconColor = std::nullopt) {
    return KorvPopupMenuEntry<T>{KorvValueMenuRow{std::move(icon), isLast, std::move(label), iconColor},
                                 std::move(value)};
}

// The popup of value entries: choosing a row (Enter or a click) reports it
// and closes; Escape or a click outside closes without a choice.
class KorvValueMenuPopup : public KorvRowsPopup {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 40;

    explicit KorvValueMenuPopup(std::vector<KorvValueMenuRow> rows, QWidget* parent = nullptr);
    QRect rowRect(int row) const override;
    // The divider line under a row; empty for the last entry.
    QRect dividerRect(int row) const;
    QSize sizeHint() const override;

    // The popup open now, if any (tests and the keyboard read it).
    static KorvValueMenuPopup* current();

signals:
    void chosen(int row);

protected:
    void paintEvent(QPaintEvent*) override;
    void runRow(int row) override;

private:
    std::vector<KorvValueMenuRow> _rows;
};

// Shows the rows at the global position; the index chosen, or none.
QCoro::Task<std::optional<int>> showKorvValueMenuRows(QWidget* context, QPoint globalPos,
                                                      std::vector<KorvValueMenuRow> rows);

// Shows the entries; completes with the chosen entry's value, or none when
// the menu closed without a choice.
template <class T>
QCoro::Task<std::optional<T>> showKorvValueMenu(QWidget* context, QPoint globalPos,
                                                std::vector<KorvPopupMenuEntry<T>> entries) {
    std::vector<KorvValueMenuRow> rows;
    rows.reserve(entries.size());
    for (const auto& e : entries) rows.push_back(e.row);
    // Named: g++ 12 destroys the temporaries of an await expression twice.
    auto menu = showKorvValueMenuRows(context, globalPos, std::move(rows));
    const std::optional<int> chosen = co_await std::move(menu);
    if (!chosen || *chosen < 0 || *chosen >= static_cast<int>(entries.size())) co_return std::nullopt;
    co_return entries[static_cast<size_t>(*chosen)].value;
}

// One action of the action popup. On the desktop the label is shown
// unchanged and the action closes the menu itself (korvContextMenu().close());
// on phones the label is looked up and the sheet closes before the action.
struct KorvActionDescription {
    QString label;
    QString icon;  // Material icon name, optional
    std::function<void()> onPressed;
};

// Returns at once; the platform is the one the kit behaves as.
void showKorvActionPopup(QWidget* context, QPoint globalPos, std::vector<KorvActionDescription> actions);

}  // namespace lib_korv_ui
