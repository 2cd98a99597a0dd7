#pragma once
// Two small charts of box response counts: a row of rounded bars that doubles
// as a filter (CustomBarChart), and the narrow gauge of receivers not yet done
// (red) and not yet read (blue) beside one vertical bar (VerticalBarGraph).
// Both are paint routines first, so cards and bubbles draw them without a
// widget.
#include <functional>
#include <optional>
#include <vector>

#include <QRectF>
#include <QRgb>
#include <QString>
#include <QWidget>

class QPainter;

namespace lib_korv_ui {

// One bar of the chart; every field is set by the caller.
struct ChartData {
    QString label;  // shown unchanged under the bar
    QString key;    // "ALL" for the entry that stands for all
    double value = 0;  // percent
    int count = 0;     // shown inside the bar
    QRgb color = 0xFF6EA9E6;
};

class CustomBarChart : public QWidget {
    Q_OBJECT
public:
    using SelectionCallback = std::function<void(std::optional<QString>)>;

    CustomBarChart(std::vector<ChartData> entries, bool unusedFlag, std::optional<QString> selectedKey,
                   SelectionCallback onSelected, QWidget* parent = nullptr);

    void setSelectedKey(std::optional<QString> key);
    const std::optional<QString>& selectedKey() const { return _selected; }
    const std::vector<ChartData>& entries() const { return _entries; }

    // Bar height of an entry: max(32, value × 1.4), or 0 (no bar) up to 1 %.
    static double barHeight(double value);
    // The key a tap on an entry hands over: none for the selected entry and "ALL".
    static std::optional<QString> tapResult(const ChartData& entry, const std::optional<QString>& selected);

    // The column of entry i (the whole area a tap hits) and its bar.
    QRectF columnRect(int i) const;
    QRectF barRect(int i) const;
    void tapColumn(int i);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;

private:
    bool isSelected(int i) const;
    double columnWidth() const;

    std::vector<ChartData> _entries;
    std::optional<QString> _selected;
    SelectionCallback _onSelected;
    int _focused = 0;
};

struct VerticalBarGraphConfig {
    bool countsFirst = true;  // counts left of the bar
    double scale = 1;
    int total = 0;
    int doneCount = 0;
    int unreadCount = 0;
};

class VerticalBarGraph : public QWidget {
    Q_OBJECT
public:
    explicit VerticalBarGraph(VerticalBarGraphConfig config, QWidget* parent = nullptr);
    void setConfig(const VerticalBarGraphConfig& config);
    const VerticalBarGraphConfig& config() const { return _config; }

    // Where each part stands, relative to the gauge's top left.
    struct Geometry {
        QRectF counts;  // the count column
        QRectF bar;     // the grey bar (border outside it)
        QRectF redFill;
        QRectF blueFill;
        QSizeF size;    // the whole gauge; empty when nothing is drawn
    };
    static Geometry geometry(const VerticalBarGraphConfig& config);
    static QSizeF sizeFor(const VerticalBarGraphConfig& config) { return geometry(config).size; }
    // Draws the gauge with its top left at topLeft.
    static void paint(QPainter& painter, QPointF topLeft, const VerticalBarGraphConfig& config);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    VerticalBarGraphConfig _config;
};

}  // namespace lib_korv_ui
