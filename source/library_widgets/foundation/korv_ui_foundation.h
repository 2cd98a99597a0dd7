#pragma once
// Small pieces every screen stands on: the text-scale cap, the decode width of
// cached pictures, the side margin, the zero-height bar, the activity
// indicator, the version line, the profile corner rule and the focus frame.
#include <optional>

#include <QStringList>
#include <QTextOption>
#include <QWidget>

class QPainter;
class QScrollArea;
class QVariantAnimation;

namespace lib_korv_ui {

// The text scale of the window (1 unless the shell sets one) capped at 1.2.
double getTextScaleFactor(const QWidget* context);
void setWindowTextScale(double factor);
double capTextScale(double factor);

// Physical decode width of a cached picture shown at a logical width: none
// for a width that is not a positive finite number; the window's pixel ratio,
// or 2 without a window, × 1.2, rounded up.
std::optional<int> memCacheWidthFor(const QWidget* context, double logicalWidth);

// The side gap: 16, or 8 inside a safe frame.
int sideDynamicMargin(bool userSafeFrame = false);
QWidget* setSideDynamicMargin(bool userSafeFrame = false, QWidget* parent = nullptr);
// A bar slot of zero height (screens without a visible bar).
QWidget* removedAppbar(QWidget* parent = nullptr);

// Corner radius of a rounded profile square of that side (48 → 20.5).
inline double korvProfileRadius(double side) { return side * 20.5 / 48.0; }

// Text wrapped into at most maxLines lines of a width, the last one elided
// when text remains; height is the lines' laid-out height.
struct KorvWrappedText {
    QStringList lines;
    double height = 0;
};
KorvWrappedText wrapElidedText(const QString& text, const QFont& font, double width, int maxLines,
                               QTextOption::WrapMode wrap = QTextOption::WordWrap);

// The visible keyboard-focus frame of the kit's own widgets.
void paintKorvFocusFrame(QPainter& painter, const QRectF& rect, double radius);

// An iOS-style spinner of twelve spokes, radius 15, centred in its space.
class KorvActivityIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KorvActivityIndicator(bool animating = true, QWidget* parent = nullptr, double radius = 15);
    void setAnimating(bool animating);
    bool isAnimating() const;
    double radius() const { return _radius; }
    QSize sizeHint() const override;
    // Paints the spokes centred on center at a phase 0..1 (lists reuse it).
    static void paint(QPainter& painter, QPointF center, double radius, double phase, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double _radius;
    QVariantAnimation* _animation;
};
// The indicator, animating while processing is true.
KorvActivityIndicator* whileProcessing(bool processing, QWidget* parent = nullptr);

// "tovik ver:<version>.+<build>", read when drawn ("Unknown" until known).
QString appVersionText();
// The version line of the settings pages: right-aligned, 16 of space at both
// sides, on-surface at 46 %.
class KorvAppVersionLine : public QWidget {
    Q_OBJECT
public:
    explicit KorvAppVersionLine(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
};
QWidget* appVersionWidget(QWidget* parent = nullptr);

// Lets the surface under a scroll area show through its page. QScrollArea
// fills the page with the default window colour, which stays light in the
// dark theme. Call it after the page is set.
void showSurfaceThrough(QScrollArea* scroll);

}  // namespace lib_korv_ui
