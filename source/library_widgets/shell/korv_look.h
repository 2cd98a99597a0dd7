#pragma once
// Small look helpers shared by the screens: ready-made divider lines, the
// three-dot bouncing progress indicator and the decoration of information
// input fields.
#include <QColor>
#include <QWidget>

class QLineEdit;
class QVariantAnimation;

struct KorvDividerSpec {
    Qt::Orientation orientation = Qt::Horizontal;
    double thickness = 1;
    QColor color;
    int inset = 0;  // fixed gap before and after the line
    bool themeDivider = false;  // read the theme's divider colour when painted
};

// A line that stretches over the available width (or height).
class KorvDividerLine : public QWidget {
    Q_OBJECT
public:
    explicit KorvDividerLine(KorvDividerSpec spec, QWidget* parent = nullptr);
    const KorvDividerSpec& spec() const { return _spec; }
    QColor lineColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvDividerSpec _spec;
};

struct KorvDivider {
    static KorvDividerLine* divider_h1wgrey25_forever();
    static KorvDividerLine* divider_h1wgrey25();
    static KorvDividerLine* divider_h05_wgrey25_forever();
    static KorvDividerLine* divider_h1grey_forever();
    static KorvDividerLine* divider_w1grey_forever();
    static KorvDividerLine* divider_h1white50();
    static KorvDividerLine* divider_h1white50_forever();
    static KorvDividerLine* divider_h1black12();
    static KorvDividerLine* divider_161grey();
    static KorvDividerLine* divider_h1onSurface();
};

struct KorvDotsBounceConfig {
    double size = 7;
    QColor color = QColor::fromRgba(0xFF1E88E5);
    double spacing = 4;
    double bounceHeight = 4;
};

class KorvDotsBounceIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KorvDotsBounceIndicator(KorvDotsBounceConfig config, QWidget* parent = nullptr);
    // The upward offset of dot i (0..2) at animation value t (0..1).
    static double offset(double t, int i, double bounceHeight);
    void setValue(double t);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvDotsBounceConfig _config;
    double _t = 0;
    QVariantAnimation* _animation;
};

struct KorvInputDecoration {
    QString hintText;
    QString errorText;
};
// Hint colour #BABABA, padding 14 × 16, surface fill, 12-px outline in the
// theme's divider colour; an error text turns the outline to the error colour.
void applyKorvInformationInputDecoration(QLineEdit* field, const KorvInputDecoration& decoration = {});
