#include "library_widgets/pickers/korv_palette_picker.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSlider>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_colors.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"

namespace korv_palette_detail {

using korv_localization::getLocalizedLabel;

QColor markColor(QRgb color) {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    if (lib_korv_ui::KorvColors::relativeLuminance(QColor::fromRgba(color)) > 0.4) return Qt::black;
    return t.isDark ? t.onSurface : t.surface;
}

class Swatch : public QWidget {
public:
    Swatch(QRgb color, std::function<QRgb()> current, QWidget* parent)
        : QWidget(parent), _color(color), _current(std::move(current)) {
        setFocusPolicy(Qt::StrongFocus);
        setMinimumSize(28, 28);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setAccessibleName(QLatin1Char('#') + korv_palette::hexValue(color));
    }
    std::function<void()> onTap;
    std::function<void()> onDoubleTap;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return w; }

protected:
    void paintEvent(QPaintEvent*) override {
        const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double side = std::min(width(), height());
        const QRectF r(1, 1, side - 2, side - 2);
        const bool selected = _current() == _color;
        p.setPen(selected ? QPen(t.onSurface, 2) : QPen(t.onSurfaceVariant.isValid() ? t.onSurfaceVariant : t.onBackground, 1));
        p.setBrush(QColor::fromRgba(_color));
        p.drawRoundedRect(r, 6, 6);
        if (selected) lib_korv_ui::paintMaterialIcon(p, r, u"check", markColor(_color), 18);
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, r, 6);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onTap) onTap();
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && onDoubleTap) onDoubleTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Space || e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && onTap) return onTap();
        QWidget::keyPressEvent(e);
    }

private:
    QRgb _color;
    std::function<QRgb()> _current;
};

class SvArea : public QWidget {
public:
    SvArea(const korv_palette::PaletteState& state, QWidget* parent) : QWidget(parent), _state(state) {
        setFocusPolicy(Qt::StrongFocus);
        setFixedHeight(140);
        setAccessibleName(getLocalizedLabel(QStringLiteral("box_properties_color_area")));
    }
    std::function<void(QPointF, QSizeF)> onPoint;
    std::function<void()> onDoubleTap;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 10, 10);
        p.setClipPath(clip);
        QLinearGradient h(0, 0, width(), 0);
        h.setColorAt(0, Qt::white);
        h.setColorAt(1, QColor::fromRgb(korv_palette::hsvToRgb(_state.hue(), 1, 1)));
        p.fillRect(rect(), h);
        QLinearGradient v(0, 0, 0, height());
        v.setColorAt(0, Qt::transparent);
        v.setColorAt(1, Qt::black);
        p.fillRect(rect(), v);
        p.setClipping(false);
        const QPointF m = _state.markerPosition(QSizeF(size()));
        p.setPen(QPen(markColor(_state.current()), 2));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QRectF(m, QSizeF(16, 16)).adjusted(1, 1, -1, -1));
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, QRectF(rect()), 10);
    }
    void mousePressEvent(QMouseEvent* e) override { point(e->position()); }
    void mouseMoveEvent(QMouseEvent* e) override {
        if (e->buttons() & Qt::LeftButton) point(e->position());
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        point(e->position());
        if (onDoubleTap) onDoubleTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        const QSizeF s(size());
        QPointF at(_state.saturation() * s.width(), (1 - _state.value()) * s.height());
        const double step = e->modifiers() & Qt::ShiftModifier ? 20 : 4;
        switch (e->key()) {
        case Qt::Key_Left: at.rx() -= step; break;
        case Qt::Key_Right: at.rx() += step; break;
        case Qt::Key_Up: at.ry() -= step; break;
        case Qt::Key_Down: at.ry() += step; break;
        default: return QWidget::keyPressEvent(e);
        }
        point(at);
    }

private:
    void point(QPointF at) {
        if (onPoint) onPoint(at, QSizeF(size()));
        update();
    }
    const korv_palette::PaletteState& _state;
};

// The chosen colour, painted: a drag repaints it without a style sheet.
class ColorPreview : public QWidget {
public:
    explicit ColorPreview(const korv_palette::PaletteState& state, QWidget* parent) : QWidget(parent), _state(state) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(lib_korv_ui::KorvTheme::current().onSurfaceAt(0.3), 1));
        p.setBrush(QColor::fromRgba(_state.current()));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    const korv_palette::PaletteState& _state;
};

void styleButton(QPushButton* b, bool filled, double opacity = 1) {
    const lib_korv_ui::KorvTheme& t = lib_korv_ui::KorvTheme::current();
    QColor bg = filled ? (t.isDark ? t.onSurface : QColor(0xFF000F1F)) : QColor(Qt::transparent);
    QColor fg = filled ? (t.isDark ? t.surface : QColor(Qt::white)) : (t.onSurfaceVariant.isValid() ? t.onSurfaceVariant : t.onSurface);
    bg.setAlphaF(bg.alphaF() * opacity);
    fg.setAlphaF(fg.alphaF() * opacity);
    b->setMinimumHeight(32);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: none; border-radius: 16px;"
                                    " padding: 0 20px; font-weight: 700; font-size: 14px; }"
                                    "QPushButton:focus { border: 2px solid %3; }")
                         .arg(bg.name(QColor::HexArgb), fg.name(QColor::HexArgb), t.primary.name()));
}

}  // namespace korv_palette_detail

using namespace korv_palette_detail;

KorvPalettePicker::KorvPalettePicker(QRgb initial, bool inMenu, QWidget* parent)
    : QWidget(parent), _state(initial), _inMenu(inMenu) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 12, 20, 16);
    layout->setSpacing(0);

    auto* header = new QHBoxLayout();
    auto* title = new QLabel(getLocalizedLabel(QStringLiteral("box_properties_color")), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(theme.onSurface.name()));
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setFlat(true);
    close->setToolTip(getLocalizedLabel(QStringLiteral("close")));
    close->setAccessibleName(getLocalizedLabel(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, this, [this] { Q_EMIT finished(std::nullopt); });
    header->addWidget(close);
    layout->addLayout(header);

    auto* grid = new QGridLayout();
    grid->setSpacing(6);
    const QList<QRgb> presets = korv_palette::presetColors(_state.alpha());
    for (int i = 0; i < presets.size(); ++i) {
        auto* s = new Swatch(presets[i], [this] { return _state.current(); }, this);
        s->setObjectName(QStringLiteral("palette-swatch-%1").arg(i));
        const QRgb c = presets[i];
        s->onTap = [this, c] { choose(c); };
        if (_inMenu) s->onDoubleTap = [this, c] { Q_EMIT finished(c); };
        grid->addWidget(s, i / 8, i % 8);
        _swatches << s;
    }
    auto* gridBox = new QWidget(this);
    gridBox->setObjectName(QStringLiteral("palette-grid"));
    gridBox->setLayout(grid);

    auto* area = new SvArea(_state, this);
    area->setObjectName(QStringLiteral("palette-saturation-value"));
    area->onPoint = [this](QPointF at, QSizeF size) { choosePoint(at, size); };
    if (_inMenu) area->onDoubleTap = [this] { Q_EMIT finished(_state.current()); };
    _area = area;

    auto* hueRow = new QHBoxLayout();
    auto* hueLabel = new QLabel(getLocalizedLabel(QStringLiteral("box_properties_color_hue")), this);
    hueRow->addWidget(hueLabel);
    _hue = new QSlider(Qt::Horizontal, this);
    _hue->setObjectName(QStringLiteral("palette-hue"));
    _hue->setRange(0, 360);
    _hue->setAccessibleName(hueLabel->text());
    connect(_hue, &QSlider::valueChanged, this, [this](int v) {
        if (qRound(_state.hue()) == v) return;
        _state.setHue(v);
        sync();
    });
    hueRow->addWidget(_hue, 1);

    auto* colorRow = new QHBoxLayout();
    colorRow->setSpacing(8);
    _preview = new ColorPreview(_state, this);
    _preview->setFixedSize(44, 44);
    colorRow->addWidget(_preview);
    _hex = new QLineEdit(this);
    _hex->setObjectName(QStringLiteral("palette-hex"));
    _hex->setMaxLength(6);
    _hex->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9a-fA-F]{0,6}")), _hex));
    _hex->setAccessibleName(QStringLiteral("HEX"));
    _hex->setPlaceholderText(QStringLiteral("HEX"));
    _hex->setInputMethodHints(Qt::ImhUppercaseOnly);
    _hex->setMinimumHeight(44);
    auto* hash = new QLabel(QStringLiteral("#"), this);
    colorRow->addWidget(hash);
    colorRow->addWidget(_hex, 1);
    connect(_hex, &QLineEdit::textEdited, this, [this](const QString& text) {
        _state.editHex(text);
        sync();
    });
    _random = new QPushButton(this);
    _random->setObjectName(QStringLiteral("palette-random"));
    _random->setToolTip(getLocalizedLabel(QStringLiteral("box_properties_color_random")));
    _random->setAccessibleName(_random->toolTip());
    _random->setText(QStringLiteral("🎲"));
    _random->setFixedSize(44, 44);
    connect(_random, &QPushButton::clicked, this, [this] { choose(lib_korv_ui::KorvColors::getRandomColor().rgba()); });
    colorRow->addWidget(_random);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    _cancel = new QPushButton(getLocalizedLabel(QStringLiteral("cancel")), this);
    styleButton(_cancel, false);
    connect(_cancel, &QPushButton::clicked, this, [this] { Q_EMIT finished(std::nullopt); });
    _confirm = new QPushButton(getLocalizedLabel(QStringLiteral("confirm")), this);
    _confirm->setObjectName(QStringLiteral("palette-apply"));
    connect(_confirm, &QPushButton::clicked, this, &KorvPalettePicker::confirm);
    buttons->addWidget(_cancel);
    buttons->addWidget(_confirm);

    if (!_inMenu) {
        layout->addSpacing(8);
        layout->addWidget(gridBox);
        layout->addSpacing(16);
        layout->addWidget(_area);
        layout->addSpacing(8);
        layout->addLayout(hueRow);
        layout->addLayout(colorRow);
    } else {
        auto* hint = new QLabel(getLocalizedLabel(QStringLiteral("box_palette_double_click_hint")), this);
        hint->setWordWrap(true);
        hint->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(theme.onSurfaceAt(0.6).name(QColor::HexArgb)));
        layout->addWidget(hint);
        layout->addSpacing(16);
        layout->addWidget(_area);
        layout->addSpacing(8);
        layout->addLayout(hueRow);
        layout->addLayout(colorRow);
        layout->addSpacing(16);
        layout->addWidget(new QLabel(getLocalizedLabel(QStringLiteral("box_palette_presets")), this));
        layout->addSpacing(8);
        layout->addWidget(gridBox);
    }
    layout->addSpacing(16);
    layout->addLayout(buttons);
    sync();
}

void KorvPalettePicker::sync() {
    if (_hex->text() != _state.hexText() && _state.isValid()) _hex->setText(_state.hexText());
    const QSignalBlocker block(_hue);
    _hue->setValue(qRound(_state.hue()));
    _preview->update();
    // A style sheet re-polishes the button: only when its state changes.
    if (_confirmStyledValid != _state.isValid()) {
        _confirmStyledValid = _state.isValid();
        styleButton(_confirm, true, _state.isValid() ? 1.0 : 0.45);
    }
    _confirm->setEnabled(_state.isValid());
    for (QWidget* s : _swatches) s->update();
    _area->update();
}

void KorvPalettePicker::choose(QRgb color) {
    _state.choose(color);
    sync();
}

void KorvPalettePicker::choosePoint(QPointF position, QSizeF size) {
    _state.choosePoint(position, size);
    sync();
}

void KorvPalettePicker::confirm() {
    if (_state.isValid()) Q_EMIT finished(_state.current());
}

QCoro::Task<std::optional<QColor>> showKorvPalettePicker(QWidget* context, std::optional<QPoint> anchor, QColor initial,
                                                         bool desktop) {
    if (!desktop) {
        lib_korv_ui::KorvSheetOptions options;
        options.maxWidth = 480;
        // Named, not a temporary of the await: g++ 12 destroys those twice.
        lib_korv_ui::KorvSheetBuilder builder = [rgba = initial.rgba()](std::function<void(QVariant)> close) -> QWidget* {
            auto* picker = new KorvPalettePicker(rgba, false);
            QObject::connect(picker, &KorvPalettePicker::finished, picker, [close](std::optional<QRgb> c) {
                close(c ? QVariant(QColor::fromRgba(*c)) : QVariant());
            });
            return picker;
        };
        auto shown = lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder), options);
        const std::optional<QVariant> chosen = co_await std::move(shown);
        if (!chosen || !chosen->isValid()) co_return std::nullopt;
        co_return chosen->value<QColor>();
    }
    auto* dialog = new QDialog(context, Qt::Popup);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* picker = new KorvPalettePicker(initial.rgba(), true, dialog);
    layout->addWidget(picker);
    auto result = std::make_shared<std::optional<QColor>>();
    QObject::connect(picker, &KorvPalettePicker::finished, dialog, [dialog, result](std::optional<QRgb> c) {
        if (c) *result = QColor::fromRgba(*c);
        dialog->accept();
    });
    dialog->setFixedWidth(360);
    QWidget* window = context ? context->window() : nullptr;
    QPoint reference = anchor.value_or(context ? context->mapTo(window, context->rect().center()) : QPoint());
    if (window) reference = window->mapToGlobal(reference);
    dialog->move(reference + QPoint(8, 8));
    dialog->open();
    co_await qCoro(dialog, &QDialog::finished);
    co_return *result;
}
