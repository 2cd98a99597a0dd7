#include "library_widgets/banner/lib_Advertisement_Widgets.h"

#include <QDesktopServices>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <QUrl>
#include <QVBoxLayout>

#include "common/codes.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

namespace korv_banner_detail {
const char* const kAdverbs[10] = {"ad_phrase_today",     "ad_phrase_tomorrow",   "ad_phrase_any_way",     "ad_phrase_inevitably",
                                  "ad_phrase_flawlessly", "ad_phrase_since_bc",   "ad_phrase_whoa",       "ad_phrase_unbelievably",
                                  "ad_phrase_certainly",  "ad_phrase_like_a_gem"};
QString randomPhrase() {
    const int n = QRandomGenerator::global()->bounded(10);
    return korv_localization::getLocalizedLabel(QString::fromLatin1(kAdverbs[n])) + QLatin1Char(' ') +
           phraseGenerator().generatePhraseRandom();
}
}  // namespace korv_banner_detail

void AdvertisementTimer::incrementTimer() {
    ++_counter;
    if (_counter > 15) _counter = 0;
    Q_EMIT changed();
}

AdvertisementBanner::AdvertisementBanner(GroupType groupType, AdvertisementTimer* counter, QWidget* parent)
    : QWidget(parent), _groupType(groupType), _counter(counter) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(69);
    newColor();
    connect(_counter, &AdvertisementTimer::changed, this, qOverload<>(&QWidget::update));
    scheduleColour();
    scheduleCount();
}

void AdvertisementBanner::newColor() {
    _bannerColor = lib_korv_ui::KorvColors::getRandomColor();
    _phrase = korv_banner_detail::randomPhrase();
    setAccessibleName(title());
    update();
}

// Both timers are bound to the banner: once it is gone they never fire.
void AdvertisementBanner::scheduleColour() {
    korv::Clock::instance().schedule(std::chrono::seconds(15), this, [this] {
        newColor();
        scheduleColour();
    });
}

void AdvertisementBanner::scheduleCount() {
    korv::Clock::instance().schedule(std::chrono::seconds(1), this, [this] {
        _counter->incrementTimer();
        scheduleCount();
    });
}

QColor AdvertisementBanner::textColor() const { return lib_korv_ui::KorvColors::getBWContrastColor(_bannerColor); }

QString AdvertisementBanner::title() const {
    return korv_localization::getLocalizedLabelWithParams(QStringLiteral("ad_banner_debug_type"),
                                                          {{QStringLiteral("type"), toString(_groupType)}});
}

QString AdvertisementBanner::counterText() const { return QString::number(_counter->counter()) + QStringLiteral("/15'"); }

QUrl AdvertisementBanner::siteUrl() { return QUrl(QStringLiteral("https://korvani.com")); }

void AdvertisementBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(16, 2.5, -16, -2.5);
    p.setPen(QPen(QColor::fromRgba(0x10FF0000), 0.5));
    p.setBrush(_bannerColor);
    p.drawRoundedRect(box, 5, 5);
    const QColor text = textColor();
    p.setPen(text);
    QFont t = lib_korv_ui::korvFont(16, QFont::Black);
    QFont ph = t;
    ph.setPixelSize(14);
    ph.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    p.setFont(t);
    p.drawText(QRectF(box.left(), box.top() + 8, box.width(), 24), Qt::AlignCenter,
               QFontMetricsF(t).elidedText(title(), Qt::ElideRight, box.width() - 16));
    p.setFont(ph);
    p.drawText(QRectF(box.left(), box.top() + 32, box.width(), 22), Qt::AlignCenter,
               QFontMetricsF(ph).elidedText(_phrase, Qt::ElideRight, box.width() - 16));
    QFont c = t;
    c.setPixelSize(10);
    c.setWeight(QFont::Normal);
    p.setFont(c);
    p.drawText(box.adjusted(0, 0, -5, -5), Qt::AlignRight | Qt::AlignBottom, counterText());
    if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, box, 5);
}

void AdvertisementBanner::open() {
    Q_EMIT siteRequested(siteUrl());
    QDesktopServices::openUrl(siteUrl());
}

void AdvertisementBanner::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) open();
}

void AdvertisementBanner::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) return open();
    QWidget::keyPressEvent(event);
}

QWidget* ADVERTISEMENT_FRAME_STD(GroupType groupType, QWidget* parent) {
    auto* frame = new QWidget(parent);
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(0, 0, 0, 0);
    if (!KORV_INTERFACE_PROVIDER::instance().isOnCommercial()) {
        frame->setFixedSize(0, 0);
        return frame;
    }
    auto* counter = new AdvertisementTimer(frame);
    layout->addWidget(new AdvertisementBanner(groupType, counter, frame));
    return frame;
}
