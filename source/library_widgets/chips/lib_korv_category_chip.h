#pragma once
// Category chips: a pill with a label, an optional leading icon and count,
// and the horizontally scrolling strip that filters a list by one category
// (the All chip stands for none). The strip reports the wanted selection; the
// caller shows it again with that selection.
#include <optional>

#include <QHash>
#include <QMap>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QStringList>
#include <QWidget>

struct KorvCategoryChipConfig {
    QString label;
    bool selected = false;
    std::optional<QColor> color;  // the theme's primary when absent
    QString leadingIcon;          // Material icon name; empty: none
    std::optional<int> count;
    std::optional<QColor> countColor;
};

class KorvCategoryChip : public QWidget {
    Q_OBJECT
public:
    explicit KorvCategoryChip(KorvCategoryChipConfig config, QWidget* parent = nullptr);
    void setConfig(KorvCategoryChipConfig config);
    const KorvCategoryChipConfig& config() const { return _config; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    static void paint(QPainter& painter, const QRectF& rect, const KorvCategoryChipConfig& config, bool focused);
    static QSizeF sizeFor(const KorvCategoryChipConfig& config);

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    KorvCategoryChipConfig _config;
};

struct KorvCategoryChipStripConfig {
    QStringList categories;
    std::optional<QString> selected;
    QMargins padding{16, 4, 16, 4};
    QColor accent = QColor(0xFF1578E3);
    QMap<QString, int> counts;
    QString actionIcon;
    bool hasAction = false;
    bool showAll = false;
    std::optional<QString> allLabel;
    std::optional<int> allCount;
    std::optional<QColor> countColor;
    QMap<QString, QColor> categoryColors;
};

class KorvCategoryChipStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit KorvCategoryChipStrip(KorvCategoryChipStripConfig config, QWidget* parent = nullptr);
    void setConfig(KorvCategoryChipStripConfig config);
    const KorvCategoryChipStripConfig& config() const { return _config; }
    QSize sizeHint() const override;
    // The chip of a category (nullptr when none); the All chip under "".
    KorvCategoryChip* chipFor(const QString& category) const;
    QWidget* actionChip() const { return _action; }
    // How many times the strip scrolled to its selection (tests).
    int scrollRequests() const { return _scrollRequests; }

Q_SIGNALS:
    // The wanted selection; none for All.
    void selectionRequested(const std::optional<QString>& category);
    void actionTapped();

private:
    void rebuild();
    void scrollToSelected();

    KorvCategoryChipStripConfig _config;
    QWidget* _row = nullptr;
    QHash<QString, QPointer<KorvCategoryChip>> _chips;
    QWidget* _action = nullptr;
    int _scrollRequests = 0;
};
