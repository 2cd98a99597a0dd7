#pragma once
// The shop tab. It sells nothing itself: on the desktop it shows a static
// demonstration board of the shop whose buttons and cards open the shop's
// web site in the browser.
#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QWidget>

// One demonstration item of the board.
struct ShopDemoAd {
    QString emoji;
    QString title;
    QString subtitle;
    QString price;
    QColor color;
};

// The board's layout at an available width.
struct ShopBoardLayout {
    int columns = 1;
    double contentWidth = 0;
    double cardWidth = 0;
    bool showsBag = false;
    double bagSize = 0;
    double heroTitleSize = 24;
    static ShopBoardLayout forWidth(double width);
};

class ShoppingView : public QWidget {
    Q_OBJECT
public:
    explicit ShoppingView(QWidget* parent = nullptr);

    // The eight items, in order.
    static const QList<ShopDemoAd>& demoItems();
    // The shop's web address (a setting; only its root is used).
    static QString shopAddress();
    // Opens the shop in the browser; true when it was handed over.
    static bool openShop();

    QWidget* board() const { return _board; }

private:
    QWidget* _board;
};

// A card of the board: picture area in the item's colour with its emoji and
// an "AD" badge, then title, subtitle and price. The whole card opens the shop.
class ShopAdCard : public QAbstractButton {
    Q_OBJECT
public:
    ShopAdCard(ShopDemoAd item, double width, QWidget* parent = nullptr);
    const ShopDemoAd& item() const { return _item; }
    void setCardWidth(double width);
    QSize sizeHint() const override;
    // The card's height at a width (picture 16:11 and the text below).
    static int heightFor(double width);

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    ShopDemoAd _item;
    double _width;
};
