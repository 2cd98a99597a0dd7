#pragma once
// The 50 × 50 mosaic of the other members' pictures that stands for a
// personal room: one circle for fewer than two, then two, three or four
// rounded tiles. A paint routine (room list rows) and a widget.
#include <array>
#include <optional>

#include <QStringList>
#include <QWidget>

class QVariantAnimation;

namespace lib_korv_ui {

class MultipleProfile : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSide = 50;

    struct Tile {
        QRectF rect;
        // Corner radii top left, top right, bottom right, bottom left; none:
        // the profile rule for the tile's side.
        std::optional<std::array<double, 4>> radii;
    };

    MultipleProfile(QStringList memberCodes, QString groupCode, QWidget* parent = nullptr);
    void setMembers(QStringList memberCodes, QString groupCode);
    // The other members' pictures in member order (see _getOtherMemberImages).
    QStringList images() const { return _images; }
    QSize sizeHint() const override { return QSize(int(kSide), int(kSide)); }

    // Members once each, in order, looked up in the group's pool; unknown
    // codes ("0") and the signed-in user left out; their userimage (may be empty).
    static QStringList _getOtherMemberImages(const QStringList& memberCodes, const QString& groupCode);
    // The tiles for n pictures (n ≥ 2; at most four are placed) in a 50 × 50 square.
    static QList<Tile> tileLayout(int n);
    // Draws the mosaic of these pictures scaled into box.
    static void paint(QPainter& painter, const QRectF& box, const QStringList& images, double phase = 0);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void follow();
    QStringList _codes;
    QString _groupCode;
    QStringList _images;
    QVariantAnimation* _spinner;
};

}  // namespace lib_korv_ui
