#include "views/mobile_main/shop/shopping_view.h"

#include <cmath>

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "platform/app_settings.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

using lib_korv_ui::korvFont;
using lib_korv_ui::KorvTheme;

namespace shop_detail {

constexpr double kMaxWidth = 1160;
constexpr double kSidePadding = 56;  // both sides together
constexpr double kGap = 20;
const QColor kAccent = QColor(0xFF, 0x5A, 0x36);

// The board's colours by brightness.
struct Tokens {
    QColor title, sub, heroBg, heroTitle, cardBg, pageBg, shadow;
    static Tokens current() {
        if (KorvTheme::current().isDark) {
            return {QColor(0xF2, 0xF2, 0xF5), QColor(0xA8, 0xAD, 0xB8), QColor(0x2A, 0x23, 0x2E), QColor(0xFF, 0xFF, 0xFF),
                    QColor(0x22, 0x24, 0x2A), QColor(0x15, 0x16, 0x1A), QColor(0, 0, 0, 110)};
        }
        return {QColor(0x1B, 0x1D, 0x22), QColor(0x6B, 0x72, 0x80), QColor(0xFF, 0xF1, 0xEB), QColor(0x22, 0x1A, 0x16),
                QColor(0xFF, 0xFF, 0xFF), QColor(0xF6, 0xF7, 0xF9), QColor(0x1B, 0x1D, 0x22, 28)};
    }
};

QLabel* label(const QString& text, QWidget* parent, double size, int weight, QColor colour) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setFont(korvFont(size, weight));
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
    return l;
}

// A rounded panel filled in one colour.
class Panel : public QWidget {
public:
    Panel(QColor fill, QWidget* parent) : QWidget(parent), _fill(fill) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_fill);
        p.drawRoundedRect(rect(), 24, 24);
    }

private:
    QColor _fill;
};

QPushButton* accentButton(const QString& text, bool filled, QWidget* parent) {
    auto* b = new QPushButton(text, parent);
    b->setCursor(Qt::PointingHandCursor);
    b->setFont(korvFont(14, QFont::Bold));
    b->setStyleSheet(filled ? QStringLiteral("QPushButton{background:%1;color:white;border:none;border-radius:20px;"
                                             "padding:10px 22px;}QPushButton:hover{background:%2;}")
                                  .arg(kAccent.name(), kAccent.darker(110).name())
                            : QStringLiteral("QPushButton{background:transparent;color:%1;border:none;padding:6px 10px;}"
                                             "QPushButton:hover{text-decoration:underline;}")
                                  .arg(kAccent.name()));
    return b;
}

// The demonstration board: laid out from the width it is given.
class DemoBoard : public QWidget {
public:
    explicit DemoBoard(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("_VudiRuziDemoBoard"));
        const Tokens t = Tokens::current();
        _content = new QWidget(this);
        auto* v = new QVBoxLayout(_content);
        v->setContentsMargins(28, 28, 28, 36);
        v->setSpacing(20);

        auto* header = new QHBoxLayout();
        auto* word = label(QStringLiteral("VUDIRUZI"), _content, 22, QFont::Black, t.title);
        QFont wf = word->font();
        wf.setLetterSpacing(QFont::AbsoluteSpacing, 5);
        word->setFont(wf);
        header->addWidget(word);
        header->addStretch();
        auto* open = accentButton(QStringLiteral("↗ ") + korv_localization::getLocalizedLabel(QStringLiteral("open")),
                                  false, _content);
        open->setObjectName(QStringLiteral("shopHeaderOpen"));
        QObject::connect(open, &QPushButton::clicked, [] { ShoppingView::openShop(); });
        header->addWidget(open);
        v->addLayout(header);

        _hero = new Panel(t.heroBg, _content);
        _hero->setObjectName(QStringLiteral("shopHero"));
        auto* hero = new QHBoxLayout(_hero);
        hero->setContentsMargins(28, 28, 28, 28);
        auto* heroText = new QVBoxLayout();
        heroText->setSpacing(12);
        auto* badge = label(QStringLiteral("NEW OPEN"), _hero, 12, QFont::Bold, Qt::white);
        badge->setStyleSheet(QStringLiteral("background:%1;border-radius:10px;padding:3px 10px;").arg(kAccent.name()));
        heroText->addWidget(badge, 0, Qt::AlignLeft);
        _heroTitle = label(QStringLiteral("신학기,\n필요한 건 다 있어요"), _hero, 30, QFont::Black, t.heroTitle);
        heroText->addWidget(_heroTitle);
        heroText->addWidget(label(QStringLiteral("도서 · 학용품 · 방과후 키트까지 한 곳에서"), _hero, 15, QFont::Normal, t.sub));
        auto* browse = accentButton(QStringLiteral("지금 둘러보기"), true, _hero);
        browse->setObjectName(QStringLiteral("shopHeroButton"));
        QObject::connect(browse, &QPushButton::clicked, [] { ShoppingView::openShop(); });
        heroText->addWidget(browse, 0, Qt::AlignLeft);
        hero->addLayout(heroText, 1);
        _bag = label(QStringLiteral("🛍️"), _hero, 110, QFont::Normal, t.title);
        _bag->setObjectName(QStringLiteral("shopBag"));
        hero->addWidget(_bag, 0, Qt::AlignVCenter | Qt::AlignRight);
        v->addWidget(_hero);

        v->addWidget(label(QStringLiteral("추천 상품"), _content, 20, QFont::Bold, t.title));
        _cards = new QWidget(_content);
        for (const ShopDemoAd& item : ShoppingView::demoItems()) {
            auto* card = new ShopAdCard(item, 240, _cards);
            QObject::connect(card, &QAbstractButton::clicked, [] { ShoppingView::openShop(); });
            _cardList << card;
        }
        v->addWidget(_cards);
        auto* foot = label(QStringLiteral("데모 화면 · 실제 상품은 VUDIRUZI에서"), _content, 12, QFont::Normal,
                           lib_korv_ui::korvWithOpacity(t.sub, 0.7));
        foot->setAlignment(Qt::AlignCenter);
        v->addWidget(foot);
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        // The cards' rows depend on the width; the rest is fixed.
        const ShopBoardLayout l = ShopBoardLayout::forWidth(width);
        const int rows = (int(ShoppingView::demoItems().size()) + l.columns - 1) / l.columns;
        const int cardH = ShopAdCard::heightFor(l.cardWidth);
        const int cardsH = rows * cardH + (rows - 1) * int(kGap);
        return _content->layout()->minimumSize().height() - _cards->minimumHeight() + cardsH;
    }
    QSize sizeHint() const override { return QSize(800, heightForWidth(800)); }

protected:
    void resizeEvent(QResizeEvent*) override {
        arrange(width());
        // The scroll area sizes the board by its minimum: the height of its width.
        setMinimumHeight(heightForWidth(width()));
        _content->setGeometry(int((width() - _layout.contentWidth) / 2), 0, int(_layout.contentWidth), height());
    }

private:
    void arrange(int width) {
        _layout = ShopBoardLayout::forWidth(width);
        _heroTitle->setFont(korvFont(_layout.heroTitleSize, QFont::Black));
        _bag->setVisible(_layout.showsBag);
        if (_layout.showsBag) _bag->setFont(korvFont(_layout.bagSize));
        // The cards in rows of the column count, 20 apart both ways.
        int x = 0, y = 0, col = 0, rowH = 0;
        for (ShopAdCard* card : std::as_const(_cardList)) {
            card->setCardWidth(_layout.cardWidth);
            const QSize s = card->sizeHint();
            card->setGeometry(x, y, s.width(), s.height());
            rowH = std::max(rowH, s.height());
            if (++col == _layout.columns) {
                col = 0;
                x = 0;
                y += rowH + int(kGap);
                rowH = 0;
            } else {
                x += s.width() + int(kGap);
            }
        }
        _cards->setFixedHeight(col == 0 ? std::max(0, y - int(kGap)) : y + rowH);
    }

    QWidget* _content;
    Panel* _hero;
    QLabel* _heroTitle;
    QLabel* _bag;
    QWidget* _cards;
    QList<ShopAdCard*> _cardList;
    ShopBoardLayout _layout;
};

}  // namespace shop_detail

using namespace shop_detail;

ShopBoardLayout ShopBoardLayout::forWidth(double width) {
    ShopBoardLayout l;
    l.columns = width >= 1080 ? 4 : width >= 780 ? 3 : width >= 520 ? 2 : 1;
    l.contentWidth = std::min(width, kMaxWidth);
    const double card = (l.contentWidth - kSidePadding - (l.columns - 1) * kGap) / l.columns;
    l.cardWidth = std::isfinite(card) && card > 0 ? card : width;
    l.showsBag = width >= 640;
    l.bagSize = width >= 900 ? 110 : 84;
    l.heroTitleSize = width >= 640 ? 30 : 24;
    return l;
}

const QList<ShopDemoAd>& ShoppingView::demoItems() {
    static const QList<ShopDemoAd> items{
        {QStringLiteral("📚"), QStringLiteral("신학기 교과 세트"), QStringLiteral("베스트셀러 도서 모음"), QStringLiteral("19,800원"), QColor(0xEA, 0xF2, 0xFF)},
        {QStringLiteral("✏️"), QStringLiteral("학용품 특가전"), QStringLiteral("필기구·노트 묶음"), QStringLiteral("4,900원"), QColor(0xFF, 0xF1, 0xE9)},
        {QStringLiteral("🎒"), QStringLiteral("통학 백팩"), QStringLiteral("가벼운 데일리 가방"), QStringLiteral("29,000원"), QColor(0xEA, 0xF7, 0xF0)},
        {QStringLiteral("🖍️"), QStringLiteral("미술 재료 모음"), QStringLiteral("물감·색연필 세트"), QStringLiteral("12,500원"), QColor(0xF3, 0xEE, 0xFF)},
        {QStringLiteral("📖"), QStringLiteral("벨바로 작가 특선"), QStringLiteral("노벨문학상 수상작"), QStringLiteral("13,500원"), QColor(0xFF, 0xEC, 0xF2)},
        {QStringLiteral("📐"), QStringLiteral("수학 교구 세트"), QStringLiteral("도형·측정 도구"), QStringLiteral("8,000원"), QColor(0xEA, 0xF6, 0xFF)},
        {QStringLiteral("💡"), QStringLiteral("학습 스탠드"), QStringLiteral("눈 편한 LED 조명"), QStringLiteral("15,000원"), QColor(0xFF, 0xF7, 0xE0)},
        {QStringLiteral("🎨"), QStringLiteral("방과후 DIY 키트"), QStringLiteral("만들기 공예 세트"), QStringLiteral("11,000원"), QColor(0xED, 0xF6, 0xEE)},
    };
    return items;
}

QString ShoppingView::shopAddress() {
    const QString configured = korv::AppSettings::instance().text(QStringLiteral("shop/url"));
    return configured.isEmpty() ? QStringLiteral("https://vudiruzi.com/") : configured;
}

bool ShoppingView::openShop() {
    const auto url = group_pages::webAddress(shopAddress());
    if (!url) return false;
    QUrl root = *url;
    root.setPath(QStringLiteral("/"));
    root.setQuery(QString());
    root.setFragment(QString());
    return group_pages::openWebAddress(root.toString());
}

ShoppingView::ShoppingView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShoppingView"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Tokens::current().pageBg);
    setPalette(pal);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _board = new DemoBoard(scroll);
    scroll->setWidget(_board);
    lib_korv_ui::showSurfaceThrough(scroll);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(scroll);
}

// ---------------------------------------------------------------- card

ShopAdCard::ShopAdCard(ShopDemoAd item, double width, QWidget* parent)
    : QAbstractButton(parent), _item(std::move(item)), _width(width) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAccessibleName(_item.title);
    setObjectName(QStringLiteral("shopCard"));
}

void ShopAdCard::setCardWidth(double width) {
    _width = width;
    updateGeometry();
    update();
}

int ShopAdCard::heightFor(double width) { return int(std::round(width * 11.0 / 16.0 + 104)); }

QSize ShopAdCard::sizeHint() const { return QSize(int(std::round(_width)), heightFor(_width)); }

void ShopAdCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Tokens t = Tokens::current();
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -2);
    lib_korv_ui::paintKorvBoxShadow(p, r, 18, t.shadow, QPointF(0, 4), 0, 14);
    QPainterPath card;
    card.addRoundedRect(r, 18, 18);
    p.fillPath(card, underMouse() ? t.cardBg.darker(103) : t.cardBg);
    p.save();
    p.setClipPath(card);
    const QRectF picture(r.left(), r.top(), r.width(), r.width() * 11.0 / 16.0);
    p.fillRect(picture, _item.color);
    p.setFont(korvFont(44));
    p.setPen(Qt::black);
    p.drawText(picture, Qt::AlignCenter, _item.emoji);
    p.restore();
    // The "AD" badge.
    const QRectF ad(picture.left() + 10, picture.top() + 10, 28, 18);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(ad, 5, 5);
    p.setPen(Qt::white);
    p.setFont(korvFont(10, QFont::Bold));
    p.drawText(ad, Qt::AlignCenter, QStringLiteral("AD"));
    const double x = r.left() + 14;
    const double w = r.width() - 28;
    double y = picture.bottom() + 12;
    const QFont titleFont = korvFont(15, QFont::Bold);
    const QFont subFont = korvFont(13);
    p.setPen(t.title);
    p.setFont(titleFont);
    p.drawText(QRectF(x, y, w, 22), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(titleFont).elidedText(_item.title, Qt::ElideRight, int(w)));
    y += 24;
    p.setPen(t.sub);
    p.setFont(subFont);
    p.drawText(QRectF(x, y, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(subFont).elidedText(_item.subtitle, Qt::ElideRight, int(w)));
    y += 28;
    const QFont priceFont = korvFont(16, QFont::Black);
    p.setPen(t.title);
    p.setFont(priceFont);
    const double priceW = QFontMetrics(priceFont).horizontalAdvance(_item.price);
    p.drawText(QRectF(x, y, priceW + 2, 22), Qt::AlignLeft | Qt::AlignVCenter, _item.price);
    p.setPen(t.sub);
    p.setFont(subFont);
    p.drawText(QRectF(x + priceW + 6, y, 40, 22), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("부터"));
    lib_korv_ui::paintMaterialIcon(p, QRectF(r.right() - 34, y + 1, 20, 20), QStringLiteral("arrow_forward"), kAccent, 20);
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, 18);
}
