#include "library_widgets/navigation/korv_navigation_bar.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QDialog>
#include <QFile>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "library_widgets/foundation/korv_blur.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/shell/korv_look.h"
#include "models/korv_list_card_model.h"

namespace lib_korv_ui {

namespace nav_bar_detail {
constexpr int kNavButtonBox = 36;
constexpr int kNavIconSize = 24;
constexpr int kNavGap = 5;
constexpr int kNavCompleteGap = 8;
constexpr int kNavPillHeight = 28;
constexpr int kNavPillPadding = 12;
constexpr int kNavSubtitleMaxWidth = 250;
constexpr int kNavCompactBelow = 120;
constexpr int kNavLogoLeft = 16;
constexpr int kNavLogoTop = 5;
constexpr int kNavLogoHeight = 30;
constexpr QRgb kNavUnreadRed = 0xFFFF0000;
constexpr QRgb kNavBadgeBlue = 0xFF6EA9E6;
constexpr QRgb kNavCompleteGrey = 0xFFD0D0D0;
constexpr QRgb kNavTranslucentBg = 0x50000000;
const QString kNavLogoLight = QStringLiteral(":/assets/korvani/korvani_logo_light_var.svg");
const QString kNavLogoDark = QStringLiteral(":/assets/korvani/korvani_logo_dark_var.svg");
const QString kNavProductName = QStringLiteral("Korvani");
const QString kNavQrRoute = QStringLiteral("/invite_qr_scan");

QString navLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

bool navTypeIn(KorvAppBarType t, std::initializer_list<KorvAppBarType> types) {
    return std::find(types.begin(), types.end(), t) != types.end();
}

void navRunCallback(const std::function<void()>& fn) {
    if (fn) fn();
}

// A button of the bar: focusable, Enter and Space activate it, focus shown.
class NavButtonBase : public QAbstractButton {
public:
    explicit NavButtonBase(QWidget* parent) : QAbstractButton(parent) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
            if (isEnabled()) click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    void paintFocus(QPainter& p) {
        if (hasFocus()) paintKorvFocusFrame(p, QRectF(rect()).adjusted(1, 1, -1, -1), 8);
    }
};

// An icon (Material name, or an SVG resource starting with ":/") in a
// 36 × 36 box, with an optional count badge.
class NavIconButton : public NavButtonBase {
public:
    struct Badge {
        int count = 0;
        QRgb color = kNavBadgeBlue;
        double diameter = 18;
        double scale = 1;
        double inset = 0;
        bool useDefaultDiameter = false;
    };
    NavIconButton(QString icon, QColor color, Badge badge, QWidget* parent)
        : NavButtonBase(parent), _icon(std::move(icon)), _color(color), _badge(badge) {
        setFixedSize(kNavButtonBox, kNavButtonBox);
    }
    int badgeCount() const { return _badge.count; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF iconRect((width() - kNavIconSize) / 2.0, (height() - kNavIconSize) / 2.0, kNavIconSize, kNavIconSize);
        if (_icon.startsWith(QLatin1String(":/"))) {
            paintTintedSvg(p, iconRect, _icon, _color);
        } else {
            paintMaterialIcon(p, iconRect, _icon, _color, kNavIconSize);
        }
        if (_badge.count > 0) {
            KorvCountLabelConfig c;
            c.count = _badge.count;
            c.useOne = true;
            c.color = QColor::fromRgba(_badge.color);
            if (!_badge.useDefaultDiameter) c.diameter = _badge.diameter;
            const QSizeF size = KorvCountLabelWidget::sizeFor(c);
            // Scaled about its top right corner, which sits inset from ours.
            const QPointF corner(width() - _badge.inset, _badge.inset);
            p.save();
            p.translate(corner);
            p.scale(_badge.scale, _badge.scale);
            KorvCountLabelWidget::paint(p, QPointF(-size.width(), 0), c);
            p.restore();
        }
        paintFocus(p);
    }

private:
    QString _icon;
    QColor _color;
    Badge _badge;
};

// A text button (the complete button, the group homepage).
class NavTextButton : public NavButtonBase {
public:
    NavTextButton(QString text, QFont font, QColor color, int padding, QWidget* parent)
        : NavButtonBase(parent), _font(std::move(font)), _color(color), _padding(padding) {
        setText(std::move(text));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QColor textColor() const { return _color; }
    QSize sizeHint() const override {
        const QFontMetricsF fm(_font);
        return {static_cast<int>(std::ceil(fm.horizontalAdvance(text()))) + 2 * _padding, kNavButtonBox};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(_font);
        p.setPen(_color);
        p.drawText(rect(), Qt::AlignCenter, text());
        paintFocus(p);
    }

private:
    QFont _font;
    QColor _color;
    int _padding;
};

// The app's pill button: 28 high, an icon and (unless icon-only) a text.
class NavPillButton : public NavButtonBase {
public:
    NavPillButton(QString icon, QString text, bool iconOnly, bool subdued, QWidget* parent)
        : NavButtonBase(parent), _icon(std::move(icon)), _iconOnly(iconOnly), _subdued(subdued) {
        setText(std::move(text));
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override {
        int w = 2 * kNavPillPadding + 16;
        if (!_iconOnly) w += 4 + static_cast<int>(std::ceil(QFontMetricsF(korvFont(12, QFont::Medium)).horizontalAdvance(text())));
        return {w, kNavButtonBox};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const KorvTheme& t = KorvTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF pill(0.5, (height() - kNavPillHeight) / 2.0, width() - 1, kNavPillHeight);
        // In a dark theme the box bar's pills are subdued; elsewhere they use
        // their own colours at full opacity.
        const QColor bg = _subdued ? korvWithOpacity(t.primary, 0.1) : t.primary;
        const QColor fg = _subdued ? t.onSurface : t.onPrimary;
        p.setPen(Qt::NoPen);
        p.setBrush(bg);
        p.drawRoundedRect(pill, kNavPillHeight / 2.0, kNavPillHeight / 2.0);
        paintMaterialIcon(p, QRectF(kNavPillPadding, pill.center().y() - 8, 16, 16), _icon, fg, 16);
        if (!_iconOnly) {
            p.setFont(korvFont(12, QFont::Medium));
            p.setPen(fg);
            p.drawText(QRectF(kNavPillPadding + 20, pill.top(), width() - kNavPillPadding * 2 - 20, pill.height()),
                       Qt::AlignLeft | Qt::AlignVCenter, text());
        }
        if (hasFocus()) paintKorvFocusFrame(p, pill, kNavPillHeight / 2.0);
    }

private:
    QString _icon;
    bool _iconOnly;
    bool _subdued;
};

enum class TitleMode { plain, box, chatRoom };

// The title area: optional "me" badge and megaphone, the title line, and for
// a chat room the member count after it.
class NavTitle : public QWidget {
public:
    NavTitle(KorvNavigationBar* bar, TitleMode mode, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent), _bar(bar), _mode(mode), _onTap(std::move(onTap)) {
        setAccessibleName(bar->title());
        if (_onTap) {
            setFocusPolicy(Qt::StrongFocus);
            setCursor(Qt::PointingHandCursor);
        }
        setSizePolicy(mode == TitleMode::plain ? QSizePolicy::Preferred : QSizePolicy::Expanding, QSizePolicy::Preferred);
        setMinimumWidth(0);
    }

    bool isCompact() const { return _mode == TitleMode::box && width() < kNavCompactBelow; }
    bool showsMemberCount() const {
        const auto& o = _bar->options();
        return _mode == TitleMode::chatRoom && o.label_number > 1 && o.visible_memberCount;
    }
    double leadingWidth() const {
        const auto& o = _bar->options();
        double w = 0;
        if (_mode == TitleMode::chatRoom && o.isSelfRoom) w += 18 + kNavGap;
        if (o.isNoticeOnly) w += KorvNavigationBar::defaultTitleSize(_bar->type()) + 2 + 4;
        return w;
    }
    QSize sizeHint() const override {
        const double text = QFontMetricsF(_bar->titleFont()).horizontalAdvance(_bar->title());
        double w = leadingWidth() + text;
        if (showsMemberCount()) w += kNavGap + KorvCountLabelWidget::sizeFor(countConfig()).width();
        return {static_cast<int>(std::ceil(w)), KorvNavigationBar::kRowHeight};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        const auto& o = _bar->options();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipRect(rect());
        double x = 0;
        const double cy = height() / 2.0;
        if (_mode == TitleMode::chatRoom && o.isSelfRoom) {
            paintKorvBadgeSelf(p, QPointF(x, cy - 9), 18);
            x += 18 + kNavGap;
        }
        if (o.isNoticeOnly) {
            const double size = KorvNavigationBar::defaultTitleSize(_bar->type()) + 2;
            paintMaterialIcon(p, QRectF(x, cy - size / 2, size, size), u"campaign", _bar->titleColor(), size);
            x += size + 4;
        }
        const bool compact = isCompact();
        QFont font = _bar->titleFont(compact);
        double countW = showsMemberCount() ? kNavGap + KorvCountLabelWidget::sizeFor(countConfig()).width() : 0;
        const double room = std::max(0.0, width() - x - countW - (_mode == TitleMode::box ? kNavGap : 0));
        QFontMetricsF fm(font);
        QString text = _bar->title();
        double textW = fm.horizontalAdvance(text);
        if (compact) {
            text = fm.elidedText(text, Qt::ElideRight, room);
            textW = fm.horizontalAdvance(text);
        } else if (_mode == TitleMode::box && textW > room && textW > 0) {
            // Shrunk as a whole to fit, left-aligned.
            font.setPixelSize(std::max(1, static_cast<int>(std::floor(font.pixelSize() * room / textW))));
            fm = QFontMetricsF(font);
            textW = fm.horizontalAdvance(text);
        }
        p.setFont(font);
        p.setPen(_bar->titleColor());
        // Clipped at the right edge when it does not fit.
        const double shownW = std::min(textW, room);
        p.save();
        p.setClipRect(QRectF(x, 0, shownW, height()));
        p.drawText(QRectF(x, 0, std::max(textW, 1.0), height()), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
        p.restore();
        x += shownW;
        if (showsMemberCount()) {
            const QSizeF size = KorvCountLabelWidget::sizeFor(countConfig());
            KorvCountLabelWidget::paint(p, QPointF(x + kNavGap, cy - size.height() / 2), countConfig());
        }
        if (hasFocus()) paintKorvFocusFrame(p, QRectF(rect()).adjusted(1, 4, -1, -4), 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (rect().contains(event->position().toPoint())) navRunCallback(_onTap);
    }
    void keyPressEvent(QKeyEvent* event) override {
        if (_onTap && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)) {
            _onTap();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    KorvCountLabelConfig countConfig() const {
        KorvCountLabelConfig c;
        c.count = _bar->options().label_number;
        return c;
    }
    KorvNavigationBar* _bar;
    TitleMode _mode;
    std::function<void()> _onTap;
};

// The subtitle at the right: up to two lines each, at most 250 wide.
class NavSubtitle : public QWidget {
public:
    NavSubtitle(QString subtitle, std::optional<QString> desc, QColor color, bool bold, QWidget* parent)
        : QWidget(parent), _subtitle(std::move(subtitle)), _desc(std::move(desc)), _color(color), _bold(bold) {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        setAccessibleName(_desc ? _subtitle + QLatin1Char('\n') + *_desc : _subtitle);
    }
    QSize sizeHint() const override {
        double w = QFontMetricsF(font(12)).horizontalAdvance(_subtitle);
        if (_desc) w = std::max(w, QFontMetricsF(font(11)).horizontalAdvance(*_desc));
        return {static_cast<int>(std::ceil(std::min<double>(w, kNavSubtitleMaxWidth))), KorvNavigationBar::kRowHeight};
    }
    QSize minimumSizeHint() const override { return {0, 0}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const double w = width();
        const KorvWrappedText main = wrapElidedText(_subtitle, font(12), w, 2);
        KorvWrappedText second;
        if (_desc) second = wrapElidedText(*_desc, font(11), w, 2);
        double y = (height() - main.height - second.height) / 2;
        auto draw = [&](const KorvWrappedText& t, const QFont& f, const QColor& c) {
            p.setFont(f);
            p.setPen(c);
            const double lh = QFontMetricsF(f).height();
            for (const QString& line : t.lines) {
                p.drawText(QRectF(0, y, w, lh), Qt::AlignRight | Qt::AlignVCenter, line);
                y += lh;
            }
        };
        draw(main, font(12), _color);
        if (_desc) draw(second, font(11), korvWithOpacity(_color, 0.7));
    }

private:
    QFont font(double size) const { return korvFont(size, _bold ? QFont::Bold : QFont::Normal); }
    QString _subtitle;
    std::optional<QString> _desc;
    QColor _color;
    bool _bold;
};

// The group-list logo: the product's SVG logo when the assets carry it,
// otherwise the product name drawn in its place.
class NavLogo : public QWidget {
public:
    NavLogo(QString title, QWidget* parent) : QWidget(parent) {
        setAccessibleName(title);
        setAttribute(Qt::WA_TransparentForMouseEvents, false);
    }
    QSize sizeHint() const override {
        if (QSvgRenderer* svg = logoRenderer()) {
            const QSize d = svg->defaultSize();
            if (d.height() > 0) return {kNavLogoHeight * d.width() / d.height(), kNavLogoHeight};
        }
        return {static_cast<int>(std::ceil(QFontMetricsF(textFont()).horizontalAdvance(kNavProductName))) + 2, kNavLogoHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (QSvgRenderer* svg = logoRenderer()) {
            svg->render(&p, QRectF(rect()));
            return;
        }
        p.setFont(textFont());
        p.setPen(KorvTheme::current().isDark ? QColor(Qt::white) : QColor(Qt::black));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, kNavProductName);
    }

private:
    // The logo of the current theme, read once per asset; none when the
    // assets do not carry it.
    static QSvgRenderer* logoRenderer() {
        static QHash<QString, std::shared_ptr<QSvgRenderer>> loaded;
        const QString asset = KorvTheme::current().isDark ? kNavLogoLight : kNavLogoDark;
        auto it = loaded.find(asset);
        if (it == loaded.end()) {
            std::shared_ptr<QSvgRenderer> svg;
            if (QFile::exists(asset)) svg = std::make_shared<QSvgRenderer>(asset);
            it = loaded.insert(asset, svg && svg->isValid() ? svg : nullptr);
        }
        return it->get();
    }
    static QFont textFont() { return korvFont(24, QFont::Black); }
};

QWidget* navFixedBlank(int width, const QString& id, QWidget* parent) {
    auto* w = new QWidget(parent);
    w->setObjectName(id);
    w->setFixedSize(width, 1);
    return w;
}

}  // namespace nav_bar_detail

using namespace nav_bar_detail;

// --- KorvNavigationBar ------------------------------------------------------

KorvNavigationBar::KorvNavigationBar(KorvAppBarType type, QString title, KorvNavigationBarOptions options,
                                     QWidget* parent)
    : QWidget(parent), _type(type), _title(std::move(title)), _options(std::move(options)) {
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    connect(&KorvThemeNotifier::instance(), &KorvThemeNotifier::changed, this, [this] { rebuild(); });
    rebuild();
}

void KorvNavigationBar::setTitle(const QString& title) {
    _title = title;
    rebuild();
}

void KorvNavigationBar::setOptions(KorvNavigationBarOptions options) {
    // Components of the old options that the new ones drop go with them.
    for (QWidget* old : {_options.bottomAddtionalMenuWidget.data(), _options.customButtonWidget.data(),
                         _options.completeLeadingWidget.data()}) {
        if (old && old != options.bottomAddtionalMenuWidget && old != options.customButtonWidget &&
            old != options.completeLeadingWidget) {
            old->deleteLater();
        }
    }
    _options = std::move(options);
    rebuild();
}

int KorvNavigationBar::defaultTitleSize(KorvAppBarType type) {
    switch (type) {
    case KorvAppBarType::grouplist_home:
    case KorvAppBarType::exit:
        return 30;
    case KorvAppBarType::arrow:
        return 20;
    case KorvAppBarType::chat_room:
        return 18;
    default:
        return 24;
    }
}

QFont KorvNavigationBar::titleFont(bool compact) const {
    if (_options.appbarTitleStyle) return *_options.appbarTitleStyle;
    QFont font = korvFont(compact ? 16 : defaultTitleSize(_type),
                          _type == KorvAppBarType::chat_room ? QFont::Normal : QFont::Bold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    return font;
}

double KorvNavigationBar::get_avarible_title_width(KorvAppBarType type, const KorvNavigationBarOptions& o,
                                                   double windowWidth, bool desktop) {
    const double s = desktop ? 34 : 44;
    if (type == KorvAppBarType::grouplist_home) return windowWidth - (26 + 2 * s + 10 + 16);
    int n = 1;
    double allowance = 0;
    switch (type) {
    case KorvAppBarType::personalchatlist_home: n = 4; break;
    case KorvAppBarType::publicchatlist_home:
    case KorvAppBarType::box: n = 3; break;
    case KorvAppBarType::profileview: n = 2; break;
    case KorvAppBarType::chat_room:
        n = 2 + (o.onTapInvitePersonEvent ? 1 : 0) + (o.onBoxEvent ? 1 : 0);
        if (o.label_number >= 2 && o.visible_memberCount) {
            if (o.label_number < 10) {
                allowance = 29;
            } else {
                const QString text = KorvCountLabelWidget::countText(o.label_number);
                allowance = QFontMetricsF(korvFont(o.label_number >= 100 ? 13 : 14, QFont::Bold)).horizontalAdvance(text) + 15;
            }
        }
        break;
    default: break;
    }
    const double reserved = s + 26 + n * s + (n - 1) * 10 + 16 + allowance;
    return windowWidth - reserved;
}

bool KorvNavigationBar::titleIsCompact() const {
    const auto* title = dynamic_cast<const NavTitle*>(rowItem(QStringLiteral("title")));
    return title && title->isCompact();
}

bool KorvNavigationBar::titleShowsMemberCount() const {
    const auto* title = dynamic_cast<const NavTitle*>(rowItem(QStringLiteral("title")));
    return title && title->showsMemberCount();
}

QColor KorvNavigationBar::backgroundColor() const {
    if (_options.appbarBgcolor) return *_options.appbarBgcolor;
    if (_options.isVisibleTranslucentBG) return QColor::fromRgba(kNavTranslucentBg);
    if (_type == KorvAppBarType::chat_room) return korvWithOpacity(_options.chatroom_bg_default, 0.8);
    return Qt::transparent;
}

double KorvNavigationBar::blurStrength() const {
    if (_type == KorvAppBarType::chat_room || _options.isVisibleTranslucentBG) return _options.appbarBlurSize.value_or(5);
    return 0;
}

void KorvNavigationBar::resolveColors() {
    const bool dark = KorvTheme::current().isDark;
    _iconColor = _options.icon_color.value_or(dark ? QColor(Qt::white) : QColor(Qt::black));
    _titleColor = _options.appbarTitleColor.value_or(dark ? QColor(Qt::white) : QColor(Qt::black));
    _subtitleColor = _options.appbarSubtitleColor.value_or(dark ? korvWithOpacity(Qt::white, 0.7) : QColor(Qt::black));
}

QStringList KorvNavigationBar::rowItemIds() const {
    QStringList ids;
    if (!_rowLayout) return ids;
    for (int i = 0; i < _rowLayout->count(); ++i) {
        if (QWidget* w = _rowLayout->itemAt(i)->widget(); w && !w->isHidden()) ids << w->objectName();
    }
    return ids;
}

QWidget* KorvNavigationBar::rowItem(const QString& id) const {
    if (!_row) return nullptr;
    if (id == QLatin1String("logo")) return _logo;
    return _row->findChild<QWidget*>(id, Qt::FindDirectChildrenOnly);
}

int KorvNavigationBar::leadingGap() const { return _leadingGap; }
int KorvNavigationBar::trailingGap() const { return _trailingGap; }

QWidget* KorvNavigationBar::addIconButton(const QString& id, const QString& icon, const QString& labelKey,
                                          const std::function<void()>& callback, int badge) {
    NavIconButton::Badge b;
    b.count = badge;
    auto* button = new NavIconButton(icon, _iconColor, b, _row);
    button->setObjectName(id);
    const QString text = korv_localization::getLocalizedLabel(labelKey);
    button->setAccessibleName(badge > 0 ? QStringLiteral("%1 (%2)").arg(text).arg(badge) : text);
    button->setToolTip(text);
    connect(button, &QAbstractButton::clicked, this, [callback] { navRunCallback(callback); });
    _rowLayout->addWidget(button);
    return button;
}

QWidget* KorvNavigationBar::addCompleteGroup(bool withLeading, bool withGap) {
    if (withLeading && _options.completeLeadingWidget) {
        _options.completeLeadingWidget->setParent(_row);
        _options.completeLeadingWidget->setObjectName(QStringLiteral("complete_leading"));
        _rowLayout->addWidget(_options.completeLeadingWidget);
        _options.completeLeadingWidget->show();
    }
    if (withGap) _rowLayout->addSpacing(kNavCompleteGap);
    KorvCountLabelConfig count;
    count.count = _options.label_number;
    count.useOne = true;
    if (KorvCountLabelWidget::isShown(count)) {
        auto* countLabel = new KorvCountLabelWidget(count, _row);
        countLabel->setObjectName(QStringLiteral("complete_count"));
        _rowLayout->addWidget(countLabel, 0, Qt::AlignVCenter);
    }
    QFont font = korvFont(18, QFont::Bold);
    const bool dark = KorvTheme::current().isDark;
    const QColor color = _options.disable_complete ? QColor::fromRgba(kNavCompleteGrey)
                                                   : (dark ? QColor(Qt::white) : QColor(Qt::black));
    auto* button = new NavTextButton(korv_localization::getLocalizedLabel(_options.customCompleteTapLabel), font, color,
                                     8, _row);
    button->setObjectName(QStringLiteral("complete"));
    button->setAccessibleName(navLabel("ok"));
    // A disabled complete button takes no tap (and no focus).
    button->setEnabled(!_options.disable_complete);
    const auto callback = _options.onTapCompleteEvent;
    connect(button, &QAbstractButton::clicked, this, [callback] { navRunCallback(callback); });
    _rowLayout->addWidget(button);
    return button;
}

void KorvNavigationBar::closeCurrentScreen() {
    // No close callback: the screen holding the bar closes.
    QWidget* w = window();
    if (auto* dialog = qobject_cast<QDialog*>(w)) {
        dialog->reject();
        return;
    }
    if (w && w != this) w->close();
}

void KorvNavigationBar::rebuild() {
    resolveColors();
    auto* column = static_cast<QVBoxLayout*>(layout());
    // Take the caller's components out before the old row goes.
    for (QWidget* w : {_options.bottomAddtionalMenuWidget.data(), _options.customButtonWidget.data(),
                       _options.completeLeadingWidget.data()}) {
        if (w) {
            w->hide();
            w->setParent(this);
        }
    }
    while (QLayoutItem* item = column->takeAt(0)) {
        if (QWidget* w = item->widget(); w && w != _options.bottomAddtionalMenuWidget) delete w;
        delete item;
    }
    delete _logo;
    _logo = nullptr;

    if (_options.additional_statusbar_height) column->addSpacing(*_options.additional_statusbar_height);
    _row = new QWidget(this);
    _row->setFixedHeight(kRowHeight);
    _rowLayout = new QHBoxLayout(_row);
    _rowLayout->setContentsMargins(0, 0, 0, 0);
    _rowLayout->setSpacing(0);
    column->addWidget(_row);

    const auto& o = _options;
    const KorvAppBarType t = _type;
    using T = KorvAppBarType;
    const auto onClose = [this] {
        if (_options.onCloseEvent) {
            _options.onCloseEvent();
        } else {
            closeCurrentScreen();
        }
    };

    // 1. Side margin (8 in a safe frame, else 16); the group list adds 8.
    _leadingGap = sideDynamicMargin(o.userSafeFrame) + (t == T::grouplist_home ? 8 : 0);
    _rowLayout->addSpacing(_leadingGap);

    // 2. Leave.
    const bool leave = !o.forceHideBackButton &&
                       ((o.visible_exit && t == T::personalchatlist_home) ||
                        navTypeIn(t, {T::publicchatlist_home, T::box, T::schoolLife_home, T::shopping, T::chat_room,
                                    T::memberlist, T::custom}));
    if (leave) {
        NavIconButton::Badge b;
        b.count = o.addtional_unread_count;
        b.color = kNavUnreadRed;
        b.useDefaultDiameter = true;
        b.scale = 0.8;
        b.inset = 1;
        auto* button = new NavIconButton(QStringLiteral("door_front"), _iconColor, b, _row);
        button->setObjectName(QStringLiteral("leave"));
        button->setAccessibleName(navLabel("leave"));
        button->setToolTip(navLabel("leave"));
        connect(button, &QAbstractButton::clicked, this, onClose);
        _rowLayout->addWidget(button);
    }
    // 3. Close.
    if ((!o.forceHideBackButton && o.visible_exit && t == T::exit) || navTypeIn(t, {T::edit, T::invite, T::profileview})) {
        addIconButton(QStringLiteral("close"), QStringLiteral("close"), QStringLiteral("leave"), onClose);
    }
    // 4. Back, or the blank that stands for the hidden leading buttons.
    if (o.forceHideBackButton) {
        _rowLayout->addWidget(navFixedBlank(kNavButtonBox, QStringLiteral("blank36"), _row));
    } else if (o.visible_exit && navTypeIn(t, {T::arrow, T::setting})) {
        addIconButton(QStringLiteral("back"), QStringLiteral("arrow_back_ios_new"), QStringLiteral("leave"), onClose);
    }

    // 5. Title.
    if (t == T::grouplist_home) {
        auto* empty = navFixedBlank(0, QStringLiteral("title"), _row);
        _rowLayout->addWidget(empty);
        _rowLayout->addStretch(1);
        _logo = new NavLogo(_title, this);
        _logo->setObjectName(QStringLiteral("logo"));
        _logo->resize(_logo->sizeHint());
        _logo->move(kNavLogoLeft, (o.additional_statusbar_height.value_or(0)) + kNavLogoTop);
        _logo->show();
        _logo->raise();
    } else if (t == T::box) {
        auto* title = new NavTitle(this, TitleMode::box, o.onTapTitleEvent, _row);
        title->setObjectName(QStringLiteral("title"));
        _rowLayout->addWidget(title, 1);
    } else if (t == T::chat_room) {
        auto* title = new NavTitle(this, TitleMode::chatRoom, o.onTapTitleEvent, _row);
        title->setObjectName(QStringLiteral("title"));
        _rowLayout->addWidget(title, 1);
    } else {
        auto* title = new NavTitle(this, TitleMode::plain, o.onTapTitleEvent, _row);
        title->setObjectName(QStringLiteral("title"));
        _rowLayout->addWidget(title);
        _rowLayout->addSpacing(kNavGap);
        _rowLayout->addStretch(1);
    }

    // 6. Subtitle.
    if (o.appbarSubtitle && !o.appbarSubtitle->isEmpty()) {
        if (t != T::grouplist_home) _rowLayout->addSpacing(kNavGap);
        auto* sub = new NavSubtitle(*o.appbarSubtitle, o.appbarSubtitle_desc, _subtitleColor, t != T::chat_room, _row);
        sub->setObjectName(QStringLiteral("subtitle"));
        _rowLayout->addWidget(sub);
        _rowLayout->addSpacing(kNavGap);
    }

    if (t == T::setting) {
        // 7. The settings bar: complete group, then search; nothing else.
        if (o.visible_complete) addCompleteGroup(false, false);
        if (o.onSearchEvent) addIconButton(QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("search_input_hint"), o.onSearchEvent);
    } else {
        // 8. The action buttons.
        if (o.onSearchEvent && !navTypeIn(t, {T::exit, T::edit, T::invite, T::schoolLife_home, T::profileview, T::box})) {
            addIconButton(QStringLiteral("search"), QStringLiteral("search"), QStringLiteral("search_input_hint"), o.onSearchEvent);
        }
        if (t == T::grouplist_home) {
            addIconButton(QStringLiteral("qr_scan"), QStringLiteral("qr_code_scanner"), QStringLiteral("invite_qr_scan"),
                          [this] { KorvNavigationSink::instance().openNamedRoute(this, kNavQrRoute); });
        }
        if (o.onScheduleEvent) {
            addIconButton(QStringLiteral("schedule"), QStringLiteral("schedule"), QStringLiteral("check_schedule_2"), o.onScheduleEvent);
        }
        if (o.onBoxEvent && navTypeIn(t, {T::personalchatlist_home, T::publicchatlist_home, T::chat_room, T::custom})) {
            addIconButton(QStringLiteral("box_message"), KorvIcons::kBoxMessage, QStringLiteral("box_message_2"), o.onBoxEvent,
                          o.boxBadgeCount);
        }
        const bool subdued = KorvTheme::current().isDark && t == T::box;
        if (o.onDashboardEvent && navTypeIn(t, {T::box, T::custom})) {
            auto* pill = new NavPillButton(QStringLiteral("insert_chart"), navLabel("box_dashboard"), t == T::box, subdued, _row);
            pill->setObjectName(QStringLiteral("dashboard"));
            pill->setAccessibleName(navLabel("box_dashboard"));
            const auto cb = o.onDashboardEvent;
            connect(pill, &QAbstractButton::clicked, this, [cb] { navRunCallback(cb); });
            _rowLayout->addWidget(pill);
            _rowLayout->addSpacing(6);
        }
        if (o.onBoxEvent && navTypeIn(t, {T::box, T::custom})) {
            auto* pill = new NavPillButton(QStringLiteral("add"), navLabel("box_create"), false, subdued, _row);
            pill->setObjectName(QStringLiteral("create_box"));
            pill->setAccessibleName(navLabel("create_box"));
            const auto cb = o.onBoxEvent;
            connect(pill, &QAbstractButton::clicked, this, [cb] { navRunCallback(cb); });
            _rowLayout->addWidget(pill);
        }
        if (o.onMakeChatEvent && navTypeIn(t, {T::personalchatlist_home, T::custom})) {
            addIconButton(QStringLiteral("create_chat"), KorvIcons::kMakeChatroom, QStringLiteral("create_chat"), o.onMakeChatEvent);
        }
        if (o.onTapInvitePersonEvent) {
            if (t == T::chat_room) {
                addIconButton(QStringLiteral("invite"), QStringLiteral("person_add"), QStringLiteral("invite"), o.onTapInvitePersonEvent);
            } else {
                addIconButton(QStringLiteral("invite"), QStringLiteral("qr_code"), QStringLiteral("invitation_creation"),
                              o.onTapInvitePersonEvent);
            }
        }
        if (o.onHomepageEvent) {
            auto* button = new NavTextButton(navLabel("group_homepage_label"), korvFont(14, QFont::Medium), _iconColor, 2, _row);
            button->setObjectName(QStringLiteral("homepage"));
            button->setAccessibleName(navLabel("group_homepage_label"));
            const auto cb = o.onHomepageEvent;
            connect(button, &QAbstractButton::clicked, this, [cb] { navRunCallback(cb); });
            _rowLayout->addWidget(button);
        }
        if (o.onSettingEvent && !navTypeIn(t, {T::exit, T::memberlist, T::edit, T::invite, T::profileview})) {
            const QString icon = t == T::shopping    ? QStringLiteral("shopping_cart")
                                 : t == T::chat_room ? QStringLiteral("density_medium")
                                                     : QStringLiteral("settings");
            addIconButton(QStringLiteral("settings"), icon, QStringLiteral("control"), o.onSettingEvent);
        }
        if (o.onTapCompleteEvent && !o.visible_complete && navTypeIn(t, {T::edit, T::custom})) {
            addIconButton(QStringLiteral("confirm"), QStringLiteral("check"), QStringLiteral("confirm_label"), o.onTapCompleteEvent);
        }
        if (o.useCustomTap && o.onTapCustomEvent) {
            // Labelled with the text of "ok", fixed when the bar is made.
            addIconButton(QStringLiteral("menu"), QStringLiteral("menu"), QStringLiteral("ok"), o.onTapCustomEvent);
        }
        if ((o.visible_complete || t == T::invite) && t != T::custom) {
            addCompleteGroup(true, true);
        } else if (t == T::custom && o.visible_complete && o.onTapCompleteEvent) {
            addCompleteGroup(false, true);
        }
    }

    // 9. The screen's own component.
    if (o.customButtonWidget) {
        o.customButtonWidget->setParent(_row);
        o.customButtonWidget->setObjectName(QStringLiteral("custom_button"));
        _rowLayout->addWidget(o.customButtonWidget);
        o.customButtonWidget->show();
    }
    // 10. Side margin again.
    _trailingGap = sideDynamicMargin(o.userSafeFrame);
    _rowLayout->addSpacing(_trailingGap);

    if (o.bottomAddtionalMenuWidget && t != T::custom) {
        column->addWidget(o.bottomAddtionalMenuWidget);
        o.bottomAddtionalMenuWidget->show();
    }

    // Redraw when the list cards' check states change.
    disconnect(_modelConnection);
    if (o.listenToSelection && o.listCardModel) {
        _modelConnection = connect(o.listCardModel.data(), &KorvListCardModel::changed, this, qOverload<>(&QWidget::update));
    }
    if (_logo) _logo->raise();
    updateGeometry();
    update();
}

QSize KorvNavigationBar::sizeHint() const {
    int h = kRowHeight + _options.additional_statusbar_height.value_or(0);
    if (_options.bottomAddtionalMenuWidget && _type != KorvAppBarType::custom) {
        h += _options.bottomAddtionalMenuWidget->sizeHint().height();
    }
    return {QWidget::sizeHint().width(), h};
}

void KorvNavigationBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (_logo) _logo->raise();
}

void KorvNavigationBar::paintBackdrop(QPainter& painter) {
    // The siblings drawn under the bar, blurred: the bar frosts what lies
    // behind it and stays clipped to its own bounds.
    const double sigma = blurStrength();
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : devicePixelRatioF();
    const QImage behind = korvBlurredBackdrop(*this, sigma, dpr);
    if (!behind.isNull()) painter.drawImage(QPointF(0, 0), behind);
}

void KorvNavigationBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setClipRect(rect());
    paintBackdrop(p);
    const QColor bg = backgroundColor();
    if (bg.alpha() > 0) p.fillRect(rect(), bg);
}

// --- Badge and icons -------------------------------------------------------

KorvBadgeSelf::KorvBadgeSelf(double size, QWidget* parent) : QWidget(parent), _size(size) {
    setFixedSize(sizeHint());
    setAccessibleName(korv_localization::getLocalizedLabel(QStringLiteral("me")));
}

QSize KorvBadgeSelf::sizeHint() const {
    const int side = static_cast<int>(std::ceil(_size));
    return {side, side};
}

void KorvBadgeSelf::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintKorvBadgeSelf(p, QPointF(0, 0), _size);
}

QWidget* korvBadgeSelf(double size, QWidget* parent) { return new KorvBadgeSelf(size, parent); }


}  // namespace lib_korv_ui
