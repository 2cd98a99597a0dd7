#pragma once
// The card of one group in the group lists and search results: the group's
// picture on a background of the picture's own corner colours, a mark while
// the group has unread messages, and the name with one line under it. The
// group code "add_group" makes the card that stands for adding a group.
#include <memory>
#include <optional>

#include <QColor>
#include <QMap>
#include <QWidget>
#include <qcoro/qcorotask.h>

class GroupMain;
class QTimer;

namespace lib_korv_ui {

using KorvCornerColours = QMap<QString, quint32>;

// Fills the left half of its area with a vertical gradient from the top-left
// to the bottom-left colour and the right half from the top-right to the
// bottom-right colour. Each half's quadrilateral has one colour along its top
// edge and one along its bottom edge, so per-vertex interpolation over it is
// exactly a vertical linear gradient, which is what is drawn.
struct SplitGradientPainter {
    QColor topLeft;
    QColor bottomLeft;
    QColor topRight;
    QColor bottomRight;

    // None when a key is missing (the card then draws no background).
    static std::optional<SplitGradientPainter> fromCorners(const KorvCornerColours& corners);
    void paint(QPainter& painter, const QRectF& rect) const;
};

// The four corner pixels ("topleft", "topright", "bottomleft", "bottomright")
// of the cached file of a web address, as ARGB integers; read off the UI
// thread. Throws when the picture cannot be fetched or decoded.
QCoro::Task<KorvCornerColours> korvReadCornerColours(QString url);

struct KorvGroupCardConfig {
    QString groupCode;
    QString groupName;
    QString displayLine;
    QString image;
    QString thumbnail;
    std::optional<KorvCornerColours> cornerColours;
    QString key;
    std::optional<double> flexiable_width;  // 171 when absent
    std::optional<double> imageHeight;      // 100 when absent
    bool isCompact = false;
};

struct KorvGroupCardLayout {
    double width = 0;
    QRectF imageArea;
    double topRadius = 0;
    double rippleBottomRadius = 0;
    std::optional<QRectF> mark;
    QRectF title;
    int titleMaxLines = 1;
    Qt::Alignment titleAlignment;
    double titleSize = 14;
    std::optional<QRectF> displayLine;
    double height = 0;
};

class KorvGroupCardWidget2 : public QWidget {
    Q_OBJECT
public:
    static constexpr double kDefaultWidth = 171;
    static constexpr double kDefaultImageHeight = 100;
    static constexpr const char* kAddGroupCode = "add_group";

    explicit KorvGroupCardWidget2(KorvGroupCardConfig config, QWidget* parent = nullptr);
    const KorvGroupCardConfig& config() const { return _config; }
    std::shared_ptr<GroupMain> groupRecord() const { return _record; }
    std::optional<KorvCornerColours> cornerColours() const { return _corners; }
    bool isAddCard() const;
    // Whether the new-message mark shows now.
    bool showsMark() const;
    QSize sizeHint() const override;

    static KorvGroupCardLayout layout(const KorvGroupCardConfig& config, bool mark);
    // The corner colours: the record's, else read from a web picture (stored
    // on the card and the record), else the card's own or an empty map.
    QCoro::Task<KorvCornerColours> getimagedata();
    // Number of corner reads started (tests).
    int cornerReads() const { return _cornerReads; }

Q_SIGNALS:
    void tapped();
    void longPressed();
    void secondaryTapUp(QPoint globalPos);
    // The corner colours lookup finished (whatever it gave).
    void cornerColoursSettled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void contextMenuEvent(QContextMenuEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    QCoro::Task<void> lookUpCorners();
    void paintImageArea(QPainter& painter, const KorvGroupCardLayout& l);
    void paintAddArea(QPainter& painter, const KorvGroupCardLayout& l);

    KorvGroupCardConfig _config;
    std::shared_ptr<GroupMain> _record;
    std::optional<KorvCornerColours> _corners;
    QTimer* _longPress;
    bool _longPressFired = false;
    bool _pressed = false;
    bool _hovered = false;
    int _cornerReads = 0;
};

}  // namespace lib_korv_ui
