#pragma once
// Small look helpers shared by the screens: ready-made divider lines, the
// app's two tinted vector images, the three-dot bouncing progress indicator
// and the decoration of information input fields.
#include <QColor>
#include <QSizeF>
#include <QWidget>

class QLineEdit;
class QVariantAnimation;

struct KorvDividerSpec {
    Qt::Orientation orientation = Qt::Horizontal;
    double thickness = 1;
    QColor color;
    int inset = 0;  // fixed gap before and after the line
    bool themeDivider = false;  // read the theme's divider colour when painted
};

// A line that stretches over the available width (or height).
class KorvDividerLine : public QWidget {
    Q_OBJECT
public:
    explicit KorvDividerLine(KorvDividerSpec spec, QWidget* parent = nullptr);
    const KorvDividerSpec& spec() const { return _spec; }
    QColor lineColor() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvDividerSpec _spec;
};

struct KorvDivider {
    static KorvDividerLine* divider_h1wgrey25_forever();
    static KorvDividerLine* divider_h1wgrey25();
    static KorvDividerLine* divider_h05_wgrey25_forever();
    static KorvDividerLine* divider_h1grey_forever();
    static KorvDividerLine* divider_w1grey_forever();
    static KorvDividerLine* divider_h1white50();
    static KorvDividerLine* divider_h1white50_forever();
    static KorvDividerLine* divider_h1black12();
    static KorvDividerLine* divider_161grey();
    static KorvDividerLine* divider_h1onSurface();
};

struct KorvDotsBounceConfig {
    double size = 7;
    QColor color = QColor::fromRgba(0xFF1E88E5);
    double spacing = 4;
    double bounceHeight = 4;
};

class KorvDotsBounceIndicator : public QWidget {
    Q_OBJECT
public:
    explicit KorvDotsBounceIndicator(KorvDotsBounceConfig config, QWidget* parent = nullptr);
    // The upward offset of dot i (0..2) at animation value t (0..1).
    static double offset(double t, int i, double bounceHeight);
    void setValue(double t);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    KorvDotsBounceConfig _config;
    double _t = 0;
    QVariantAnimation* _animation;
};

struct KorvInputDecoration {
    QString hintText;
    QString errorText;
};
// Hint colour #BABABA, padding 14 × 16, surface fill, 12-px outline in the
// theme's divider colour; an error text turns the outline to the error colour.
void applyKorvInformationInputDecoration(QLineEdit* field, const KorvInputDecoration& decoration = {});

namespace lib_korv_ui {

// An SVG image of the app's resources drawn at its size in one colour.
class KorvSvgImage : public QWidget {
    Q_OBJECT
public:
    KorvSvgImage(QString resource, QColor color, QSizeF size, QString semanticsLabel, QWidget* parent = nullptr);
    const QString& resource() const { return _resource; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString _resource;
    QColor _color;
    QSizeF _size;
};

// The app's icons.
namespace KorvIcons {
inline const QString kMakeChatroom = QStringLiteral(":/assets/icons/korv_make_chatroom.svg");
inline const QString kBoxMessage = QStringLiteral(":/assets/icons/korv_box_message.svg");
// The create-chat icon, 24 × 24, accessibility label "korv_make_chatroom".
KorvSvgImage* make_chatroom(const QColor& color, QWidget* parent = nullptr);
// The box-message icon at the size, accessibility label "korv_box_message".
KorvSvgImage* box_message(const QColor& color, QSizeF size = QSizeF(24, 24), QWidget* parent = nullptr);
inline KorvSvgImage* box_message(const QColor& color, QWidget* parent) { return box_message(color, QSizeF(24, 24), parent); }
}  // namespace KorvIcons

// The app's shapes.
namespace KorvShapes {
// The tail of a chat bubble, drawn for the left side: its tip points left
// along the top edge and its right part lies under the bubble.
inline const QString kChatbubbleEndEffector = QStringLiteral(":/assets/etc/chatbubble_end_effector.svg");
// 24 × 24, accessibility label "chatbubble_end_effector".
KorvSvgImage* chatbubble_end_effector(const QColor& color, QWidget* parent = nullptr);
}  // namespace KorvShapes

}  // namespace lib_korv_ui
