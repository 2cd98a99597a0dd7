#include "library_widgets/foundation/korv_icons.h"

#include <algorithm>
#include <cstring>

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "library_widgets/foundation/korv_icons_table.h"
#include "library_widgets/foundation/korv_theme.h"
#include "models/group_image/group_image_template.h"

namespace lib_korv_ui {

namespace {

// The creator mark is the one stored icon outside the group image catalogue.
constexpr const char* kCreatorIconName = "workspace_premium";

const QList<GroupImageIconTemplate>& storedIcons() {
    static const QList<GroupImageIconTemplate> icons = GroupImageIconCatalog::all();
    return icons;
}

}  // namespace

std::uint32_t materialCodePoint(QStringView name) {
    const QByteArray key = name.toLatin1();
    using korv_icons_detail::kMaterialIconCount;
    using korv_icons_detail::kMaterialIcons;
    const auto* begin = kMaterialIcons;
    const auto* end = kMaterialIcons + kMaterialIconCount;
    const auto* it = std::lower_bound(begin, end, key, [](const korv_icons_detail::MaterialIconEntry& e,
                                                          const QByteArray& k) {
        return std::strcmp(e.name, k.constData()) < 0;
    });
    if (it == end || key != it->name) return 0;
    return it->codePoint;
}

QString iconNameForStoredCodePoint(std::uint32_t stored) {
    if (stored == kCreatorIconStoredCodePoint) return QString::fromLatin1(kCreatorIconName);
    for (const GroupImageIconTemplate& entry : storedIcons()) {
        if (entry.icon == stored) return entry.iconName;
    }
    return {};
}

std::uint32_t storedCodePointForIcon(QStringView name) {
    if (name == QLatin1String(kCreatorIconName)) return kCreatorIconStoredCodePoint;
    for (const GroupImageIconTemplate& entry : storedIcons()) {
        if (name == entry.iconName) return entry.icon;
    }
    return 0;
}

QFont materialIconFont(double pixelSize) {
    QFont font(korvIconFamily());
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setStyleStrategy(QFont::NoFontMerging);
    return font;
}

bool paintMaterialIcon(QPainter& painter, const QRectF& rect, QStringView name, const QColor& color, double size) {
    const std::uint32_t cp = materialCodePoint(name);
    if (cp == 0) return false;
    const char32_t ch = cp;
    painter.save();
    painter.setFont(materialIconFont(size));
    painter.setPen(color);
    painter.drawText(rect, Qt::AlignCenter, QString::fromUcs4(&ch, 1));
    painter.restore();
    return true;
}

bool paintStoredIcon(QPainter& painter, const QRectF& rect, std::uint32_t stored, const QColor& color, double size) {
    const QString name = iconNameForStoredCodePoint(stored);
    if (name.isEmpty()) return false;
    return paintMaterialIcon(painter, rect, name, color, size);
}

}  // namespace lib_korv_ui

namespace lib_korv_ui {

void paintTintedSvg(QPainter& painter, const QRectF& rect, const QString& resource, const QColor& color) {
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const QSize px(std::max(1, qRound(rect.width() * dpr)), std::max(1, qRound(rect.height() * dpr)));
    const QString key = resource + QLatin1Char('|') + QString::number(px.width()) + QLatin1Char('x') +
                        QString::number(px.height()) + QLatin1Char('|') + QString::number(color.rgba(), 16);
    static QHash<QString, QImage> cache;
    auto it = cache.find(key);
    if (it == cache.end()) {
        QImage image(px, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(resource);
        if (renderer.isValid()) {
            QPainter p(&image);
            renderer.render(&p);
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(image.rect(), color);
        }
        image.setDevicePixelRatio(dpr);
        if (cache.size() > 512) cache.clear();
        it = cache.insert(key, image);
    }
    painter.drawImage(rect, *it);
}

}  // namespace lib_korv_ui
