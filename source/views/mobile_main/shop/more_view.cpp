#include "views/mobile_main/shop/more_view.h"

#include <algorithm>
#include <cmath>

#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/navigation/korv_navigation_bar.h"

using korv_localization::getLocalizedLabel;
using lib_korv_ui::korvFont;
using lib_korv_ui::KorvTheme;

namespace more_view_detail {

constexpr double kPanelRatios[] = {1.834375, 1.8182291666666666, 1.7005208333333333};

// A chip of the category row: twice as wide as high.
class CategoryChip : public QWidget {
public:
    CategoryChip(const QString& text, bool selected, QWidget* parent)
        : QWidget(parent), _text(text), _selected(selected) {
        setFont(korvFont(13, selected ? QFont::Bold : QFont::Normal));
        setFixedSize(sizeHint());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return QSize(std::max(72, QFontMetrics(font()).horizontalAdvance(_text) + 20), 36); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto& t = KorvTheme::current();
        if (_selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(lib_korv_ui::korvWithOpacity(t.primary, 0.18));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
        }
        p.setPen(t.onSurface);
        p.drawText(rect(), Qt::AlignCenter, _text);
    }

private:
    QString _text;
    bool _selected;
};

// The featured card's background: the picture asset is not part of the
// program, so a soft book-coloured ground stands in for it.
class FeaturedCard : public QWidget {
public:
    explicit FeaturedCard(QWidget* parent) : QWidget(parent) {
        setFixedHeight(250);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 4, -6, -10);
        lib_korv_ui::paintKorvBoxShadow(p, r, 16, QColor(128, 128, 128, 90), QPointF(0, 4), 0, 10);
        QPainterPath path;
        path.addRoundedRect(r, 16, 16);
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, QColor(0xF6, 0xE7, 0xD2));
        g.setColorAt(1, QColor(0xC9, 0xA2, 0x7E));
        p.fillPath(path, g);
        p.setFont(korvFont(96));
        p.setPen(Qt::black);
        p.drawText(r.adjusted(0, 40, -24, 0), Qt::AlignRight | Qt::AlignBottom, QStringLiteral("📚"));
    }
};

// A picture panel; its asset is not part of the program either.
class PicturePanel : public QWidget {
public:
    PicturePanel(int index, QWidget* parent) : QWidget(parent), _index(index) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        static const QColor tops[] = {QColor(0xEA, 0xF2, 0xFF), QColor(0xFF, 0xF1, 0xE9), QColor(0xED, 0xF6, 0xEE)};
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, tops[_index % 3]);
        g.setColorAt(1, KorvTheme::current().scaffoldBackground);
        p.fillRect(rect(), g);
    }

private:
    int _index;
};

}  // namespace more_view_detail

using namespace more_view_detail;

// ---------------------------------------------------------------- FadeAnimation

FadeAnimation::FadeAnimation(double delay, QWidget* child, QWidget* parent)
    : QWidget(parent), _child(child), _delayMs(startDelayMs(delay)), _opacity(new QGraphicsOpacityEffect(this)),
      _run(new QVariantAnimation(this)) {
    _child->setParent(this);
    _child->show();  // a reparented widget is hidden until shown again
    // As wide as the child wants, as high as the child plus the rise.
    setSizePolicy(_child->sizePolicy().horizontalPolicy(), QSizePolicy::Fixed);
    setFixedHeight(std::max(sizeHint().height(), _child->minimumHeight() + 30));
    _opacity->setOpacity(0);
    _child->setGraphicsEffect(_opacity);
    _run->setStartValue(0);
    _run->setEndValue(1000);
    _run->setDuration(1000);
    connect(_run, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { apply(v.toInt()); });
    connect(_run, &QVariantAnimation::finished, this, [this] {
        apply(1000);
        // Fully shown: the child paints on its own again.
        _child->setGraphicsEffect(nullptr);
        _opacity = nullptr;
        _finished = true;
        Q_EMIT finished();
    });
}

int FadeAnimation::startDelayMs(double delay) { return int(std::lround(delay * 500)); }

double FadeAnimation::opacityAt(int ms) { return std::clamp(ms / 500.0, 0.0, 1.0); }

double FadeAnimation::offsetAt(int ms) {
    if (ms <= 500) return -30;
    const QEasingCurve curve(QEasingCurve::OutCubic);
    return -30 * (1 - curve.valueForProgress(std::clamp((ms - 500) / 500.0, 0.0, 1.0)));
}

double FadeAnimation::opacity() const { return _opacity ? _opacity->opacity() : 1.0; }

QSize FadeAnimation::sizeHint() const {
    const QSize child = _child->sizeHint().isValid() ? _child->sizeHint() : _child->minimumSize();
    return child + QSize(0, 30);
}

void FadeAnimation::apply(int ms) {
    if (_opacity) _opacity->setOpacity(opacityAt(ms));
    _offset = offsetAt(ms);
    resizeEvent(nullptr);
}

void FadeAnimation::resizeEvent(QResizeEvent*) {
    // The child's place is 30 below the top; it starts 30 above that.
    _child->setGeometry(0, 30 + int(std::round(_offset)), width(), height() - 30);
}

void FadeAnimation::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    QTimer::singleShot(_delayMs, _run, [this] { _run->start(); });
}

// ---------------------------------------------------------------- ShoppingHomePage

QList<double> ShoppingHomePage::panelHeights(double screenWidth) {
    QList<double> out;
    for (double r : kPanelRatios) out << screenWidth * r;
    return out;
}

QWidget* ShoppingHomePage::makeItem(QWidget* parent, const QString& caption, const QString& title) {
    auto* card = new FeaturedCard(parent);
    card->setObjectName(QStringLiteral("hero:") + title);
    auto* v = new QVBoxLayout(card);
    v->setContentsMargins(24, 20, 20, 20);
    auto* top = new QHBoxLayout();
    auto* texts = new QVBoxLayout();
    auto* titleLabel = new QLabel(getLocalizedLabel(title));
    titleLabel->setFont(korvFont(24, QFont::Bold));
    QPalette dark = titleLabel->palette();
    dark.setColor(QPalette::WindowText, QColor(0x1B, 0x1D, 0x22));
    titleLabel->setPalette(dark);
    texts->addWidget(new FadeAnimation(0.1, titleLabel, card), 0, Qt::AlignLeft);
    auto* captionLabel = new QLabel(getLocalizedLabel(caption));
    captionLabel->setFont(korvFont(20));
    captionLabel->setStyleSheet(QStringLiteral("color:white;background:rgba(0,0,0,79);padding:2px 8px;"));
    texts->addWidget(new FadeAnimation(0.1, captionLabel, card), 0, Qt::AlignLeft);
    top->addLayout(texts, 1);
    auto* heart = new QLabel(QStringLiteral("❤"));
    heart->setAlignment(Qt::AlignCenter);
    heart->setFixedSize(35, 35);
    heart->setStyleSheet(QStringLiteral("background:white;color:red;border-radius:17px;font-size:18px;"));
    top->addWidget(new FadeAnimation(0.2, heart, card), 0, Qt::AlignTop);
    v->addLayout(top);
    v->addStretch();
    return card;
}

ShoppingHomePage::ShoppingHomePage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("ShoppingHomePage"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 8, 0, 0);
    v->setSpacing(12);
    // The chips scroll sideways on a narrow screen instead of widening the page.
    auto* chipStrip = new QScrollArea(this);
    chipStrip->setFrameShape(QFrame::NoFrame);
    chipStrip->setWidgetResizable(true);
    chipStrip->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* chipRow = new QWidget(chipStrip);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(16, 0, 16, 0);
    const char* keys[] = {"admin_dropdown_all", "shop_books", "shop_stationery", "tag_preset_lecture", "group_role_other"};
    const double delays[] = {0.25, 0.3, 0.4, 0.5, 0.6};
    for (int i = 0; i < 5; ++i) {
        auto* chip = new CategoryChip(getLocalizedLabel(QString::fromLatin1(keys[i])), i == 0, nullptr);
        auto* fade = new FadeAnimation(delays[i], chip, chipRow);
        fade->setObjectName(QStringLiteral("chip:") + QString::fromLatin1(keys[i]));
        chips->addWidget(fade);
    }
    chips->addStretch();
    chipStrip->setWidget(chipRow);
    chipStrip->setFixedHeight(chipRow->sizeHint().height());
    lib_korv_ui::showSurfaceThrough(chipStrip);
    v->addWidget(chipStrip);
    auto* featured = new FadeAnimation(0, makeItem(nullptr, QStringLiteral("shop_promo_bel_varo"),
                                                   QStringLiteral("shop_book_picks")), this);
    featured->setObjectName(QStringLiteral("featured"));
    auto* featuredRow = new QHBoxLayout();
    featuredRow->setContentsMargins(10, 0, 10, 0);
    featuredRow->addWidget(featured);
    v->addLayout(featuredRow);
    for (int i = 0; i < 3; ++i) {
        auto* panel = new PicturePanel(i, this);
        panel->setObjectName(QStringLiteral("panel%1").arg(i));
        _panels << panel;
        v->addWidget(panel);
    }
    v->addStretch();
}

void ShoppingHomePage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QList<double> heights = panelHeights(width());
    for (int i = 0; i < _panels.size(); ++i) _panels[i]->setFixedHeight(int(std::round(heights[i])));
}

// ---------------------------------------------------------------- MoreView

MoreView::MoreView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("MoreView"));
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    lib_korv_ui::KorvNavigationBarOptions options;
    options.forceHideBackButton = true;
    options.onSettingEvent = [this] { Q_EMIT settingsRequested(QStringLiteral("shopping")); };
    v->addWidget(new lib_korv_ui::KorvNavigationBar(lib_korv_ui::KorvAppBarType::shopping,
                                                    getLocalizedLabel(QStringLiteral("shopping")), options, this));
    // A search field that searches nothing yet.
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("moreSearch"));
    _search->setFixedHeight(36);
    _search->setPlaceholderText(getLocalizedLabel(QStringLiteral("search_input_hint")));
    _search->setFont(korvFont(14));
    _search->setStyleSheet(QStringLiteral("QLineEdit{border-radius:18px;padding:0 14px;background:%1;border:none;}")
                               .arg(KorvTheme::current().onSurfaceAt(0.06).name(QColor::HexArgb)));
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(16, 6, 16, 6);
    searchRow->addWidget(_search);
    v->addLayout(searchRow);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(new ShoppingHomePage(scroll));
    lib_korv_ui::showSurfaceThrough(scroll);
    v->addWidget(scroll, 1);
}

namespace more_view_detail {

QWidget* placeholderLine(QWidget* page, const QString& text) {
    auto* v = new QVBoxLayout(page);
    auto* l = new QLabel(text, page);
    l->setAlignment(Qt::AlignCenter);
    l->setFont(korvFont(24));
    v->addWidget(l);
    return l;
}

}  // namespace more_view_detail

NoticeView::NoticeView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("NoticeView"));
    placeholderLine(this, QStringLiteral("Notice Screen"));
}

LocationFriendsView::LocationFriendsView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("LocationFriendsView"));
    placeholderLine(this, QStringLiteral("LocationFriends Screen."));
}
