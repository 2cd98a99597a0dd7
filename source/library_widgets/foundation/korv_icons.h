#pragma once
// Material icons drawn from the icon font Debian ships. Icons are named as in
// the font ("push_pin"); values stored by other clients (group image values,
// the creator mark) carry the toolkit's own code points, which differ from the
// font's, so they go through the stored-code-point table first.
#include <cstdint>

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

class QPainter;

namespace lib_korv_ui {

// The font's code point of the named icon; 0 when the font has no such icon.
std::uint32_t materialCodePoint(QStringView name);
// The icon name a stored code point stands for; empty when the table has none.
QString iconNameForStoredCodePoint(std::uint32_t stored);
// The stored code point of a named icon; 0 when the table has none.
std::uint32_t storedCodePointForIcon(QStringView name);

// The icon font at a pixel size.
QFont materialIconFont(double pixelSize);
// Draws the named icon centred in rect at the pixel size in colour. Returns
// false (drawing nothing) when the font has no such icon.
bool paintMaterialIcon(QPainter& painter, const QRectF& rect, QStringView name, const QColor& color, double size);
// The same for a stored code point.
bool paintStoredIcon(QPainter& painter, const QRectF& rect, std::uint32_t stored, const QColor& color, double size);

// Stored code point of the project-room creator mark.
inline constexpr std::uint32_t kCreatorIconStoredCodePoint = 60334;

// Draws an SVG asset (":/assets/icons/me.svg") into rect, tinted in colour
// (the asset's shape, filled with the colour). Rendered images are cached per
// asset, size and colour, so list rows can call it on every paint.
void paintTintedSvg(QPainter& painter, const QRectF& rect, const QString& resource, const QColor& color);

}  // namespace lib_korv_ui
