#include "library_widgets/progress/korv_progress_hud.h"

#include <algorithm>
#include <cmath>

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_haptic.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"

using namespace korv;

namespace lib_korv_ui {

struct KorvProgressHandle::Hold {
    std::shared_ptr<detail::HudEntry> entry;
    bool released = false;
};

namespace detail {

constexpr Micros kHudTick = std::chrono::seconds(1);
constexpr Micros kHudStallAfter = std::chrono::seconds(30);
constexpr Micros kHudLifetimeCap = std::chrono::seconds(600);
constexpr Micros kHudFinishedShown = std::chrono::milliseconds(1100);
constexpr int kHudCardWidth = 268;
constexpr int kHudCardHeight = 78;
constexpr int kHudRing = 46;
constexpr int kHudBar = 3;
constexpr int kHudPadding = 14;
constexpr double kHudRadius = 14;
const QColor kHudStalled = QColor::fromRgba(0xFFF5A524);
const QColor kHudDone = QColor::fromRgba(0xFF30A46C);
const QColor kHudFailed = QColor::fromRgba(0xFFE5484D);

struct HudEntry {
    QString key;
    QString label;
    std::optional<QString> subtitle;
    QPointer<ProgressNotifier> progress;
    std::function<void()> onCancel;
    TimePoint createdAt;
    TimePoint lastUpdateAt;
    double lastProgress = -1;
    KorvHudState state = KorvHudState::running;
    int holders = 1;
    std::optional<TimePoint> finishedAt;
    QMetaObject::Connection listener;
    // A holder failed while others still held the entry: it ends failed.
    bool failurePending = false;
    QString failureLabel;

    void touch(const QString& newLabel, const std::optional<QString>& newSubtitle,
               std::optional<double> fraction = std::nullopt) {
        if (!newLabel.isEmpty()) label = newLabel;
        if (newSubtitle) subtitle = newSubtitle;
        if (fraction && progress) progress->setValue(*fraction);
        lastUpdateAt = nowMicros();
        if (state == KorvHudState::stalled) state = KorvHudState::running;
    }
    // The progress shown: none outside 0..1 or without a value.
    std::optional<double> shownProgress() const {
        if (!progress) return std::nullopt;
        const double v = progress->value();
        if (!(v >= 0.0 && v <= 1.0)) return std::nullopt;
        return v;
    }
};

// The lookup, or the key itself when the lookup yields an empty text.
QString hudLabel(const QString& key) {
    const QString text = korv_localization::getLocalizedLabel(key);
    return text.isEmpty() ? key : text;
}

QString hudStatusLine(const HudEntry& e, int others) {
    switch (e.state) {
    case KorvHudState::running: {
        QString line = e.subtitle ? *e.subtitle : hudLabel(QStringLiteral("진행 중"));
        if (others >= 1) line += QStringLiteral(" +") + QString::number(others);
        return line;
    }
    case KorvHudState::stalled:
        return hudLabel(QStringLiteral("common_taking_longer"));
    case KorvHudState::done:
        return e.subtitle ? *e.subtitle : hudLabel(QStringLiteral("complete"));
    case KorvHudState::failed:
        return e.subtitle ? *e.subtitle : hudLabel(QStringLiteral("common_failed"));
    }
    return {};
}

QColor hudStateColor(KorvHudState state) {
    switch (state) {
    case KorvHudState::running:
        return KorvTheme::current().primary;
    case KorvHudState::stalled:
        return kHudStalled;
    case KorvHudState::done:
        return kHudDone;
    case KorvHudState::failed:
        return kHudFailed;
    }
    return KorvTheme::current().primary;
}

class HudRegistry : public QObject {
    Q_OBJECT
public:
    static HudRegistry& instance() {
        static HudRegistry* registry = new HudRegistry();
        return *registry;
    }

    std::vector<std::shared_ptr<HudEntry>> entries;
    QPointer<HudCard> card;
    std::optional<TimerId> watchdog;
    int autoCounter = 0;

    KorvProgressHandle start(const QString& label, KorvProgressOptions options);
    void release(const std::shared_ptr<HudEntry>& entry, std::optional<KorvHudState> finalState,
                 const QString& finalLabel, bool immediate);
    void remove(const std::shared_ptr<HudEntry>& entry);
    void clearAll();
    bool isListed(const HudEntry* entry) const {
        return std::any_of(entries.begin(), entries.end(), [entry](const auto& e) { return e.get() == entry; });
    }
    void bump() { emit changed(); }

signals:
    void changed();

private:
    HudRegistry() = default;
    void ensureOverlay();
    void ensureWatchdog();
    void tick();
    void teardown();
    void onProgressChanged(HudEntry* raw);
};

// The ring, title, status, cancel button and bar of the newest entry.
class HudCancelButton : public QAbstractButton {
public:
    explicit HudCancelButton(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(28, 28);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(hudLabel(QStringLiteral("cancel")));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(6, 6, -6, -6);
        QPen pen(KorvTheme::current().onSurfaceAt(underMouse() ? 0.9 : 0.6), 2, Qt::SolidLine, Qt::RoundCap);
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        if (hasFocus()) paintKorvFocusFrame(p, rect(), 8);
    }
};

class HudCard : public QWidget {
public:
    explicit HudCard(QWidget* window) : QWidget(window), _cancel(new HudCancelButton(this)) {
        setFixedSize(kHudCardWidth, kHudCardHeight);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_NoSystemBackground);
        setAccessibleName(QStringLiteral("progress"));
        _cancel->move(width() - kHudPadding - _cancel->width() + 4, (kHudCardHeight - kHudBar - 28) / 2);
        connect(_cancel, &QAbstractButton::clicked, this, [this] { cancelShown(); });
        _arc = new QVariantAnimation(this);
        _arc->setDuration(280);
        _arc->setEasingCurve(QEasingCurve::OutCubic);
        connect(_arc, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        _spin = new QVariantAnimation(this);
        _spin->setStartValue(0.0);
        _spin->setEndValue(360.0);
        _spin->setDuration(1000);
        _spin->setLoopCount(-1);
        connect(_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
        connect(&HudRegistry::instance(), &HudRegistry::changed, this, &HudCard::refresh);
        window->installEventFilter(this);
        refresh();
    }

    void refresh() {
        auto& reg = HudRegistry::instance();
        if (reg.entries.empty()) {
            hide();
            _spin->stop();
            return;
        }
        const auto& e = *reg.entries.back();
        const bool finished = e.state == KorvHudState::done || e.state == KorvHudState::failed;
        const auto shown = e.shownProgress();
        if (!finished && shown) {
            const double from = _arc->state() == QAbstractAnimation::Running ? _arc->currentValue().toDouble()
                                                                             : _shownArc;
            if (std::abs(*shown - _shownArc) > 1e-9) {
                _arc->stop();
                _arc->setStartValue(from);
                _arc->setEndValue(*shown);
                _arc->start();
                _shownArc = *shown;
            }
        }
        if (!finished && !shown) {
            if (_spin->state() != QAbstractAnimation::Running) _spin->start();
        } else {
            _spin->stop();
        }
        _cancel->setVisible(e.onCancel && !finished);
        setAccessibleDescription(hudStatusLine(e, static_cast<int>(reg.entries.size()) - 1));
        place();
        show();
        raise();
        update();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) place();
        return QWidget::eventFilter(watched, event);
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) dismissShown();
    }

    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
        case Qt::Key_Escape:
            dismissShown();
            return;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void paintEvent(QPaintEvent*) override {
        auto& reg = HudRegistry::instance();
        if (reg.entries.empty()) return;
        const HudEntry& e = *reg.entries.back();
        const KorvTheme& theme = KorvTheme::current();
        const QColor stateColor = hudStateColor(e.state);
        const bool finished = e.state == KorvHudState::done || e.state == KorvHudState::failed;

        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath shape;
        shape.addRoundedRect(box, kHudRadius, kHudRadius);
        p.fillPath(shape, theme.surface);
        p.setPen(QPen(theme.onSurfaceAt(theme.isDark ? 0.18 : 0.10), 1));
        p.drawPath(shape);

        // Ring.
        const QRectF ring(kHudPadding, (kHudCardHeight - kHudBar - kHudRing) / 2.0, kHudRing, kHudRing);
        const auto shown = e.shownProgress();
        if (finished) {
            p.setPen(Qt::NoPen);
            p.setBrush(stateColor);
            p.drawEllipse(ring);
            p.setPen(QPen(Qt::white, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            const QPointF c = ring.center();
            if (e.state == KorvHudState::done) {
                QPainterPath check;
                check.moveTo(c + QPointF(-9, 0));
                check.lineTo(c + QPointF(-3, 6));
                check.lineTo(c + QPointF(9, -6));
                p.setBrush(Qt::NoBrush);
                p.drawPath(check);
            } else {
                p.drawLine(c + QPointF(0, -10), c + QPointF(0, 3));
                p.drawPoint(c + QPointF(0, 10));
            }
        } else {
            const QRectF arcBox = ring.adjusted(3, 3, -3, -3);
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(theme.onSurfaceAt(0.10), 4));
            p.drawEllipse(arcBox);
            p.setPen(QPen(stateColor, 4, Qt::SolidLine, Qt::RoundCap));
            if (shown) {
                const double animated = _arc->state() == QAbstractAnimation::Running ? _arc->currentValue().toDouble()
                                                                                     : *shown;
                p.drawArc(arcBox, 90 * 16, -qRound(animated * 360 * 16));
                // Noto Sans CJK draws its digits at one width: the number does not jitter.
                QFont f = korvFont(13, QFont::DemiBold);
                p.setFont(f);
                p.setPen(theme.onSurface);
                p.drawText(ring, Qt::AlignCenter, QString::number(qRound(*shown * 100)));
            } else {
                const double angle = _spin->currentValue().toDouble();
                p.drawArc(arcBox, qRound((90 - angle) * 16), -90 * 16);
            }
        }

        // Title and status line.
        const int textLeft = kHudPadding + kHudRing + 12;
        const int textRight = (_cancel->isVisible() ? _cancel->x() - 4 : width() - kHudPadding);
        const int textWidth = std::max(10, textRight - textLeft);
        const QFont titleFont = korvFont(14, QFont::DemiBold);
        const QFont statusFont = korvFont(12);
        const QFontMetrics tfm(titleFont);
        const QFontMetrics sfm(statusFont);
        const int blockTop = (kHudCardHeight - kHudBar - tfm.height() - sfm.height() - 2) / 2;
        p.setFont(titleFont);
        p.setPen(theme.onSurface);
        p.drawText(QRect(textLeft, blockTop, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(e.label, Qt::ElideRight, textWidth));
        p.setFont(statusFont);
        p.setPen(e.state == KorvHudState::failed ? kHudFailed : theme.onSurfaceAt(0.55));
        const QString status = hudStatusLine(e, static_cast<int>(reg.entries.size()) - 1);
        p.drawText(QRect(textLeft, blockTop + tfm.height() + 2, textWidth, sfm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, sfm.elidedText(status, Qt::ElideRight, textWidth));

        // Bar along the bottom edge, inside the rounded shape.
        p.save();
        p.setClipPath(shape);
        const QRectF bar(0, height() - kHudBar, width(), kHudBar);
        p.fillRect(bar, theme.onSurfaceAt(0.06));
        if (finished) {
            p.fillRect(bar, stateColor);
        } else if (shown) {
            const double animated = _arc->state() == QAbstractAnimation::Running ? _arc->currentValue().toDouble()
                                                                                 : *shown;
            p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * animated, kHudBar), stateColor);
        } else {
            const double phase = _spin->currentValue().toDouble() / 360.0;
            const double w = bar.width() * 0.3;
            p.fillRect(QRectF(-w + (bar.width() + w) * phase, bar.top(), w, kHudBar), stateColor);
        }
        p.restore();
        if (hasFocus()) paintKorvFocusFrame(p, rect(), kHudRadius);
    }

private:
    void place() {
        if (!parentWidget()) return;
        move((parentWidget()->width() - width()) / 2, (parentWidget()->height() - height()) / 2);
    }
    // A tap dismisses the entry the card shows, and only that one.
    void dismissShown() {
        auto& reg = HudRegistry::instance();
        if (reg.entries.empty()) return;
        reg.remove(reg.entries.back());
    }
    void cancelShown() {
        auto& reg = HudRegistry::instance();
        if (reg.entries.empty()) return;
        auto entry = reg.entries.back();
        if (!entry->onCancel) return;
        try {
            entry->onCancel();
        } catch (const std::exception& ex) {
            qaivDebugPrint(QStringLiteral("[KorvProgress] onCancel 예외(무시): ") + QString::fromUtf8(ex.what()));
        }
    }

    HudCancelButton* _cancel;
    QVariantAnimation* _arc = nullptr;
    QVariantAnimation* _spin = nullptr;
    double _shownArc = 0;
};

KorvProgressHandle HudRegistry::start(const QString& label, KorvProgressOptions options) {
    QString key;
    if (!options.key.isEmpty()) {
        key = QStringLiteral("k:") + options.key;
    } else {
        key = QStringLiteral("auto:") + QString::number(autoCounter++);
    }
    std::shared_ptr<HudEntry> entry;
    for (const auto& e : entries) {
        if (e->key == key) entry = e;
    }
    if (!entry) {
        entry = std::make_shared<HudEntry>();
        entry->key = key;
        entry->label = label;
        entry->subtitle = options.subtitle;
        entry->progress = options.progress;
        entry->onCancel = std::move(options.onCancel);
        entry->createdAt = nowMicros();
        entry->lastUpdateAt = entry->createdAt;
        entry->lastProgress = options.progress ? options.progress->value() : -1;
        if (options.progress) {
            HudEntry* raw = entry.get();
            entry->listener = connect(options.progress.data(), &ProgressNotifier::changed, this,
                                      [this, raw](double) { onProgressChanged(raw); });
        }
        entries.push_back(entry);
        ensureOverlay();
        ensureWatchdog();
        bump();
        if (!korvIsDesktopPlatform()) KorvHaptic::lightImpact();
    } else {
        entry->holders += 1;
        entry->touch(label, options.subtitle);
        if (entry->state == KorvHudState::done || entry->state == KorvHudState::failed) {
            entry->state = KorvHudState::running;
            entry->finishedAt.reset();
        }
        bump();
    }
    KorvProgressHandle handle;
    handle._hold = std::make_shared<KorvProgressHandle::Hold>();
    handle._hold->entry = entry;
    return handle;
}

void HudRegistry::onProgressChanged(HudEntry* raw) {
    if (!isListed(raw) || !raw->progress) return;
    const double v = raw->progress->value();
    if (v == raw->lastProgress) return;
    raw->lastProgress = v;
    raw->lastUpdateAt = nowMicros();
    if (raw->state == KorvHudState::stalled) raw->state = KorvHudState::running;
    bump();
}

void HudRegistry::release(const std::shared_ptr<HudEntry>& entry, std::optional<KorvHudState> finalState,
                          const QString& finalLabel, bool immediate) {
    if (!isListed(entry.get())) return;
    entry->holders -= 1;
    if (entry->holders > 0) {
        // The others carry on; a failure is kept for the end.
        if (finalState == KorvHudState::failed) {
            entry->failurePending = true;
            if (!finalLabel.isEmpty()) entry->failureLabel = finalLabel;
        }
        return;
    }
    if (immediate) {
        remove(entry);
        return;
    }
    QString label = finalLabel;
    KorvHudState state = finalState.value_or(KorvHudState::done);
    if (entry->failurePending && state != KorvHudState::failed) {
        state = KorvHudState::failed;
        label = entry->failureLabel;
    }
    entry->failurePending = false;
    entry->failureLabel.clear();
    entry->state = state;
    if (!label.isEmpty()) entry->label = label;
    entry->finishedAt = nowMicros();
    bump();
}

void HudRegistry::remove(const std::shared_ptr<HudEntry>& entry) {
    if (entry->listener) disconnect(entry->listener);
    entry->listener = {};
    entries.erase(std::remove(entries.begin(), entries.end(), entry), entries.end());
    bump();
    if (entries.empty()) teardown();
}

void HudRegistry::clearAll() {
    const auto copy = entries;
    for (const auto& e : copy) {
        if (isListed(e.get())) remove(e);
    }
    entries.clear();
    bump();
    teardown();
}

void HudRegistry::ensureOverlay() {
    if (card) return;
    QWidget* context = nullptr;
    try {
        context = NotificationsProvider::getContext();
    } catch (const std::exception&) {
        context = nullptr;
    }
    QWidget* window = context ? context->window() : nullptr;
    if (!window) {
        qaivDebugPrint(QStringLiteral("[KorvProgress] Overlay 를 찾지 못해 표시를 건너뜀"));
        return;
    }
    card = new HudCard(window);
}

void HudRegistry::ensureWatchdog() {
    if (watchdog) return;
    watchdog = Clock::instance().schedule(kHudTick, this, [this] {
        watchdog.reset();
        tick();
    });
}

void HudRegistry::tick() {
    if (entries.empty()) {
        teardown();
        return;
    }
    const TimePoint now = nowMicros();
    bool changedAny = false;
    const auto copy = entries;
    for (const auto& e : copy) {
        if (!e->finishedAt && now - e->createdAt >= kHudLifetimeCap) {
            qaivDebugPrint(QStringLiteral("[KorvProgress] 상한 초과로 자동 정리: ") + e->label);
            if (e->listener) disconnect(e->listener);
            entries.erase(std::remove(entries.begin(), entries.end(), e), entries.end());
            changedAny = true;
        } else if (e->state == KorvHudState::running && !e->finishedAt && now - e->lastUpdateAt >= kHudStallAfter) {
            e->state = KorvHudState::stalled;
            changedAny = true;
        } else if (e->finishedAt && now - *e->finishedAt >= kHudFinishedShown) {
            if (e->listener) disconnect(e->listener);
            entries.erase(std::remove(entries.begin(), entries.end(), e), entries.end());
            changedAny = true;
        }
    }
    if (changedAny) bump();
    if (entries.empty()) {
        teardown();
        return;
    }
    ensureWatchdog();
}

void HudRegistry::teardown() {
    if (watchdog) Clock::instance().cancel(*watchdog);
    watchdog.reset();
    if (card) {
        card->hide();
        card->deleteLater();
    }
    card = nullptr;
}

}  // namespace detail

void KorvProgressHandle::done(const QString& finalLabel) {
    if (!_hold || _hold->released) return;
    _hold->released = true;
    detail::HudRegistry::instance().release(_hold->entry, KorvHudState::done, finalLabel, false);
}

void KorvProgressHandle::fail(const QString& finalLabel) {
    if (!_hold || _hold->released) return;
    _hold->released = true;
    detail::HudRegistry::instance().release(_hold->entry, KorvHudState::failed, finalLabel, false);
}

void KorvProgressHandle::dismiss() {
    if (!_hold || _hold->released) return;
    _hold->released = true;
    detail::HudRegistry::instance().release(_hold->entry, std::nullopt, QString(), true);
}

QCoro::Task<void> KorvProgressHandle::dismissAndWait() {
    dismiss();
    auto painted = yieldToEventLoop(processContext());
    co_await std::move(painted);
}

void KorvProgressHandle::update(double fraction) {
    if (!_hold || _hold->released) return;
    _hold->entry->touch(QString(), std::nullopt, fraction);
    detail::HudRegistry::instance().bump();
}

bool KorvProgressHandle::isReleased() const { return !_hold || _hold->released; }

KorvProgressHandle KorvProgress::start(const QString& label, KorvProgressOptions options) {
    return detail::HudRegistry::instance().start(label, std::move(options));
}

void KorvProgress::dismissAll() { detail::HudRegistry::instance().clearAll(); }

int KorvProgress::entryCount() { return static_cast<int>(detail::HudRegistry::instance().entries.size()); }

QWidget* KorvProgress::visibleCard() {
    auto& reg = detail::HudRegistry::instance();
    if (!reg.card || reg.entries.empty()) return nullptr;
    return reg.card.data();
}

bool KorvProgress::watchdogRunning() { return detail::HudRegistry::instance().watchdog.has_value(); }

std::optional<KorvHudCardView> currentHudCardView() {
    auto& reg = detail::HudRegistry::instance();
    if (reg.entries.empty()) return std::nullopt;
    const detail::HudEntry& e = *reg.entries.back();
    KorvHudCardView view;
    view.state = e.state;
    view.title = e.label;
    view.status = detail::hudStatusLine(e, static_cast<int>(reg.entries.size()) - 1);
    const bool finished = e.state == KorvHudState::done || e.state == KorvHudState::failed;
    if (!finished) {
        if (const auto shown = e.shownProgress()) view.percent = qRound(*shown * 100);
    }
    view.cancelVisible = e.onCancel && !finished;
    return view;
}

}  // namespace lib_korv_ui

#include "korv_progress_hud.moc"
