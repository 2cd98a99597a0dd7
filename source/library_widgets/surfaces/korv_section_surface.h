#pragma once
// Page-layout pieces: the grouped-page background and section surface, the
// link card that opens or folds a section, the empty-state block, the grid
// rows of equal cells, and the record of a list section's header row.
#include <functional>
#include <optional>
#include <vector>

#include <QAbstractButton>
#include <QColor>
#include <QImage>
#include <QWidget>

class QVariantAnimation;

namespace lib_korv_ui {

struct KorvTheme;

// The page behind grouped sections: the screen background in a dark theme,
// else 0xFFF2F4F6.
QColor korvGroupedPageBackground(const KorvTheme& theme);

struct KorvSectionSurface {
    QColor color;
    double radius = 10;
};
KorvSectionSurface korvSectionDecoration(const KorvTheme& theme, double radius = 10);
void paintKorvSectionSurface(QPainter& painter, const QRectF& rect, const KorvSectionSurface& surface);

// A section card with an icon, a title and a chevron turned by a fraction of
// a turn (0 folded, 0.25 open; changes animate over 150 ms); optional content
// under the row. A click or Enter/Space anywhere on it emits clicked().
class KorvSectionLinkCard : public QAbstractButton {
    Q_OBJECT
public:
    KorvSectionLinkCard(QString icon, QString title, double chevronTurns, QWidget* content = nullptr,
                        QWidget* parent = nullptr);
    void setChevronTurns(double turns);
    double chevronTurns() const { return _turns; }
    double shownChevronTurns() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QString _icon;
    QString _title;
    double _turns;
    QWidget* _content;
    QVariantAnimation* _turn;
};

// The empty-state block: the line drawing (250 × 250, or tinted at size),
// the message under it (14, weight 200, at most 20 lines), and a spinner over
// them while processing.
struct KorvEmptyInformationConfig {
    QString message;
    std::optional<QColor> color;  // tints the drawing and fills the background
    double size = 250;            // the drawing's side when tinted
    bool processing = false;
    std::optional<QColor> textColor;  // none: the theme's text colour at 0xBA (0xBA000000 when light)
};

class KorvEmptyInformationWidget : public QWidget {
    Q_OBJECT
public:
    explicit KorvEmptyInformationWidget(KorvEmptyInformationConfig config, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const KorvEmptyInformationConfig& config() const { return _config; }
    // Where the drawing is placed inside the widget.
    QRectF drawingRect() const;
    // The line drawing (an open, empty tray), of the side given.
    static QImage lineDrawing(int side);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    double drawingSide() const;
    QRectF messageRect() const;
    KorvEmptyInformationConfig _config;
    QWidget* _spinner = nullptr;
};
QWidget* korvEmptyInformationWidget(KorvEmptyInformationConfig config, QWidget* parent = nullptr);

// Rows of equal cells for a window: margin 120 in landscape, 32 in portrait;
// as many columns of the wanted width as fit (2 when the window is narrower
// than 390 or the division has no finite answer, at least 1); cells
// (W − m − (b − 1)·10) / b wide; the last row filled up with blanks (-1).
struct KorvGridRows {
    int columns = 0;
    double margin = 0;
    double cellWidth = 0;
    std::vector<std::vector<int>> rows;  // item indices; -1 for a blank cell
};
KorvGridRows korvGridRows(int itemCount, double wantedItemWidth, QSizeF window);

class KorvWidgetBuilder {
public:
    // Builds the rows as widgets (cells spread with equal space, 16 of margin
    // left and right) for the caller to place in its scrolling list.
    static std::vector<QWidget*> dynamic_widgetbuilder(int itemCount,
                                                       const std::function<QWidget*(int, double)>& build,
                                                       double wantedItemWidth, const QWidget* context);
};

// The header row of a list section; its drawing belongs to the lists.
enum class GroupSeparatorType { defalut, favorites, chat, members, schedule, interest };

struct KorvGroupSeparater {
    GroupSeparatorType type = GroupSeparatorType::defalut;
    int count = 0;
    bool expanded = true;
    bool gridView = false;
    std::function<void()> onFold;
    std::function<void()> onView;
    QWidget* optionWidget = nullptr;
    QWidget* extraBelow = nullptr;
    QString group_name;
};

}  // namespace lib_korv_ui
