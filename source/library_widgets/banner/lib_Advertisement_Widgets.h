#pragma once
// The advertisement strip of commercial mode: a box that takes a new random
// colour every 15 s, the group kind as its title, a random phrase, and a
// seconds counter running 0..15. A tap (or Enter) opens the product's site.
#include <QObject>
#include <QWidget>

#include "common/korv_clock.h"
#include "models/group/group_type.h"

// One counter per banner frame; steps 0, 1, ... 15, 0, ...
class AdvertisementTimer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    int counter() const { return _counter; }
    void incrementTimer();

Q_SIGNALS:
    void changed();

private:
    int _counter = 0;
};

class AdvertisementBanner : public QWidget {
    Q_OBJECT
public:
    AdvertisementBanner(GroupType groupType, AdvertisementTimer* counter, QWidget* parent = nullptr);
    QColor bannerColor() const { return _bannerColor; }
    QColor textColor() const;
    QString title() const;
    QString phrase() const { return _phrase; }
    QString counterText() const;
    QSize sizeHint() const override { return QSize(360, 69); }
    // The product's web site a tap opens.
    static QUrl siteUrl();

Q_SIGNALS:
    void siteRequested(const QUrl& url);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void newColor();
    void scheduleColour();
    void scheduleCount();
    void open();

    GroupType _groupType;
    AdvertisementTimer* _counter;
    QColor _bannerColor;
    QString _phrase;
};

// Nothing (zero size) unless commercial mode is on; else a frame owning its
// own counter around a banner of the group kind.
QWidget* ADVERTISEMENT_FRAME_STD(GroupType groupType, QWidget* parent = nullptr);
