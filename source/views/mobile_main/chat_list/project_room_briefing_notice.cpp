#include "views/mobile_main/chat_list/project_room_briefing_notice.h"

#include <algorithm>
#include <cmath>

#include <QAbstractItemView>
#include <QEasingCurve>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>

#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/room_main.h"
#include "models/user.h"

namespace project_room_notice {

namespace notice_detail {
constexpr int kTopSpace = 5;
constexpr int kBottomSpace = 4;
constexpr int kRightSpace = 12;
constexpr double kRadius = 16;
constexpr int kTile = 46;
constexpr double kTileRadius = 14;
constexpr int kPad = 10;
constexpr int kHeadlinePx = 13;
constexpr int kExcerptPx = 12;
constexpr int kLabelPx = 10;

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }

// The value of a part that runs over [begin, end] of the entrance, eased.
double interval(double v, double begin, double end, QEasingCurve::Type curve) {
    const double t = clamp01((v - begin) / (end - begin));
    return QEasingCurve(curve).valueForProgress(t);
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

QColor blendOver(const QColor& top, double alpha, const QColor& under) {
    const auto mix = [alpha](double a, double b) { return static_cast<int>(std::lround(a * alpha + b * (1 - alpha))); };
    return QColor(mix(top.red(), under.red()), mix(top.green(), under.green()), mix(top.blue(), under.blue()));
}

// Lines of text cut to at most maxLines, the last one ended with an ellipsis when cut.
struct CutText {
    QStringList lines;
    double height = 0;
};

CutText cutToLines(const QString& text, const QFont& font, double width, int maxLines) {
    CutText out;
    if (text.isEmpty() || width <= 0) return out;
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QFontMetricsF fm(font);
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        if (out.lines.size() == maxLines - 1) {
            const QString rest = text.mid(line.textStart());
            out.lines << fm.elidedText(rest.simplified(), Qt::ElideRight, width);
            break;
        }
        out.lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    out.height = out.lines.size() * fm.lineSpacing();
    return out;
}

QString noticeLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

}  // namespace notice_detail

using namespace notice_detail;

QColor liftForDark(const QColor& color, bool isDark) {
    if (!isDark) return color;
    float h = 0, s = 0, l = 0, a = 0;
    color.getHslF(&h, &s, &l, &a);
    const float lifted = std::clamp(l + 0.22f, 0.0f, 0.72f);
    return QColor::fromHslF(h, s, lifted, a);
}

BriefingMoodStyle briefingMoodStyle(const QString& mood, bool isDark) {
    BriefingMoodStyle s;
    auto set = [&](std::uint32_t cp, const char* icon, QRgb iconColor, const char* key, QRgb accent) {
        s.codePoint = cp;
        s.iconName = QString::fromLatin1(icon);
        s.iconColor = liftForDark(QColor::fromRgba(iconColor), isDark);
        s.label = noticeLabel(key);
        s.accent = liftForDark(QColor::fromRgba(accent), isDark);
    };
    if (mood == QLatin1String("warning")) {
        set(0xE1B2, "thunderstorm", 0xFF5866B5, "briefing_mood_warning", 0xFFFF6B6B);
    } else if (mood == QLatin1String("caution")) {
        set(0xE1B4, "umbrella", 0xFF4AA8E0, "briefing_mood_caution", 0xFFFF7EB6);
    } else if (mood == QLatin1String("cloudy")) {
        set(0xE1AA, "cloud", 0xFF9AA4B2, "briefing_mood_cloudy", 0xFFA98BF0);
    } else {
        set(0xE472, "wb_sunny", 0xFFFFC531, "briefing_mood_sunny", 0xFF3DA9FC);
    }
    return s;
}

bool reduceMotionRequested() {
    return getKorvPreferBool(QStringLiteral("reduce_motion"), QString(), QString(), false);
}

bool showsBriefingNotice(const RoomMain& room, const User& viewer) {
    return room.private_ == QLatin1String("4") && room.hasNewBriefing() && !room.briefingHeadline.isEmpty() &&
           viewer.userType == QLatin1String("1");
}

BriefingNoticeConfig BriefingNoticeKeys::build(const RoomMain& room, bool reduceMotion) {
    const auto& theme = lib_korv_ui::KorvTheme::current();
    BriefingNoticeConfig c;
    c.isDark = theme.isDark;
    c.mood = briefingMoodStyle(room.briefingMood, c.isDark);
    const QString headline = room.briefingHeadline.trimmed();
    c.headline = headline.isEmpty() ? noticeLabel("chat_project_activity_report") : headline;
    const QString excerpt = room.briefingExcerpt.trimmed();
    c.excerpt = !excerpt.isEmpty() && excerpt != headline ? excerpt : QString();
    const QString key = room.roomcode + QLatin1Char('|') + room.briefingHeadline + QLatin1Char('|') + room.briefingMood;
    c.animateIn = !_seen.contains(key);
    _seen.insert(key);
    c.key = QStringLiteral("briefingcard_") + key;
    c.breathe = room.briefingMood == QLatin1String("clear");
    c.reduceMotion = reduceMotion;
    c.connectorColor = c.mood.accent;
    c.surface = theme.surface;
    c.onSurface = theme.onSurface;
    c.onSurfaceVariant = theme.onSurfaceVariant;
    return c;
}

// ------------------------------------------------------------------ animation

double easeOutBack(double t) {
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1;
    const double u = t - 1;
    return 1 + c3 * u * u * u + c1 * u * u;
}

BriefingEntrance BriefingEntrance::at(double v) {
    BriefingEntrance e;
    e.size = interval(v, 0.0, 0.55, QEasingCurve::OutCubic);
    e.fade = interval(v, 0.05, 0.5, QEasingCurve::OutQuad);
    e.slide = interval(v, 0.1, 0.7, QEasingCurve::OutCubic);
    e.iconFade = interval(v, 0.35, 0.8, QEasingCurve::OutQuad);
    e.iconPop = easeOutBack(clamp01((v - 0.35) / 0.65));
    e.connector = clamp01((v - 0.1) / 0.9);
    return e;
}

QPainterPath connectorPath(double width, double height) {
    const double y = std::clamp(height / 2, 16.0, std::max(16.0, height - 2));
    QPainterPath p(QPointF(28, -5));
    p.lineTo(28, y - 14);
    p.quadTo(QPointF(28, y), QPointF(42, y));
    p.lineTo(width, y);
    return p;
}

double pathLength(const QPainterPath& path) {
    // Sum over contours: a move starts a new contour and adds nothing.
    double total = 0;
    QPainterPath contour;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        for (int i = 1; i < poly.size(); ++i) total += QLineF(poly[i - 1], poly[i]).length();
    }
    return total;
}

QPainterPath leadingPart(const QPainterPath& path, double length) {
    QPainterPath out;
    double left = length;
    for (const QPolygonF& poly : path.toSubpathPolygons()) {
        if (left <= 0 || poly.isEmpty()) break;
        out.moveTo(poly.first());
        for (int i = 1; i < poly.size() && left > 0; ++i) {
            const QLineF seg(poly[i - 1], poly[i]);
            if (seg.length() <= left) {
                out.lineTo(poly[i]);
                left -= seg.length();
            } else {
                out.lineTo(seg.pointAt(left / seg.length()));
                left = 0;
            }
        }
    }
    return out;
}

QPainterPath visibleConnector(double width, double height, double v) {
    const QPainterPath full = connectorPath(width, height);
    const double t = clamp01((v - 0.1) / 0.9);
    if (t <= 0) return {};
    if (t >= 1) return full;
    return leadingPart(full, t * pathLength(full));
}

// ------------------------------------------------------------------ drawing

namespace notice_detail {
struct CardLayout {
    QRectF card;
    QRectF tile;
    QRectF label;
    QRectF text;
    CutText headline;
    CutText excerpt;
    QRectF chevron;
};

CardLayout layoutCard(const BriefingNoticeConfig& config, const QRect& rect) {
    CardLayout l;
    const double left = rect.left() + kConnectorStrip;
    const double width = rect.width() - kConnectorStrip - kRightSpace;
    const double textWidth = std::max(40.0, width - kPad * 2 - kTile - 13 - 6 - 18);
    l.headline = cutToLines(config.headline, lib_korv_ui::korvFont(kHeadlinePx, QFont::DemiBold), textWidth, 2);
    l.excerpt = cutToLines(config.excerpt, lib_korv_ui::korvFont(kExcerptPx), textWidth, 2);
    const double textHeight = l.headline.height + (l.excerpt.lines.isEmpty() ? 0 : 4 + l.excerpt.height);
    const double labelHeight = QFontMetricsF(lib_korv_ui::korvFont(kLabelPx, QFont::DemiBold)).height();
    const double iconColumn = kTile + 5 + labelHeight;
    const double inner = std::max(textHeight, iconColumn);
    l.card = QRectF(left, rect.top() + kTopSpace, width, inner + kPad * 2);
    l.tile = QRectF(l.card.left() + kPad, l.card.top() + kPad + (inner - iconColumn) / 2, kTile, kTile);
    l.label = QRectF(l.tile.left() - 6, l.tile.bottom() + 5, kTile + 12, labelHeight);
    l.text = QRectF(l.tile.right() + 13, l.card.top() + kPad + (inner - textHeight) / 2, textWidth, textHeight);
    l.chevron = QRectF(l.text.right() + 6, l.card.top(), 18, l.card.height());
    return l;
}
}  // namespace notice_detail

int briefingCardHeight(const BriefingNoticeConfig& config, int width) {
    const CardLayout l = layoutCard(config, QRect(0, 0, width, 0));
    return static_cast<int>(std::ceil(l.card.height())) + kTopSpace + kBottomSpace;
}

void paintBriefingCard(QPainter& p, const QRect& rect, const BriefingNoticeConfig& c, const BriefingEntrance& e,
                       double breath) {
    const CardLayout l = layoutCard(c, rect);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // Height grows from the top edge; the card fades and slides into place.
    p.setClipRect(QRectF(rect.left(), rect.top() - 6, rect.width(), 6 + rect.height() * e.size));

    // Connector: from above the card down into its left side.
    const QPainterPath line = visibleConnector(l.card.width() + kConnectorStrip, l.card.height(), e.connector * 0.9 + 0.1);
    if (!line.isEmpty() && e.connector > 0) {
        p.save();
        p.translate(rect.left(), l.card.top());
        QPen halo(withAlpha(c.connectorColor, 0.16), 1.75, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        QPen core(withAlpha(c.connectorColor, 0.85), 0.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        // The line ends where the card begins.
        p.setClipRect(QRectF(-1, -6, kConnectorStrip + 1, l.card.height() + 6), Qt::IntersectClip);
        p.setBrush(Qt::NoBrush);
        p.setPen(halo);
        p.drawPath(line);
        p.setPen(core);
        p.drawPath(line);
        p.restore();
    }

    p.setOpacity(e.fade);
    p.translate(0, -(1 - e.slide) * 0.06 * l.card.height());
    const double tint = c.isDark ? 0.16 : 0.10;
    QLinearGradient bg(l.card.topLeft(), l.card.bottomRight());
    bg.setColorAt(0, blendOver(c.mood.iconColor, tint, c.surface));
    bg.setColorAt(1, blendOver(c.mood.accent, tint, c.surface));
    p.setPen(QPen(withAlpha(c.mood.accent, c.isDark ? 0.26 : 0.18), 0.6));
    p.setBrush(bg);
    p.drawRoundedRect(l.card, kRadius, kRadius);

    QLinearGradient tileBg(l.tile.topLeft(), l.tile.bottomRight());
    tileBg.setColorAt(0, withAlpha(c.mood.iconColor, c.isDark ? 0.26 : 0.16));
    tileBg.setColorAt(1, withAlpha(c.mood.iconColor, c.isDark ? 0.12 : 0.06));
    p.setPen(Qt::NoPen);
    p.setBrush(tileBg);
    p.drawRoundedRect(l.tile, kTileRadius, kTileRadius);

    {  // The mood icon: entrance pop, then breathing under it.
        p.save();
        const double pop = e.iconPop;
        const double scale = (0.6 + 0.4 * pop) * (1 + 0.05 * breath);
        p.setOpacity(e.fade * clamp01(e.iconFade) * (c.breathe ? 0.9 + 0.1 * breath : 1.0));
        const QPointF centre = l.tile.center() + QPointF(0, (1 - pop) * 6);
        p.translate(centre);
        p.scale(scale, scale);
        lib_korv_ui::paintMaterialIcon(p, QRectF(-18, -18, 36, 36), c.mood.iconName, c.mood.iconColor, 28);
        p.restore();
    }

    p.setPen(c.mood.accent);
    p.setFont(lib_korv_ui::korvFont(kLabelPx, QFont::DemiBold));
    p.drawText(l.label, Qt::AlignHCenter | Qt::AlignTop, c.mood.label);

    const QFont headFont = lib_korv_ui::korvFont(kHeadlinePx, QFont::DemiBold);
    const QFont excerptFont = lib_korv_ui::korvFont(kExcerptPx);
    double y = l.text.top();
    p.setFont(headFont);
    p.setPen(c.onSurface);
    const double headLine = QFontMetricsF(headFont).lineSpacing();
    for (const QString& s : l.headline.lines) {
        p.drawText(QRectF(l.text.left(), y, l.text.width(), headLine), Qt::AlignLeft | Qt::AlignVCenter, s);
        y += headLine;
    }
    if (!l.excerpt.lines.isEmpty()) {
        y += 4;
        p.setFont(excerptFont);
        p.setPen(c.onSurfaceVariant.isValid() ? c.onSurfaceVariant : c.onSurface);
        const double exLine = QFontMetricsF(excerptFont).lineSpacing();
        for (const QString& s : l.excerpt.lines) {
            p.drawText(QRectF(l.text.left(), y, l.text.width(), exLine), Qt::AlignLeft | Qt::AlignVCenter, s);
            y += exLine;
        }
    }
    lib_korv_ui::paintMaterialIcon(p, l.chevron, u"chevron_right", withAlpha(c.onSurface, 0.25), 18);
    p.restore();
}

// ------------------------------------------------------------------ widget

BriefingCardWidget::BriefingCardWidget(BriefingNoticeConfig config, QWidget* parent)
    : QWidget(parent), _config(std::move(config)) {
    setObjectName(QStringLiteral("briefingCard"));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(_config.mood.label + QLatin1Char(' ') + _config.headline);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    _clock.start();
    _entrance = _config.animateIn && !_config.reduceMotion;
    if (_entrance || breathing()) {
        _frames = new QTimer(this);
        _frames->setInterval(16);
        connect(_frames, &QTimer::timeout, this, [this] {
            if (_entrance && _clock.elapsed() >= kEntranceMs) _entrance = false;
            if (!_entrance && !breathing()) _frames->stop();
            update();
        });
        _frames->start();
    }
}

bool BriefingCardWidget::breathing() const { return _config.breathe && !_config.reduceMotion; }
bool BriefingCardWidget::entranceRunning() const { return _entrance && _clock.elapsed() < kEntranceMs; }
double BriefingCardWidget::entranceValue() const {
    return entranceRunning() ? clamp01(static_cast<double>(_clock.elapsed()) / kEntranceMs) : 1.0;
}

QSize BriefingCardWidget::sizeHint() const { return {360, heightForWidth(360)}; }
int BriefingCardWidget::heightForWidth(int width) const { return briefingCardHeight(_config, width); }

void BriefingCardWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    double breath = 0;
    if (breathing()) {
        const qint64 ms = _clock.elapsed() % (2 * kBreathMs);
        const double swing = ms < kBreathMs ? ms / double(kBreathMs) : 2 - ms / double(kBreathMs);
        breath = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(swing);
    }
    paintBriefingCard(p, rect(), _config, BriefingEntrance::at(entranceValue()), breath);
    if (hasFocus()) {
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().focus, 1.5));
        p.drawRoundedRect(QRectF(rect()).adjusted(kConnectorStrip, 4, -kRightSpace, -3), kRadius, kRadius);
    }
}

void BriefingCardWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit tapped();
}

void BriefingCardWidget::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        emit tapped();
        return;
    }
    QWidget::keyPressEvent(event);
}

// ------------------------------------------------------------------ delegate

BriefingNoticeRowDelegate::BriefingNoticeRowDelegate(QAbstractItemView* view)
    : lib_korv_ui::KorvListCardDelegate(nullptr, view), _view(view) {
    _clock.start();
    _frames = new QTimer(this);
    _frames->setInterval(16);
    connect(_frames, &QTimer::timeout, this, [this] {
        if (!_view) return;
        _anyMotion = false;
        _view->viewport()->update();  // paint() sets _anyMotion again while something moves
        QTimer::singleShot(0, this, [this] {
            if (!_anyMotion) _frames->stop();
        });
    });
}

QRect BriefingNoticeRowDelegate::noticeRect(const QRect& row, const QModelIndex& index) {
    const QVariant v = index.data(kNoticeRole);
    if (!v.canConvert<BriefingNoticeConfig>()) return {};
    const int h = briefingCardHeight(v.value<BriefingNoticeConfig>(), row.width());
    return QRect(row.left(), row.bottom() + 1 - h, row.width(), h);
}

QSize BriefingNoticeRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize base = KorvListCardDelegate::sizeHint(option, index);
    const QVariant v = index.data(kNoticeRole);
    if (v.canConvert<BriefingNoticeConfig>()) {
        base.rheight() += briefingCardHeight(v.value<BriefingNoticeConfig>(), option.rect.width() > 0 ? option.rect.width() : base.width());
    }
    return base;
}

void BriefingNoticeRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    const QRect notice = noticeRect(option.rect, index);
    if (notice.isEmpty()) {
        KorvListCardDelegate::paint(painter, option, index);
        return;
    }
    QStyleOptionViewItem top(option);
    top.rect.setBottom(notice.top() - 1);
    KorvListCardDelegate::paint(painter, top, index);
    const auto config = index.data(kNoticeRole).value<BriefingNoticeConfig>();
    double v = 1;
    const qint64 now = _clock.elapsed();
    if (config.animateIn && !config.reduceMotion) {
        // The first paint of a new notice starts its entrance.
        const auto it = _entranceStart.constFind(config.key);
        const qint64 start = it == _entranceStart.constEnd() ? *_entranceStart.insert(config.key, now) : *it;
        v = clamp01(static_cast<double>(now - start) / kEntranceMs);
    }
    double breath = 0;
    const bool breathes = config.breathe && !config.reduceMotion;
    if (breathes) {
        const qint64 ms = now % (2 * kBreathMs);
        const double swing = ms < kBreathMs ? ms / double(kBreathMs) : 2 - ms / double(kBreathMs);
        breath = QEasingCurve(QEasingCurve::InOutQuad).valueForProgress(swing);
    }
    paintBriefingCard(*painter, notice, config, BriefingEntrance::at(v), breath);
    if (v < 1 || breathes) {
        _anyMotion = true;
        if (!_frames->isActive()) QMetaObject::invokeMethod(_frames, qOverload<>(&QTimer::start), Qt::QueuedConnection);
    }
}

}  // namespace project_room_notice
