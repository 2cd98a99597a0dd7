#include "library_widgets/swipe_detector/korv_chat_list_slidable.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QToolButton>
#include <QVariantAnimation>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"

namespace slidable_detail {

constexpr int kSlideMs = 200;
constexpr int kTintMs = 200;
constexpr double kDragSlop = 6;
const QColor kSkyBlue(0x87, 0xCE, 0xEB);
const QColor kLeaveRed(0xE5, 0x39, 0x35);

// The one open row of the window: opening another closes it.
QPointer<KorvChatListSlidableWraper>& openRow() {
    static QPointer<KorvChatListSlidableWraper> row;
    return row;
}

// Watches the whole application while a row is open: a press outside it closes it.
class OutsidePressWatcher : public QObject {
public:
    explicit OutsidePressWatcher(KorvChatListSlidableWraper* row) : QObject(row), _row(row) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::MouseButtonPress && _row->isOpen()) {
            auto* target = qobject_cast<QWidget*>(watched);
            if (target && target != _row && !_row->isAncestorOf(target)) _row->close();
        }
        return false;
    }

private:
    KorvChatListSlidableWraper* _row;
};

}  // namespace slidable_detail

QList<KorvChatListSlidableWraper::Action> KorvChatListSlidableWraper::actionsFor(const RoomMain& room,
                                                                              KORVROOMTYPE roomType) {
    QList<Action> out;
    if (room.private_ != QLatin1String("1")) out << Action::mute;
    out << Action::pin;
    if (roomType == KORVROOMTYPE::personal) out << Action::leave;
    return out;
}

double KorvChatListSlidableWraper::extentRatioFor(const RoomMain& room, KORVROOMTYPE roomType) {
    return kUnitExtent * (actionsFor(room, roomType).size() + 1);
}

QString KorvChatListSlidableWraper::iconFor(Action action, bool muted) {
    switch (action) {
    case Action::mute:
        return muted ? QStringLiteral("notifications_active") : QStringLiteral("notifications_off");
    case Action::pin:
        return QStringLiteral("push_pin");
    case Action::leave:
        return QStringLiteral("delete");
    }
    return {};
}

KorvChatListSlidableWraper::KorvChatListSlidableWraper(Config config, QWidget* parent)
    : QWidget(parent),
      _config(std::move(config)),
      _extent(extentRatioFor(_config.room, _config.roomType)),
      _background(_config.backgroundColor),
      _pane(new QWidget(this)),
      _slide(new QPropertyAnimation(this, "revealed", this)),
      _outside(new slidable_detail::OutsidePressWatcher(this)) {
    using namespace slidable_detail;
    auto* paneLayout = new QHBoxLayout(_pane);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    for (const Action action : actionsFor(_config.room, _config.roomType)) {
        auto* button = new QToolButton(_pane);
        const char32_t glyph = lib_korv_ui::materialCodePoint(iconFor(action, _config.room.mute));
        button->setText(QString::fromUcs4(&glyph, 1));
        button->setFont(lib_korv_ui::materialIconFont(22));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        QColor fill = action == Action::leave ? kLeaveRed : kSkyBlue;
        if (action == Action::mute) fill.setAlphaF(2.0 / 3.0);
        if (action == Action::pin) fill.setAlphaF(0.8);
        button->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: white; border: none; border-radius: 0; }")
                                  .arg(fill.name(QColor::HexArgb)));
        const char* key = action == Action::mute ? "mute" : action == Action::pin ? "pin" : "leave";
        button->setAccessibleName(korv_localization::getLocalizedLabel(QString::fromLatin1(key)));
        button->setObjectName(QString::fromLatin1(key));
        connect(button, &QToolButton::clicked, this, [this, action] { trigger(action); });
        paneLayout->addWidget(button, 1);
        _buttons << button;
    }
    _slide->setDuration(kSlideMs);
    _slide->setEasingCurve(QEasingCurve::OutCubic);
    if (_config.child) {
        _config.child->setParent(this);
        _config.child->installEventFilter(this);
    }
    layoutPieces();
}

KorvChatListSlidableWraper::~KorvChatListSlidableWraper() {
    if (slidable_detail::openRow() == this) slidable_detail::openRow() = nullptr;
}

void KorvChatListSlidableWraper::setRevealed(double pixels) {
    const double clamped = std::clamp(pixels, 0.0, paneWidth());
    if (clamped > _revealed) _onActionSlideNotification(_config.index);
    _revealed = clamped;
    layoutPieces();
}

void KorvChatListSlidableWraper::_onActionSlideNotification(int index) {
    _openIndex = index;
    emit slid(index);
}

void KorvChatListSlidableWraper::open() {
    auto& current = slidable_detail::openRow();
    if (current && current != this) current->close();
    current = this;
    _open = true;
    qApp->installEventFilter(_outside);
    animateTo(paneWidth());
}

void KorvChatListSlidableWraper::close() {
    if (slidable_detail::openRow() == this) slidable_detail::openRow() = nullptr;
    _open = false;
    qApp->removeEventFilter(_outside);
    animateTo(0);
}

void KorvChatListSlidableWraper::animateTo(double pixels) {
    _slide->stop();
    if (QApplication::platformName() == QLatin1String("offscreen") || !isVisible()) {
        setRevealed(pixels);
        return;
    }
    _slide->setStartValue(_revealed);
    _slide->setEndValue(pixels);
    _slide->start();
}

void KorvChatListSlidableWraper::trigger(Action action) {
    close();
    if (action == Action::mute) emit muteRequested();
    else if (action == Action::pin) emit pinRequested();
    else emit leaveRequested();
}

void KorvChatListSlidableWraper::setBackgroundColor(const QColor& color) {
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(slidable_detail::kTintMs);
    fade->setStartValue(_background.isValid() ? _background : color);
    fade->setEndValue(color);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        _background = v.value<QColor>();
        update();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

void KorvChatListSlidableWraper::dragBy(double dx) {
    _slide->stop();
    setRevealed(_revealed - dx);
}

void KorvChatListSlidableWraper::dragEnd() {
    const double pane = paneWidth();
    if (pane <= 0) return;
    const double fraction = _revealed / pane;
    // From closed, passing the open threshold opens; from open, falling under the close threshold closes.
    const bool shouldOpen = _wasOpenAtPress ? fraction >= kCloseThreshold : fraction >= openThreshold();
    if (shouldOpen) open();
    else close();
}

void KorvChatListSlidableWraper::resizeEvent(QResizeEvent*) {
    if (_open) _revealed = paneWidth();
    layoutPieces();
}

void KorvChatListSlidableWraper::layoutPieces() {
    const int shift = qRound(_revealed);
    if (_config.child) _config.child->setGeometry(-shift, 0, width(), height());
    // The buttons scroll in with the row.
    const int pane = qRound(paneWidth());
    _pane->setGeometry(width() - shift, 0, pane, height());
    _pane->setVisible(shift > 0);
}

void KorvChatListSlidableWraper::paintEvent(QPaintEvent*) {
    if (!_background.isValid()) return;
    QPainter p(this);
    p.fillRect(rect(), _background);
}

bool KorvChatListSlidableWraper::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _config.child) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            if (mouse->button() == Qt::LeftButton) {
                _pressPos = mapFromGlobal(mouse->globalPosition());
                _dragging = false;
                _wasOpenAtPress = _open;
            }
            break;
        case QEvent::MouseMove:
            if (mouse->buttons() & Qt::LeftButton) {
                const QPointF pos = mapFromGlobal(mouse->globalPosition());
                if (!_dragging && std::abs(pos.x() - _pressPos.x()) > slidable_detail::kDragSlop &&
                    std::abs(pos.x() - _pressPos.x()) > std::abs(pos.y() - _pressPos.y()))
                    _dragging = true;
                if (_dragging) {
                    dragBy(pos.x() - _pressPos.x());
                    _pressPos = pos;
                    return true;
                }
            }
            break;
        case QEvent::MouseButtonRelease:
            if (_dragging) {
                _dragging = false;
                dragEnd();
                return true;
            }
            if (_open) {
                close();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
