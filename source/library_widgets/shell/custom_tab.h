#pragma once
// The folder-style tab bar of the box lists, the box response check view and
// the student-record list, and the colour of the chrome band around the box
// screens.
#include <optional>

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace lib_korv_ui {
struct KorvTheme;
}

// Light grey (dark: highest surface container) at alpha 0.3 over the screen background.
QColor korvChromeBandColor(const lib_korv_ui::KorvTheme& theme);
// The unselected tabs' ground: on-surface at alpha 0.08 over the surface.
QColor korvTabBandColor(const lib_korv_ui::KorvTheme& theme);

// The selected tab of one or more bars; a bar without one stays on tab 0.
class CustomTabController : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int index() const { return _index; }
    void setIndex(int index);
Q_SIGNALS:
    void indexChanged(int index);

private:
    int _index = 0;
};

struct CustomTabBarConfig {
    QStringList labels;
    double fontSize = 14;
    QList<int> badges;          // a count per tab; missing or 0: no count label
    std::optional<int> maxWidth;  // the box takes this width when given
};

class CustomTabBar : public QWidget {
    Q_OBJECT
public:
    explicit CustomTabBar(CustomTabBarConfig config, CustomTabController* controller = nullptr,
                          QWidget* parent = nullptr);
    int selectedIndex() const;
    // The tab's rectangle in the bar (tests, hit testing).
    QRectF tabRect(int index) const;
    bool showsBadge(int index) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<QRectF> layoutTabs() const;
    CustomTabBarConfig _config;
    QPointer<CustomTabController> _controller;
};

// The box screens' safe-area frame: the screen above, kept clear of the
// bottom inset, and below it a band of the chrome colour as high as that
// inset (a desktop window has none unless the platform reports one).
class BoxSafeArea : public QWidget {
    Q_OBJECT
public:
    explicit BoxSafeArea(QWidget* screen, int bottomInset = 0, QWidget* parent = nullptr);
    QWidget* screen() const { return _screen; }
    int bottomInset() const { return _bottomInset; }
    void setBottomInset(int inset);
    // Where the band is painted.
    QRect bandRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QPointer<QWidget> _screen;
    int _bottomInset = 0;
};
