#include "library_widgets/chat_room/chat_auto_trans_button.h"

#include <algorithm>
#include <cmath>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "services/pii_masking/auto_scan_banner_state.h"

using namespace std::chrono_literals;

namespace auto_trans_detail {

constexpr QRgb kChipAccent = 0xFF1E88E5;

QString chipLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString chipStateKey(AutoTransButtonState s) {
    switch (s) {
    case AutoTransButtonState::restart: return QStringLiteral("autotrans-restart");
    case AutoTransButtonState::running: return QStringLiteral("autotrans-running");
    case AutoTransButtonState::waiting: return QStringLiteral("autotrans-waiting");
    case AutoTransButtonState::hidden: break;
    }
    return QStringLiteral("autotrans-hidden");
}

QString chipStateLabel(AutoTransButtonState s) {
    switch (s) {
    case AutoTransButtonState::restart: return chipLabel("chat_autotrans_btn_restart");
    case AutoTransButtonState::running: return chipLabel("chat_autotrans_btn_running");
    case AutoTransButtonState::waiting: return chipLabel("chat_autotrans_btn_waiting");
    case AutoTransButtonState::hidden: break;
    }
    return QString();
}

void chipPaintPill(QPainter& p, const QRectF& r, const QColor& fill) {
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, 18, 18);
}

}  // namespace auto_trans_detail

using namespace auto_trans_detail;

ChatAutoTranslateSignals& ChatAutoTranslateSignals::instance() {
    static ChatAutoTranslateSignals s;
    return s;
}

// ---- auto-translate chip

ChatAutoTransButtonV2::ChatAutoTransButtonV2(QString roomCode, bool isDark, QWidget* parent)
    : QWidget(parent), _roomCode(std::move(roomCode)), _isDark(isDark) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    connect(&ChatAutoTranslateSignals::instance(), &ChatAutoTranslateSignals::changed, this, &ChatAutoTransButtonV2::refresh);
    refresh();
    _scheduleTick();
}

ChatAutoTransButtonV2::~ChatAutoTransButtonV2() {
    if (_tick) korv::Clock::instance().cancel(*_tick);
}

void ChatAutoTransButtonV2::_scheduleTick() {
    // The activity window passes without any event: look again every 30 seconds.
    _tick = korv::Clock::instance().schedule(30s, this, [this] {
        _tick.reset();
        refresh();
        _scheduleTick();
    });
}

bool ChatAutoTransButtonV2::isSpinning() const {
    return _spin && _spin->state() == QAbstractAnimation::Running;
}

void ChatAutoTransButtonV2::refresh() {
    _state = _roomCode.isEmpty() ? AutoTransButtonState::hidden
                                 : ChatAutoTranslateSink::instance().autoTransButtonState(_roomCode);
    if (_state == AutoTransButtonState::running) {
        if (!_spin) {
            _spin = new QVariantAnimation(this);
            _spin->setStartValue(0.0);
            _spin->setEndValue(360.0);
            _spin->setDuration(1200);
            _spin->setLoopCount(-1);
            connect(_spin, &QVariantAnimation::valueChanged, this, [this] { update(); });
        }
        if (_spin->state() != QAbstractAnimation::Running) _spin->start();
    } else if (_spin && _spin->state() == QAbstractAnimation::Running) {
        _spin->stop();
    }
    setObjectName(chipStateKey(_state));
    setToolTip(_state == AutoTransButtonState::hidden ? QString() : chipLabel("chat_autotrans_tooltip"));
    setAccessibleName(chipStateLabel(_state));
    setFocusPolicy(_state == AutoTransButtonState::hidden ? Qt::NoFocus : Qt::StrongFocus);
    updateGeometry();
    adjustSize();
    update();
}

void ChatAutoTransButtonV2::press() {
    switch (_state) {
    case AutoTransButtonState::running:
    case AutoTransButtonState::waiting: ChatAutoTranslateSink::instance().stopAutoTranslateByUser(_roomCode); break;
    case AutoTransButtonState::restart:
        ChatAutoTranslateSink::instance().armAutoTranslate(_roomCode, korv_localization::currentLangCode());
        break;
    case AutoTransButtonState::hidden: return;
    }
    refresh();
}

QSize ChatAutoTransButtonV2::sizeHint() const {
    if (_state == AutoTransButtonState::hidden) return {0, 0};
    const QFontMetrics fm(lib_korv_ui::korvFont(12));
    return {12 + 18 + 4 + fm.horizontalAdvance(chipStateLabel(_state)) + 14, 30};
}

void ChatAutoTransButtonV2::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) press();
}

void ChatAutoTransButtonV2::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        press();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ChatAutoTransButtonV2::paintEvent(QPaintEvent*) {
    if (_state == AutoTransButtonState::hidden) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    chipPaintPill(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), _isDark ? QColor(255, 255, 255, 36) : QColor(255, 255, 255, 190));
    const QColor accent = QColor::fromRgba(kChipAccent);
    const QRectF icon(12, (height() - 18) / 2.0, 18, 18);
    if (_state == AutoTransButtonState::restart) {
        lib_korv_ui::paintMaterialIcon(p, icon, u"auto_awesome", accent, 18);
    } else {
        lib_korv_ui::paintMaterialIcon(p, icon, u"auto_awesome", accent, 12);
        // The sweep arc: 120 degrees from 12 o'clock, turned by the spin.
        p.save();
        p.translate(icon.center());
        p.rotate(_spin && _state == AutoTransButtonState::running ? _spin->currentValue().toDouble() : 0.0);
        p.setPen(QPen(accent, 1.5, Qt::SolidLine, Qt::RoundCap));
        const QRectF arc(-9 + 1.5, -9 + 1.5, 18 - 3, 18 - 3);
        p.drawArc(arc, 90 * 16, -120 * 16);
        p.restore();
    }
    p.setPen(QColor(0x75, 0x75, 0x75));
    p.setFont(lib_korv_ui::korvFont(12));
    p.drawText(QRectF(icon.right() + 4, 0, width() - icon.right() - 4, height()), Qt::AlignVCenter | Qt::AlignLeft,
               chipStateLabel(_state));
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().focus, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 18, 18);
    }
}

// ---- scan banner

ChatAutoScanBannerV2::ChatAutoScanBannerV2(QString roomCode, QWidget* parent)
    : QWidget(parent), _roomCode(std::move(roomCode)) {
    setCursor(Qt::PointingHandCursor);
    _spinner = new QVariantAnimation(this);
    _spinner->setStartValue(0.0);
    _spinner->setEndValue(360.0);
    _spinner->setDuration(1000);
    _spinner->setLoopCount(-1);
    connect(_spinner, &QVariantAnimation::valueChanged, this, [this] { update(); });
    connect(&AutoScanBannerStateNotifier::instance(), &AutoScanBannerStateNotifier::changed, this,
            &ChatAutoScanBannerV2::_sync);
    _sync();
}

bool ChatAutoScanBannerV2::shown() const {
    const AutoScanBannerState& s = AutoScanBannerStateNotifier::instance().value();
    return s.phase != QLatin1String("idle") && s.roomCode && *s.roomCode == _roomCode;
}

std::optional<double> ChatAutoScanBannerV2::ratio() const {
    const AutoScanBannerState& s = AutoScanBannerStateNotifier::instance().value();
    if (s.phase == QLatin1String("saving") || s.total == 0) return std::nullopt;
    return std::clamp(static_cast<double>(s.done) / s.total, 0.0, 1.0);
}

QString ChatAutoScanBannerV2::labelText() const {
    if (!shown()) return QString();
    if (AutoScanBannerStateNotifier::instance().value().phase == QLatin1String("saving")) return chipLabel("saving_privacy_scan");
    const int percent = ratio() ? static_cast<int>(std::lround(*ratio() * 100)) : 0;
    return chipLabel("privacy_scan") + QLatin1Char(' ') + QString::number(percent) + QLatin1Char('%');
}

void ChatAutoScanBannerV2::_sync() {
    setVisible(shown());
    if (shown() && !ratio()) {
        if (_spinner->state() != QAbstractAnimation::Running) _spinner->start();
    } else {
        _spinner->stop();
    }
    setAccessibleName(labelText());
    updateGeometry();
    adjustSize();
    update();
}

QSize ChatAutoScanBannerV2::sizeHint() const {
    const QFontMetrics fm(lib_korv_ui::korvFont(13));
    return {12 + 18 + 4 + fm.horizontalAdvance(QLatin1Char(' ') + labelText()) + 14, 32};
}

void ChatAutoScanBannerV2::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) Q_EMIT tapped();
}

void ChatAutoScanBannerV2::paintEvent(QPaintEvent*) {
    if (!shown()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = QColor::fromRgba(lib_korv_ui::KorvTheme::current().isDark ? 0xFF6FB2FF : kChipAccent);
    chipPaintPill(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), QColor(255, 255, 255, 170));
    const QRectF ring(12 + 1, (height() - 18) / 2.0 + 1, 16, 16);
    QColor track = color;
    track.setAlphaF(0.15);
    p.setPen(QPen(track, 2));
    p.drawEllipse(ring);
    p.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap));
    if (const auto r = ratio()) {
        p.drawArc(ring, 90 * 16, -static_cast<int>(*r * 360 * 16));
    } else {
        p.drawArc(ring, static_cast<int>((90 - _spinner->currentValue().toDouble()) * 16), -90 * 16);
    }
    QFont font = lib_korv_ui::korvFont(13);
    p.setFont(font);
    p.setPen(color);
    p.drawText(QRectF(ring.right() + 5, 0, width() - ring.right() - 5, height()), Qt::AlignVCenter | Qt::AlignLeft,
               QLatin1Char(' ') + labelText());
}
