#pragma once
// The one-line card of room, group and person lists: picture, title with its
// marks, description, and at the right (as kind and width allow) a marker
// label, a check box, the member count, and the time and unread badge. One
// paint routine serves the standalone widget and the list delegate.
#include <optional>

#include <QColor>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

class KorvListCardModel;

namespace lib_korv_ui {

enum class KorvListCardType { chatitem, multichatitem, groupitem, selectitem, useritem };

// The room fields the card reads.
struct KorvListCardRoom {
    QString privateKind;  // "1" own room, "3" one-to-one, "4" project room
    QString roomtype;     // "1" a room of the group's shared list
    QString roomcode;
    std::optional<int> roomcolor;
    QString project_role;
    QStringList membercodes;               // the mosaic's members (may be empty)
    QString groupcode = QStringLiteral("0");  // "0" when the room has none
};

struct KorvListCardConfig {
    QString thumbnail;
    QString title;
    KorvListCardType kind = KorvListCardType::chatitem;
    QString description;
    std::optional<QColor> titleColor;
    std::optional<QColor> descriptionColor;
    std::optional<QColor> baseColor;
    QString overridedimageUrl;
    double profileSize = 50;
    QString optionIcon;  // Material icon name of the mark on the picture
    int member_count = 0;
    std::optional<KorvListCardRoom> roomInfo;
    std::optional<QString> updatetime;  // none: the text of "common_one_min_ago"
    int badge = 1;
    bool pined = false;
    bool favorite = false;
    bool mute = false;
    bool use_checkbutton = false;
    bool hasModel = false;  // the check box follows the list-card model
    bool checked = false;   // the model's state for selectionCode (filled in by the view)
    QString selectionCode;
    std::optional<QString> markerLabel;
};

// Where each part goes for a width (tests and hit-testing use it).
struct KorvListCardLayout {
    QRectF picture;
    QRectF title;
    QRectF description;
    std::optional<QRectF> marker;
    std::optional<QRectF> checkBox;
    std::optional<QRectF> memberCount;
    std::optional<QRectF> time;
    std::optional<QRectF> badge;  // the badge's box (blank 18 × 16 when below 1)
    bool projectBackdrop = false;
    bool mosaic = false;  // the member mosaic in place of the picture
    double height = 0;
};

// Palette pair of a project room: the stored index when 0..5, else from the
// room code's hash (0 for an empty code).
int resolveProjectRoomPaletteIndex(const QString& roomCode, std::optional<int> stored);
std::pair<QColor, QColor> korvProjectRoomColors(const QString& roomCode, bool dark, std::optional<int> stored);

class KorvListCardWidget : public QWidget {
    Q_OBJECT
public:
    explicit KorvListCardWidget(KorvListCardConfig config, KorvListCardModel* model = nullptr,
                                QWidget* parent = nullptr);
    void setConfig(KorvListCardConfig config);
    const KorvListCardConfig& config() const { return _config; }
    QSize sizeHint() const override;

    static KorvListCardLayout layout(const KorvListCardConfig& config, double width);
    static QSize sizeHint(const KorvListCardConfig& config, int width);
    static void paint(QPainter& painter, const QRect& rect, const KorvListCardConfig& config,
                      const QStyleOptionViewItem& option);

signals:
    void cardPressed();
    void secondaryTapped(QPoint globalPos);
    void userListPressed();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;

private:
    KorvListCardConfig _config;
    QPointer<KorvListCardModel> _model;
};

// The list delegate: rows carry their KorvListCardConfig under kConfigRole.
class KorvListCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kConfigRole = Qt::UserRole + 40;
    explicit KorvListCardDelegate(KorvListCardModel* model = nullptr, QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QPointer<KorvListCardModel> _model;
};

}  // namespace lib_korv_ui

Q_DECLARE_METATYPE(lib_korv_ui::KorvListCardConfig)
