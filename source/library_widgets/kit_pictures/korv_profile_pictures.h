#pragma once
// The kit's pictures of people, groups and rooms: the rounded profile
// thumbnail, the loading placeholder of network pictures, a user's picture,
// the framed symbol tile and the group or room image tile of the edit page.
// Each is a paint routine (list rows draw it without a widget) and a widget.
// Network pictures come only from the long-lived file cache and only for
// values starting with "http"; anything else shows the error image.
#include <optional>

#include <QPointer>
#include <QWidget>

class QPainter;
class QPainterPath;
class QVariantAnimation;
class User;

namespace lib_korv_ui {

// The built-in pictures: a person, and a group, room or member tile.
enum class KorvDefaultImage { profile, school };

struct KorvDefault {
    // Drawn once per side and kept.
    static QImage profile_default(int side);
    static QImage school_default(int side);
};

// Draws a default picture to cover rect.
void paintKorvDefaultImage(QPainter& painter, const QRectF& rect, KorvDefaultImage which);

// A rounded rectangle with its own radius at each corner.
QPainterPath korvRoundedRectPath(const QRectF& rect, double topLeft, double topRight, double bottomRight,
                                 double bottomLeft);

// The loading placeholder: an arc of stroke width 2 in 0xFFFCFCFE inside a
// 24 × 24 box centred in box; phase 0..1 turns it.
void paintPlaceholderCNI(QPainter& painter, const QRectF& box, double phase = 0);

// The placeholder's clock for one widget: repaints it while running.
QVariantAnimation* korvSpinnerClock(QWidget* owner);
// Its phase 0..1 (0 while stopped); start or stop it.
double korvSpinnerPhase(const QVariantAnimation* clock);
void korvSetSpinning(QVariantAnimation* clock, bool on);

enum class KorvPictureFit { cover, contain, fitHeight };

// What a network picture area shows right now.
enum class KorvPictureState { picture, loading, error };

// The cached picture of url fitted into box, the placeholder while it loads,
// the error image when it failed or url is not a web address. decodeWidth 0:
// the box's width on the painter's device.
KorvPictureState paintKorvNetworkPicture(QPainter& painter, const QRectF& box, const QString& url, KorvPictureFit fit,
                                         KorvDefaultImage error, double phase = 0, int decodeWidth = 0);
// The state without drawing (asks for the picture like the paint does).
KorvPictureState korvNetworkPictureState(const QString& url, int decodeWidth);
// Physical decode width of a picture drawn at a logical side on a device.
int korvDecodeWidth(const QPainter& painter, double logicalWidth);

// --- Profile thumbnail ---------------------------------------------------
struct KorvProfileThumbConfig {
    QString image;
    double borderWidth = 1;
    std::optional<KorvDefaultImage> errorDefalut;  // none: the person picture
    double scale = 1;
    double size = 34;
};

enum class KorvThumbContent { templateDrawing, picture, loading, errorImage };

struct KorvProfileThumbGeometry {
    double side = 0;         // size × scale
    double innerRadius = 0;  // clip of the picture
    double outerRadius = 0;  // the 0.7-wide frame
};
KorvProfileThumbGeometry korvProfileThumbGeometry(const KorvProfileThumbConfig& config);
// What the thumbnail shows (decode width in physical pixels).
KorvThumbContent korvProfileThumbContent(const KorvProfileThumbConfig& config, int decodeWidth);

class CommonProfileThumbImageWidget : public QWidget {
    Q_OBJECT
public:
    // tappable: takes focus and emits profileEvent() on a tap, Enter or Space.
    explicit CommonProfileThumbImageWidget(KorvProfileThumbConfig config, bool tappable = false,
                                           QWidget* parent = nullptr);
    void setConfig(KorvProfileThumbConfig config);
    const KorvProfileThumbConfig& config() const { return _config; }
    KorvThumbContent content() const;
    QSize sizeHint() const override;

    // Draws the thumbnail with its top left at topLeft (opacity: the fade of
    // a picture that has just arrived).
    static void paint(QPainter& painter, QPointF topLeft, const KorvProfileThumbConfig& config, double phase = 0,
                      double pictureOpacity = 1);

Q_SIGNALS:
    void profileEvent();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    void follow();
    KorvProfileThumbConfig _config;
    bool _tappable;
    bool _wasLoading = false;
    QVariantAnimation* _spinner;
    QVariantAnimation* _fade;
};

CommonProfileThumbImageWidget* commonProfileThumbImageWidget(KorvProfileThumbConfig config, bool tappable = false,
                                                             QWidget* parent = nullptr);

// A user's thumbnail: userImagethumb only (no fallback to userimage).
KorvProfileThumbConfig profileThumbConfigFor(const User& user, double width = 58, double borderWidth = 1);
CommonProfileThumbImageWidget* getProfileWidget(const User& user, double width = 58, double borderWidth = 1,
                                                bool tappable = false, QWidget* parent = nullptr);

// The placeholder as a widget: 24 × 24, or a square of side width.
class KorvPlaceholderCNI : public QWidget {
    Q_OBJECT
public:
    explicit KorvPlaceholderCNI(std::optional<double> width = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<double> _width;
    QVariantAnimation* _spinner;
};

KorvPlaceholderCNI* placeholderCNI(std::optional<double> width = std::nullopt, QWidget* parent = nullptr);

// --- Framed symbol tile --------------------------------------------------
// 36 × 36 on 0xFFFCFCFE with a 0.7-wide frame of white at 15 %; no tap action.
constexpr double kKorvProfileShapeSide = 36;
void paintKorvProfileShapeTile(QPainter& painter, QPointF topLeft);

class KorvProfileShapeTile : public QWidget {
    Q_OBJECT
public:
    // The child is centred in the tile and owned by it.
    explicit KorvProfileShapeTile(QWidget* child, QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(36, 36); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    QPointer<QWidget> _child;
};

KorvProfileShapeTile* commonProfileShapeCustomWidget(QWidget* child, QWidget* parent = nullptr);

// --- Group or room image tile of the edit page ------------------------------
struct KorvImageContainerConfig {
    QString value;
    QString displayUrl;
};

enum class KorvImageContainerKind { templateTile, pictureTile, emptyTile };
KorvImageContainerKind korvImageContainerKind(const KorvImageContainerConfig& config);

class KorvImageContainer : public QWidget {
    Q_OBJECT
public:
    explicit KorvImageContainer(KorvImageContainerConfig config, QWidget* parent = nullptr);
    KorvImageContainerKind kind() const { return korvImageContainerKind(_config); }
    QSize sizeHint() const override;
    static void paint(QPainter& painter, const QRectF& rect, const KorvImageContainerConfig& config, double phase = 0);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvImageContainerConfig _config;
};

KorvImageContainer* korv_buildImageContainer(const QString& value, const QString& displayUrl,
                                             QWidget* parent = nullptr);

}  // namespace lib_korv_ui
