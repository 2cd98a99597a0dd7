#pragma once
// Small shared controls: count label, badges, number stepper, pulsing dots,
// upload bar, check mark and the frosted pill button. The count label and
// badges are paint routines too, so list rows draw them without widgets.
#include <QAbstractButton>
#include <QColor>
#include <QPointer>
#include <QWidget>

class QLineEdit;
class QVariantAnimation;

namespace korv {
class ProgressNotifier;
}

namespace lib_korv_ui {

// --- Count label --------------------------------------------------------
struct KorvCountLabelConfig {
    int count = 0;
    QColor color = QColor::fromRgba(0xFF6EA9E6);
    double diameter = 24;
    bool useOne = false;
};

class KorvCountLabelWidget : public QWidget {
    Q_OBJECT
public:
    explicit KorvCountLabelWidget(KorvCountLabelConfig config = {}, QWidget* parent = nullptr);
    void setConfig(const KorvCountLabelConfig& config);
    const KorvCountLabelConfig& config() const { return _config; }
    QSize sizeHint() const override;

    // Whether anything is drawn (from 2, or from 1 with useOne).
    static bool isShown(const KorvCountLabelConfig& config);
    // The number as drawn: "+999" from 1000 on.
    static QString countText(int count);
    static double fontPixelSize(const KorvCountLabelConfig& config);
    // Circle below 10, capsule from 10; empty when nothing is shown.
    static QSizeF sizeFor(const KorvCountLabelConfig& config);
    // Draws the label with its top left at topLeft.
    static void paint(QPainter& painter, QPointF topLeft, const KorvCountLabelConfig& config);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvCountLabelConfig _config;
};

// An icon (Material icon name) in a 50-wide box with a red count from 1 at
// its top right, scaled to 0.7 about that corner.
class QaivBadgeIconWidget : public QWidget {
    Q_OBJECT
public:
    QaivBadgeIconWidget(int count, QString iconName, QWidget* parent = nullptr);
    void setCount(int count);
    int count() const { return _count; }
    QSize sizeHint() const override { return {50, 36}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int _count;
    QString _icon;
};

// The project room creator's crown: 16 × 16, drawn with its top left at topLeft.
void paintKorvBadgeCreator(QPainter& painter, QPointF topLeft, double scale = 1.0);
// The "me" badge of the given size.
void paintKorvBadgeSelf(QPainter& painter, QPointF topLeft, double size = 16);

// --- Number stepper -------------------------------------------------------
// A value from 0.10 to 100.00 in steps of 0.05, kept in whole hundredths so
// that repeated steps never drift.
class NumberSelector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinHundredths = 10;
    static constexpr int kMaxHundredths = 10000;
    static constexpr int kStepHundredths = 5;

    NumberSelector(QColor buttonColor, double startingValue, QWidget* parent = nullptr);
    double value() const { return _hundredths / 100.0; }
    int hundredths() const { return _hundredths; }
    QString fieldText() const;

    void _incrementCounter();
    void _decrementCounter();
    void _onUserInput(const QString& text);

signals:
    void valueChanged(double value);

private:
    void setHundredths(int hundredths);
    int _hundredths;
    QLineEdit* _field;
};

// --- Pulsing dots --------------------------------------------------------
struct KorvDotsPulseConfig {
    int dots = 4;
    double diameter = 8;
    QColor color;  // invalid: the theme's primary colour
    bool background = false;
    QColor backgroundColor = Qt::transparent;
    double backgroundRadius = 0;
    double padding = 0;
};

class KorvDotsPulseIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KorvDotsPulseIndicator(KorvDotsPulseConfig config = {}, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool isRunning() const;

    struct DotLook {
        double scale;
        double opacity;
    };
    // Dot i of n at clock value t (0..1).
    static DotLook dotLook(double t, int i, int n);
    // Draws the dots at clock value t into rect (shrinking to fit, never growing).
    static void paint(QPainter& painter, const QRectF& rect, const KorvDotsPulseConfig& config, double t);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    KorvDotsPulseConfig _config;
    QVariantAnimation* _clock;
};

// --- Upload bar ----------------------------------------------------------
class KorvUploadProgressBar : public QWidget {
    Q_OBJECT
public:
    KorvUploadProgressBar(korv::ProgressNotifier* progress, bool cancellable, QWidget* parent = nullptr);
    void setStatusText(const QString& text);
    QSize sizeHint() const override;
    // Width of the bar for the width the parent offers (0: unbounded).
    static int barWidthFor(int offeredWidth);
    bool drawsNothing() const;

signals:
    void cancelRequested();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;

private:
    QRectF barRect() const;
    QRectF cancelRect() const;
    QPointer<korv::ProgressNotifier> _progress;
    bool _cancellable;
    QString _status;
    QVariantAnimation* _indeterminate;
};

// --- Check mark -----------------------------------------------------------
class KorvCheckIcon : public QAbstractButton {
    Q_OBJECT
public:
    // interactive false: a passive mark that takes no input.
    KorvCheckIcon(bool on, QString label = QString(), bool interactive = true, QWidget* parent = nullptr);
    void setOn(bool on);
    bool isOn() const { return _on; }
    QSize sizeHint() const override;
    // The 20 × 20 mark alone, with its top left at topLeft.
    static void paintMark(QPainter& painter, QPointF topLeft, bool on);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool _on;
    QString _label;
};

// --- Frosted pill button --------------------------------------------------
struct KorvButtonDesignAConfig {
    QString label;
    QString icon;  // Material icon name
    QColor background = QColor(255, 255, 255, 160);
    QColor iconColor = Qt::black;
    QColor textColor = Qt::black;
    double fontSize = 12;
};

class KorvButtonDesignA : public QAbstractButton {
    Q_OBJECT
public:
    explicit KorvButtonDesignA(KorvButtonDesignAConfig config, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvButtonDesignAConfig _config;
};

}  // namespace lib_korv_ui
