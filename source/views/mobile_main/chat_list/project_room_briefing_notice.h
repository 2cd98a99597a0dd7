#pragma once
// The small briefing card under a project room's row in the chat list: the
// mood of the room's newest unread briefing, its headline and excerpt, and a
// connector line that comes down from the row. One paint routine serves the
// standalone widget and the list delegate; the animation values are pure
// functions of the elapsed time so they can be checked without a clock.
#include <cstdint>

#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QPainterPath>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include "library_widgets/cards/korv_list_card.h"

class RoomMain;
class User;
class QTimer;
class QAbstractItemView;

namespace project_room_notice {

struct BriefingMoodStyle {
    std::uint32_t codePoint = 0xE472;  // the mood font's glyph, as the server's clients know it
    QString iconName;                  // the same glyph in our icon font
    QColor iconColor;
    QString label;
    QColor accent;
};

// Raises the HSL lightness by 0.22 (bounded to 0..0.72) in the dark theme.
QColor liftForDark(const QColor& color, bool isDark);
// Exact, case-sensitive mood words; anything else is sunny.
BriefingMoodStyle briefingMoodStyle(const QString& mood, bool isDark);

struct BriefingNoticeConfig {
    BriefingMoodStyle mood;
    QString headline;  // never empty
    QString excerpt;
    QString key;       // "briefingcard_" + room code | headline | mood
    bool isDark = false;
    bool breathe = false;
    bool reduceMotion = false;
    bool animateIn = false;
    QColor connectorColor;
    QColor surface;
    QColor onSurface;
    QColor onSurfaceVariant;
};

// The platform's request to reduce animations (Linux desktops have no
// common one: the "reduce_motion" preference, off unless set).
bool reduceMotionRequested();

// Whether the chat tab shows a notice under this room for this user: a
// project room with an unread briefing and a headline, seen by a teacher.
bool showsBriefingNotice(const RoomMain& room, const User& viewer);

// The chat tab's seen-notice keys: each notice's entrance plays once per
// life of the tab.
class BriefingNoticeKeys {
public:
    BriefingNoticeConfig build(const RoomMain& room, bool reduceMotion);
    bool seen(const QString& key) const { return _seen.contains(key); }

private:
    QSet<QString> _seen;
};

// ---- animation: values of the entrance's parts at a value v of the 560 ms
// entrance (0..1), and the breathing at a value b of its 2600 ms swing.
inline constexpr int kEntranceMs = 560;
inline constexpr int kBreathMs = 2600;
struct BriefingEntrance {
    double size = 1, fade = 1, slide = 1, iconFade = 1, iconPop = 1, connector = 1;
    static BriefingEntrance at(double v);
};
double easeOutBack(double t);

// ---- the connector: the path for a card of width w and height h, and the
// part of it drawn at entrance progress v.
QPainterPath connectorPath(double width, double height);
double pathLength(const QPainterPath& path);
QPainterPath leadingPart(const QPainterPath& path, double length);
QPainterPath visibleConnector(double width, double height, double v);

// ---- drawing
inline constexpr int kConnectorStrip = 52;
int briefingCardHeight(const BriefingNoticeConfig& config, int width);
// rect: the whole notice (top and bottom spacing, connector strip, card);
// breath: eased breathing value 0..1 (0 when not breathing).
void paintBriefingCard(QPainter& painter, const QRect& rect, const BriefingNoticeConfig& config,
                       const BriefingEntrance& entrance, double breath);

// The standalone card with its own animations (used where the notice stands
// outside a list, and to look at it).
class BriefingCardWidget : public QWidget {
    Q_OBJECT
public:
    explicit BriefingCardWidget(BriefingNoticeConfig config, QWidget* parent = nullptr);
    const BriefingNoticeConfig& config() const { return _config; }
    bool entranceRunning() const;
    bool breathing() const;
    // The entrance value now (1 when it does not run).
    double entranceValue() const;
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    BriefingNoticeConfig _config;
    QElapsedTimer _clock;
    bool _entrance = false;
    QTimer* _frames = nullptr;
};

// The chat list's row delegate with the notice under a project room's card.
// The model answers kNoticeRole with a BriefingNoticeConfig for such rows.
class BriefingNoticeRowDelegate : public lib_korv_ui::KorvListCardDelegate {
    Q_OBJECT
public:
    static constexpr int kNoticeRole = Qt::UserRole + 71;
    explicit BriefingNoticeRowDelegate(QAbstractItemView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The notice's rectangle inside a row's rectangle; empty when the row has none.
    static QRect noticeRect(const QRect& row, const QModelIndex& index);

private:
    QPointer<QAbstractItemView> _view;
    QTimer* _frames = nullptr;
    QElapsedTimer _clock;
    mutable QHash<QString, qint64> _entranceStart;  // notice key -> start in ms of _clock
    mutable bool _anyMotion = false;
};

}  // namespace project_room_notice

Q_DECLARE_METATYPE(project_room_notice::BriefingNoticeConfig)
