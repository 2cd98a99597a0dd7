#include "library_widgets/foundation/korv_icons.h"

#include <algorithm>
#include <cstring>

#include <QHash>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include "library_widgets/foundation/korv_icons_table.h"
#include "library_widgets/foundation/korv_theme.h"

namespace lib_korv_ui {

namespace {

struct StoredIcon {
    std::uint32_t stored;
    const char* name;
};

// Stored code points the application writes or reads, with the icon each
// stands for in the font. Keep in sync with the built-in icon catalogue.
constexpr StoredIcon kStoredIcons[] = {
    {0xe559, "school"},          {0xe3dd, "menu_book"},          {0xf04f6, "edit_note"},
    {0xe2eb, "group"},           {0xe040, "account_balance"},    {0xe0bf, "auto_stories"},
    {0xe55a, "science"},         {0xf055d, "rocket_launch"},     {0xe11b, "business"},
    {0xe6f2, "work"},            {0xe19a, "corporate_fare"},     {0xe2ee, "groups"},
    {0xf06be, "handshake"},      {0xe25b, "favorite"},           {0xe6c6, "volunteer_activism"},
    {0xe22b, "emoji_emotions"},  {0xe257, "family_restroom"},    {0xe318, "home"},
    {0xe120, "cake"},            {0xe2c3, "forum"},              {0xe5f2, "sports_soccer"},
    {0xe46b, "palette"},         {0xe415, "music_note"},         {0xe4a1, "pets"},
    {kCreatorIconStoredCodePoint, "workspace_premium"},
};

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
    for (const auto& entry : kStoredIcons) {
        if (entry.stored == stored) return QString::fromLatin1(entry.name);
    }
    return {};
}

std::uint32_t storedCodePointForIcon(QStringView name) {
    for (const auto& entry : kStoredIcons) {
        if (name == QLatin1String(entry.name)) return entry.stored;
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
