#include "library_widgets/group_image/group_image_template.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <qcoro/qcorosignal.h>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"

namespace group_image_detail {

QFont emojiFont(double size) {
    QFont f(QStringLiteral("Noto Color Emoji"));
    f.setPixelSize(std::max(1, qRound(size)));
    return f;
}

void paintGlyph(QPainter& p, const QRectF& rect, uint stored, double size) {
    lib_korv_ui::paintStoredIcon(p, rect, stored, Qt::white, size);
}

void paintEmoji(QPainter& p, const QRectF& rect, const QString& emoji, double size) {
    p.setFont(emojiFont(size));
    p.setPen(Qt::black);
    p.drawText(rect, Qt::AlignCenter, emoji);
}

void paintDecorative(QPainter& p, const QRectF& r, const GroupImageIconTemplate& t, const QString& title) {
    const auto m = GroupImageDecorativeMetrics::forHeight(r.height());
    p.save();
    p.setClipRect(r, Qt::IntersectClip);
    p.fillRect(r, QColor::fromRgba(t.color));
    const double ew = 0.85 * r.width() / r.height() * 1.9 * r.height();
    const double eh = 1.9 * r.height();
    const QPointF centre(r.left() + 0.9 * r.width(), r.bottom());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 51));
    p.setRenderHint(QPainter::Antialiasing);
    p.drawEllipse(centre, ew / 2, eh / 2);
    QFont f = lib_korv_ui::korvFont(m.titleSize, QFont::Black);
    f.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    const QRectF titleRect(r.left() + 8, r.top() + 8, r.width() - 8 - (2 * m.badgePadding + m.glyphSize + 16), r.height() - 16);
    p.setPen(Qt::white);
    p.setFont(f);
    double y = titleRect.top();
    for (const QString& part : lib_korv_ui::wrapElidedText(title, f, titleRect.width(), 2).lines) {
        p.drawText(QRectF(titleRect.left(), y, titleRect.width(), m.titleSize * 1.15), Qt::AlignLeft | Qt::AlignVCenter, part);
        y += m.titleSize * 1.15;
    }
    const double side = m.glyphSize + 2 * m.badgePadding;
    const QRectF badge(r.right() - 8 - side, r.bottom() - 8 - side, side, side);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 255, 255, 51));
    p.drawRoundedRect(badge, m.badgePadding + 4, m.badgePadding + 4);
    paintGlyph(p, badge, t.icon, m.glyphSize);
    p.restore();
}

// One tile of a picker: the catalogue tile at 56, its label, and a 2-wide
// frame in the primary colour when it is the current choice.
class PickerTile : public QWidget {
public:
    PickerTile(std::optional<GroupImageIconTemplate> icon, std::optional<GroupImageTemplate> emoji, bool framed, QWidget* parent)
        : QWidget(parent), _icon(std::move(icon)), _emoji(std::move(emoji)), _framed(framed) {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        setFixedSize(72, 90);
        setAccessibleName(label());
    }
    std::function<void()> onTap;
    bool framed() const { return _framed; }
    QString label() const { return _icon ? _icon->label : _emoji->label.value_or(QString()); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(4, 2, 64, 64);
        const QRectF tile(8, 6, 56, 56);
        if (_icon) paintGroupImageIconTile(p, tile, *_icon);
        if (_emoji) paintGroupImageTile(p, tile, *_emoji);
        if (_framed) {
            p.setPen(QPen(lib_korv_ui::KorvTheme::current().primary, 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(box, 12, 12);
        }
        if (hasFocus()) lib_korv_ui::paintKorvFocusFrame(p, box.adjusted(-2, -2, 2, 2), 12);
        p.setFont(lib_korv_ui::korvFont(11));
        p.setPen(QColor(0xFF8A8A8A));
        p.drawText(QRectF(0, 68, width(), 20), Qt::AlignCenter, label());
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap) onTap();
    }
    void keyPressEvent(QKeyEvent* e) override {
        if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) && onTap) return onTap();
        QWidget::keyPressEvent(e);
    }

private:
    std::optional<GroupImageIconTemplate> _icon;
    std::optional<GroupImageTemplate> _emoji;
    bool _framed;
};

template <class T>
QCoro::Task<std::optional<T>> showPicker(QWidget* context, bool icons, std::optional<GroupImageIconTemplate> icon,
                                         std::optional<GroupImageTemplate> emoji) {
    const QWidget* window = context ? context->window() : nullptr;
    const int height = std::max(320, window ? int(window->height() * 0.7) : 560);
    auto result = std::make_shared<std::optional<T>>();
    // Named, not a temporary of the await: g++ 12 destroys those twice.
    lib_korv_ui::KorvSheetBuilder builder = [icons, icon, emoji, height, result](std::function<void(QVariant)> close) -> QWidget* {
        auto* body = new GroupImagePickerBody(icons, icon, emoji);
        body->setMinimumHeight(height);
        if constexpr (std::is_same_v<T, GroupImageIconTemplate>) {
            QObject::connect(body, &GroupImagePickerBody::iconChosen, body, [close, result](const GroupImageIconTemplate& e) {
                *result = e;
                close(QVariant(true));
            });
        } else {
            QObject::connect(body, &GroupImagePickerBody::emojiChosen, body, [close, result](const GroupImageTemplate& e) {
                *result = e;
                close(QVariant(true));
            });
        }
        QObject::connect(body, &GroupImagePickerBody::closeRequested, body, [close] { close(QVariant()); });
        return body;
    };
    auto shown = lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder));
    co_await std::move(shown);
    co_return *result;
}

}  // namespace group_image_detail

using namespace group_image_detail;

void GroupImageDrawing::paint(QPainter& p, const QRectF& rect) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (icon) {
        if (decorative && !title.isEmpty()) {
            paintDecorative(p, rect, *icon, title);
        } else {
            p.fillRect(rect, QColor::fromRgba(icon->color));
            paintGlyph(p, rect, icon->icon, std::min(rect.width(), rect.height()) * iconScale);
        }
    } else if (emoji) {
        p.fillRect(rect, QColor::fromRgba(emoji->color));
        paintEmoji(p, rect, emoji->emoji, std::min(rect.width(), rect.height()) * iconScale);
    }
    p.restore();
}

std::optional<GroupImageDrawing> GroupImageRenderer::tryBuildRect(const QString& value, double height, double width,
                                                                  bool decorative, double iconScale,
                                                                  const std::optional<QString>& title) {
    Q_UNUSED(height);
    Q_UNUSED(width);
    GroupImageDrawing d;
    d.iconScale = iconScale;
    if (GroupImageIconTemplate::isIconTemplateValue(value)) {
        if (auto t = GroupImageIconTemplate::tryParse(value)) {
            d.icon = t;
            d.decorative = decorative && title && !title->isEmpty();
            d.title = title.value_or(QString());
            return d;
        }
    }
    if (GroupImageTemplate::isTemplateValue(value)) {
        if (auto t = GroupImageTemplate::tryParse(value)) {
            d.emoji = t;
            return d;
        }
    }
    return std::nullopt;
}

namespace group_image_tile_detail {

// The tile's rounded background in its colour; the painter is left antialiased.
GroupImageTileMetrics fillTile(QPainter& p, const QRectF& rect, QRgb color) {
    const auto m = GroupImageTileMetrics::forSide(rect.width());
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgba(color));
    p.drawRoundedRect(rect, m.cornerRadius, m.cornerRadius);
    return m;
}

}  // namespace group_image_tile_detail

void paintGroupImageTile(QPainter& p, const QRectF& rect, const GroupImageTemplate& entry) {
    p.save();
    const auto m = group_image_tile_detail::fillTile(p, rect, entry.color);
    paintEmoji(p, rect, entry.emoji, m.emojiFontSize);
    p.restore();
}

void paintGroupImageIconTile(QPainter& p, const QRectF& rect, const GroupImageIconTemplate& entry) {
    p.save();
    const auto m = group_image_tile_detail::fillTile(p, rect, entry.color);
    paintGlyph(p, rect, entry.icon, m.glyphSize);
    p.restore();
}

GroupImageTemplateWidget::GroupImageTemplateWidget(GroupImageTemplate entry, double side, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _side(side) {
    setFixedSize(sizeHint());
}

void GroupImageTemplateWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGroupImageTile(p, QRectF(0, 0, _side, _side), _entry);
}

GroupImageIconTemplateWidget::GroupImageIconTemplateWidget(GroupImageIconTemplate entry, double side, QWidget* parent)
    : QWidget(parent), _entry(std::move(entry)), _side(side) {
    setFixedSize(sizeHint());
}

void GroupImageIconTemplateWidget::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintGroupImageIconTile(p, QRectF(0, 0, _side, _side), _entry);
}

GroupImagePickerBody::GroupImagePickerBody(bool icons, std::optional<GroupImageIconTemplate> selectedIcon,
                                           std::optional<GroupImageTemplate> selectedEmoji, QWidget* parent)
    : QWidget(parent) {
    const lib_korv_ui::KorvTheme& theme = lib_korv_ui::KorvTheme::current();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 8, 16, 8);
    auto* header = new QHBoxLayout();
    auto* title = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("group_image_select_title")), this);
    title->setStyleSheet(QStringLiteral("font-weight: 700; font-size: 16px; color: %1;").arg(theme.onSurface.name()));
    header->addWidget(title, 1);
    auto* close = new QPushButton(QStringLiteral("✕"), this);
    close->setFlat(true);
    close->setStyleSheet(QStringLiteral("color: %1;").arg(theme.onSurface.name()));
    close->setAccessibleName(korv_localization::getLocalizedLabel(QStringLiteral("close")));
    connect(close, &QPushButton::clicked, this, &GroupImagePickerBody::closeRequested);
    header->addWidget(close);
    layout->addLayout(header);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    // The rows reflow to the width: never a sideways scroll.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    // One heading and one row of four tiles per category.
    auto addCategories = [&](const auto& categories, auto isSelected, auto makeTile) {
        for (const auto& [category, entries] : categories) {
            auto* heading = new QLabel(category, content);
            heading->setStyleSheet(QStringLiteral("font-size: 12px; color: %1;").arg(theme.onSurfaceAt(0.6).name(QColor::HexArgb)));
            column->addWidget(heading);
            auto* row = new QHBoxLayout();
            for (const auto& e : entries) {
                PickerTile* tile = makeTile(e, isSelected(e));
                row->addStretch(1);
                row->addWidget(tile);
                _tiles << tile;
            }
            row->addStretch(1);
            column->addLayout(row);
        }
    };
    if (icons) {
        addCategories(
            GroupImageIconCatalog::categories(),
            [&](const GroupImageIconTemplate& e) { return selectedIcon && selectedIcon->sameChoice(e); },
            [&](const GroupImageIconTemplate& e, bool framed) {
                auto* tile = new PickerTile(e, std::nullopt, framed, content);
                tile->onTap = [this, e] { Q_EMIT iconChosen(e); };
                return tile;
            });
    } else {
        addCategories(
            GroupImageTemplateCatalog::categories(),
            [&](const GroupImageTemplate& e) { return selectedEmoji && selectedEmoji->sameChoice(e); },
            [&](const GroupImageTemplate& e, bool framed) {
                auto* tile = new PickerTile(std::nullopt, e, framed, content);
                tile->onTap = [this, e] { Q_EMIT emojiChosen(e); };
                return tile;
            });
    }
    column->addStretch(1);
    scroll->setWidget(content);
    lib_korv_ui::showSurfaceThrough(scroll);
    layout->addWidget(scroll, 1);
}

QList<int> GroupImagePickerBody::framedTiles() const {
    QList<int> out;
    for (int i = 0; i < _tiles.size(); ++i) {
        if (static_cast<PickerTile*>(_tiles[i])->framed()) out << i;
    }
    return out;
}

QCoro::Task<std::optional<GroupImageIconTemplate>> GroupImageIconTemplatePicker::show(
    QWidget* context, std::optional<GroupImageIconTemplate> current) {
    co_return co_await showPicker<GroupImageIconTemplate>(context, true, current, std::nullopt);
}

QCoro::Task<std::optional<GroupImageTemplate>> GroupImageTemplatePicker::show(QWidget* context,
                                                                              std::optional<GroupImageTemplate> current) {
    co_return co_await showPicker<GroupImageTemplate>(context, false, std::nullopt, current);
}
