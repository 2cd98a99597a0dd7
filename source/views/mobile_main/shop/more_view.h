#pragma once
// The home's "more" tab (a static shopping start page whose top bar leads
// to the settings), the two placeholder tabs, and the entrance animation of
// the start page.
#include <QWidget>

class QGraphicsOpacityEffect;
class QLineEdit;
class QVariantAnimation;

// Shows its child once: after the delay (in half-seconds: 1.0 is 500 ms) the
// child fades in over 500 ms standing 30 above its place, then moves down
// into place over the next 500 ms.
class FadeAnimation : public QWidget {
    Q_OBJECT
public:
    FadeAnimation(double delay, QWidget* child, QWidget* parent = nullptr);
    // The wait before the animation, in whole milliseconds.
    static int startDelayMs(double delay);
    // Opacity and vertical offset at a time after the wait (ms).
    static double opacityAt(int ms);
    static double offsetAt(int ms);

    int delayMs() const { return _delayMs; }
    double opacity() const;
    double offset() const { return _offset; }
    bool isFinished() const { return _finished; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void finished();

protected:
    void resizeEvent(QResizeEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void apply(int ms);
    QWidget* _child;
    int _delayMs;
    double _offset = -30;
    bool _started = false;
    bool _finished = false;
    QGraphicsOpacityEffect* _opacity;
    QVariantAnimation* _run;
};

// The static shopping start page.
class ShoppingHomePage : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingHomePage(QWidget* parent = nullptr);
    // The featured card: 250 high, the title and caption over the picture.
    static QWidget* makeItem(QWidget* parent, const QString& caption, const QString& title);
    // The heights of the three picture panels at a screen width.
    static QList<double> panelHeights(double screenWidth);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    QList<QWidget*> _panels;
};

class MoreView : public QWidget {
    Q_OBJECT
public:
    explicit MoreView(QWidget* parent = nullptr);
    QLineEdit* searchField() const { return _search; }

Q_SIGNALS:
    // The top bar's settings control (origin "shopping").
    void settingsRequested(const QString& origin);

private:
    QLineEdit* _search;
};

// Placeholder tabs of the home: one centred line each.
class NoticeView : public QWidget {
    Q_OBJECT
public:
    explicit NoticeView(QWidget* parent = nullptr);
};

class LocationFriendsView : public QWidget {
    Q_OBJECT
public:
    explicit LocationFriendsView(QWidget* parent = nullptr);
};
