#include "services/media_viewer/photo_crop_geometry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace {

double cropClamp(double v, double lo, double hi) { return std::min(std::max(v, lo), hi); }

void checkCropRatio(double r) {
    if (!std::isfinite(r) || r <= 0) throw std::invalid_argument("Invalid photo aspect ratio");
}

PhotoRect cropRectOf(double left, double top, double width, double height) {
    return {left, top, left + width, top + height};
}

PhotoRect resizeCropWithRatio(const PhotoRect& crop, PhotoCropCorner corner, PhotoVector d, double x) {
    const bool movesLeft = corner == PhotoCropCorner::topLeft || corner == PhotoCropCorner::bottomLeft;
    const bool movesTop = corner == PhotoCropCorner::topLeft || corner == PhotoCropCorner::topRight;
    const double ax = movesLeft ? crop.right : crop.left;
    const double ay = movesTop ? crop.bottom : crop.top;
    const double gx = movesLeft ? -d.dx : d.dx;
    const double gy = movesTop ? -d.dy : d.dy;
    const double maxH = std::min(movesTop ? ay : 1 - ay, (movesLeft ? ax : 1 - ax) / x);
    const double minH = std::min({std::max(photo_crop::kMinSide, photo_crop::kMinSide / x), crop.height(), maxH});
    const double h = cropClamp((gy + crop.height() + (crop.width() + gx) * x) / (x * x + 1), minH, maxH);
    const double w = x * h;
    const double left = movesLeft ? ax - w : ax;
    const double top = movesTop ? ay - h : ay;
    return cropRectOf(left, top, w, h);
}

}  // namespace

namespace photo_crop {

std::optional<std::pair<int, int>> presetRatio(CropPreset preset) {
    switch (preset) {
    case CropPreset::square: return std::pair{1, 1};
    case CropPreset::landscape: return std::pair{4, 3};
    case CropPreset::portrait: return std::pair{3, 4};
    case CropPreset::wide: return std::pair{16, 9};
    case CropPreset::tall: return std::pair{9, 16};
    case CropPreset::free:
    case CropPreset::original: break;
    }
    return std::nullopt;
}

QString presetName(CropPreset preset) {
    static const char* const names[] = {"free", "original", "square", "landscape", "portrait", "wide", "tall"};
    return QString::fromLatin1(names[static_cast<int>(preset)]);
}

QString edgeText(PhotoCropEdge edge) {
    static const char* const names[] = {"left", "right", "top", "bottom"};
    return QStringLiteral("PhotoCropEdge.") + QString::fromLatin1(names[static_cast<int>(edge)]);
}

QString cornerText(PhotoCropCorner corner) {
    static const char* const names[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
    return QStringLiteral("PhotoCropCorner.") + QString::fromLatin1(names[static_cast<int>(corner)]);
}

}  // namespace photo_crop

PhotoRect fitPhotoInside(PhotoSize a, PhotoSize c) {
    if (a.width <= 0 || a.height <= 0 || c.width <= 0 || c.height <= 0) return {};
    const double s = std::min(a.width / c.width, a.height / c.height);
    const double w = c.width * s;
    const double h = c.height * s;
    return cropRectOf((a.width - w) / 2, (a.height - h) / 2, w, h);
}

PhotoRect fitPhotoCropAspect(PhotoSize s, double r) {
    if (!(s.width > 0) || !(s.height > 0)) throw std::invalid_argument("Invalid photo aspect ratio");
    checkCropRatio(r);
    const double a = r * s.height / s.width;
    const double w = a >= 1 ? 1 : a;
    const double h = a >= 1 ? 1 / a : 1;
    return {0.5 - w / 2, 0.5 - h / 2, 0.5 + w / 2, 0.5 + h / 2};
}

PhotoRect movePhotoCrop(const PhotoRect& crop, PhotoVector d) {
    const double w = crop.width();
    const double h = crop.height();
    const double left = cropClamp(crop.left + d.dx, 0, 1 - w);
    const double top = cropClamp(crop.top + d.dy, 0, 1 - h);
    return cropRectOf(left, top, w, h);
}

PhotoRect resizePhotoCrop(const PhotoRect& crop, PhotoCropCorner corner, PhotoVector d, std::optional<double> ratio) {
    if (ratio) {
        checkCropRatio(*ratio);
        return resizeCropWithRatio(crop, corner, d, *ratio);
    }
    const double minW = std::min(crop.width(), photo_crop::kMinSide);
    const double minH = std::min(crop.height(), photo_crop::kMinSide);
    PhotoRect out = crop;
    const bool left = corner == PhotoCropCorner::topLeft || corner == PhotoCropCorner::bottomLeft;
    const bool top = corner == PhotoCropCorner::topLeft || corner == PhotoCropCorner::topRight;
    if (left) {
        out.left = cropClamp(crop.left + d.dx, 0, crop.right - minW);
    } else {
        out.right = cropClamp(crop.right + d.dx, crop.left + minW, 1);
    }
    if (top) {
        out.top = cropClamp(crop.top + d.dy, 0, crop.bottom - minH);
    } else {
        out.bottom = cropClamp(crop.bottom + d.dy, crop.top + minH, 1);
    }
    return out;
}

PhotoRect resizePhotoCropEdge(const PhotoRect& crop, PhotoCropEdge edge, PhotoVector d, std::optional<double> r) {
    if (r) checkCropRatio(*r);
    const bool horizontal = edge == PhotoCropEdge::left || edge == PhotoCropEdge::right;
    const bool start = edge == PhotoCropEdge::left || edge == PhotoCropEdge::top;
    const double lo = horizontal ? crop.left : crop.top;
    const double hi = horizontal ? crop.right : crop.bottom;
    const double size = hi - lo;
    const double anchor = start ? hi : lo;
    const double room = start ? anchor : 1 - anchor;
    const double along = horizontal ? d.dx : d.dy;
    const double delta = start ? -along : along;
    const double cx = crop.centerX();
    const double cy = crop.centerY();
    double minSize = 0;
    double maxSize = 0;
    if (!r) {
        minSize = std::min(size, photo_crop::kMinSide);
        maxSize = room;
    } else {
        const double c = horizontal ? cy : cx;
        const double cross = 2 * std::min(c, 1 - c);
        maxSize = std::min(room, horizontal ? cross * *r : cross / *r);
        minSize = std::min(std::max(photo_crop::kMinSide, horizontal ? *r * photo_crop::kMinSide : photo_crop::kMinSide / *r),
                           size);
    }
    minSize = std::min(minSize, maxSize);
    const double newSize = cropClamp(size + delta, minSize, maxSize);
    if (horizontal) {
        const double left = start ? anchor - newSize : anchor;
        const double height = r ? newSize / *r : crop.height();
        return cropRectOf(left, cy - height / 2, newSize, height);
    }
    const double top = start ? anchor - newSize : anchor;
    const double width = r ? newSize * *r : crop.width();
    return cropRectOf(cx - width / 2, top, width, newSize);
}

std::optional<PhotoCropDragTarget> photoCropDragTarget(const PhotoRect& f, double x, double y) {
    const auto dist2 = [x, y](double px, double py) { return (px - x) * (px - x) + (py - y) * (py - y); };
    const std::array<std::pair<double, double>, 4> corners = {
        std::pair{f.left, f.top}, std::pair{f.right, f.top}, std::pair{f.left, f.bottom}, std::pair{f.right, f.bottom}};
    int nearest = 0;
    for (int i = 1; i < 4; ++i) {
        if (dist2(corners[i].first, corners[i].second) < dist2(corners[nearest].first, corners[nearest].second)) nearest = i;
    }
    const double cornerDist = std::sqrt(dist2(corners[nearest].first, corners[nearest].second));
    const double midDist = std::sqrt(std::min({dist2(f.left, f.centerY()), dist2(f.right, f.centerY()),
                                               dist2(f.centerX(), f.top), dist2(f.centerX(), f.bottom)}));
    const bool inside = f.contains(x, y);
    if (inside && std::sqrt(dist2(f.centerX(), f.centerY())) < std::min(cornerDist, midDist)) return PhotoCropDragTarget{};
    const double r = photo_crop::kGrabRadius;
    if (std::abs(corners[nearest].first - x) <= r && std::abs(corners[nearest].second - y) <= r && cornerDist <= midDist)
        return PhotoCropDragTarget{static_cast<PhotoCropCorner>(nearest), std::nullopt};
    const double cyp = cropClamp(y, f.top, f.bottom);
    const double cxp = cropClamp(x, f.left, f.right);
    const std::array<std::pair<double, double>, 4> sides = {
        std::pair{f.left, cyp}, std::pair{f.right, cyp}, std::pair{cxp, f.top}, std::pair{cxp, f.bottom}};
    int side = 0;
    for (int i = 1; i < 4; ++i) {
        if (dist2(sides[i].first, sides[i].second) < dist2(sides[side].first, sides[side].second)) side = i;
    }
    if (std::sqrt(dist2(sides[side].first, sides[side].second)) > r) {
        if (inside) return PhotoCropDragTarget{};
        return std::nullopt;
    }
    return PhotoCropDragTarget{std::nullopt, static_cast<PhotoCropEdge>(side)};
}

PhotoCropBounds photoCropBounds(const PhotoRect& crop, std::int64_t W, std::int64_t H, std::optional<double> r) {
    const bool finite = std::isfinite(crop.left) && std::isfinite(crop.top) && std::isfinite(crop.right) &&
                        std::isfinite(crop.bottom);
    if (W <= 0 || H <= 0 || !finite || !(crop.left < crop.right) || !(crop.top < crop.bottom))
        throw std::invalid_argument("Invalid photo crop");
    if (r) checkCropRatio(*r);
    const PhotoRect c{std::max(crop.left, 0.0), std::max(crop.top, 0.0), std::min(crop.right, 1.0),
                      std::min(crop.bottom, 1.0)};
    if (c.left >= c.right || c.top >= c.bottom) throw std::invalid_argument("Crop outside photo");
    const auto clampI = [](std::int64_t v, std::int64_t lo, std::int64_t hi) { return std::min(std::max(v, lo), hi); };
    const std::int64_t left = clampI(static_cast<std::int64_t>(std::floor(c.left * W)), 0, W - 1);
    const std::int64_t top = clampI(static_cast<std::int64_t>(std::floor(c.top * H)), 0, H - 1);
    const std::int64_t right = clampI(static_cast<std::int64_t>(std::ceil(c.right * W)), left + 1, W);
    const std::int64_t bottom = clampI(static_cast<std::int64_t>(std::ceil(c.bottom * H)), top + 1, H);
    const std::int64_t w = right - left;
    const std::int64_t h = bottom - top;
    std::int64_t w2 = w;
    std::int64_t h2 = h;
    if (r) {
        if (static_cast<double>(w) / static_cast<double>(h) > *r) {
            w2 = clampI(static_cast<std::int64_t>(std::round(static_cast<double>(h) * *r)), 1, w);
        } else {
            h2 = clampI(static_cast<std::int64_t>(std::round(static_cast<double>(w) / *r)), 1, h);
        }
    }
    return {left + (w - w2) / 2, top + (h - h2) / 2, w2, h2};
}
