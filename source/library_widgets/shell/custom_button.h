#pragma once
// The app's standard rounded text button and the translucent document frame
// that holds floating status and action buttons over a document page.
#include <array>
#include <optional>

#include <QAbstractButton>
#include <QColor>
#include <QMargins>
#include <QPen>
#include <QString>

namespace lib_korv_ui {
struct KorvTheme;
}

enum class CustomButtonDocumentFrame { action, actions, status, statusWithActions };

// "CustomButtonDocumentFrame." followed by the member name.
QString customButtonDocumentFrameName(CustomButtonDocumentFrame frame);
bool isStatusFrame(CustomButtonDocumentFrame frame);

struct CustomButtonConfig {
    QString label;
    double backgroundOpacity = 1.0;
    std::optional<QPen> border;
    std::optional<double> borderRadius;
    std::optional<QColor> buttonColor;
    bool documentEmphasized = false;
    std::optional<CustomButtonDocumentFrame> documentFrame;
    std::optional<double> height;
    QString icon;  // an icon-font glyph; empty: none
    std::optional<QMargins> padding;
    std::optional<QColor> textColor;
    std::optional<double> textSize;
};

struct CustomButtonColors {
    QColor background;
    QColor text;
};
CustomButtonColors customButtonColors(const CustomButtonConfig& config, const lib_korv_ui::KorvTheme& theme);

// A tap emits clicked(); a button nobody connects to does nothing.
class CustomButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit CustomButton(CustomButtonConfig config, QWidget* parent = nullptr);
    const CustomButtonConfig& config() const { return _config; }
    QSize sizeHint() const override;
    QMargins padding() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CustomButtonConfig _config;
};

// Clip corners: top left, top right, bottom left, bottom right.
using FrameCorners = std::array<double, 4>;
FrameCorners documentFrameClip(CustomButtonDocumentFrame frame);
// Corners of the inner background (all square for the action frames).
FrameCorners documentFrameInner(CustomButtonDocumentFrame frame);

// The child with 8 px around it on a half-transparent near-white ground
// with a light grey hairline, over a blur of what lies behind it, clipped
// to the frame's corners.
class DocumentButtonFrame : public QWidget {
    Q_OBJECT
public:
    static constexpr double kBlurSigma = 10;

    DocumentButtonFrame(CustomButtonDocumentFrame frame, QWidget* child, QWidget* parent = nullptr);
    CustomButtonDocumentFrame frame() const { return _frame; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    CustomButtonDocumentFrame _frame;
};

// A button, put in its document frame when the config names one.
QWidget* buildCustomButton(const CustomButtonConfig& config, QWidget* parent = nullptr);
// The buttons in one row, 10 px apart, in an actions frame.
DocumentButtonFrame* buildCustomButtonGroup(const QList<QWidget*>& buttons, QWidget* parent = nullptr);
