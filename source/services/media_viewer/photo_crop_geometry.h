#pragma once
// The geometry of the photo editor's crop: fitting the photo into the canvas,
// ratio presets, moving and resizing the crop (normalised to the displayed
// photo), what a drag at a canvas point grabs, and the final pixel bounds.
// Pure functions; bad input throws std::invalid_argument with one of
// "Invalid photo aspect ratio", "Invalid photo crop", "Crop outside photo".
#include <cstdint>
#include <optional>

#include <QString>

struct PhotoRect {
    double left = 0, top = 0, right = 0, bottom = 0;
    double width() const { return right - left; }
    double height() const { return bottom - top; }
    double centerX() const { return (left + right) / 2; }
    double centerY() const { return (top + bottom) / 2; }
    // Left and top inside, right and bottom outside.
    bool contains(double x, double y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const PhotoRect&) const = default;
};

struct PhotoVector {
    double dx = 0, dy = 0;
};

struct PhotoSize {
    double width = 0, height = 0;
};

struct PhotoCropBounds {
    std::int64_t left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PhotoCropBounds&) const = default;
};

enum class PhotoCropCorner { topLeft, topRight, bottomLeft, bottomRight };
enum class PhotoCropEdge { left, right, top, bottom };

// Neither set: move the whole crop.
struct PhotoCropDragTarget {
    std::optional<PhotoCropCorner> corner;
    std::optional<PhotoCropEdge> edge;
    bool isMove() const { return !corner && !edge; }
    bool operator==(const PhotoCropDragTarget&) const = default;
};

enum class CropPreset { free, original, square, landscape, portrait, wide, tall };

namespace photo_crop {
constexpr double kMinSide = 0.04;
constexpr double kGrabRadius = 22;
constexpr CropPreset kPresets[] = {CropPreset::free,     CropPreset::original, CropPreset::square, CropPreset::landscape,
                                   CropPreset::portrait, CropPreset::wide,     CropPreset::tall};
// Width and height of a ratio preset; none for free and original.
std::optional<std::pair<int, int>> presetRatio(CropPreset preset);
QString presetName(CropPreset preset);
// "PhotoCropEdge.left" and the like.
QString edgeText(PhotoCropEdge edge);
QString cornerText(PhotoCropCorner corner);
}  // namespace photo_crop

PhotoRect fitPhotoInside(PhotoSize available, PhotoSize content);
PhotoRect fitPhotoCropAspect(PhotoSize rotatedPhoto, double pixelRatio);
PhotoRect movePhotoCrop(const PhotoRect& crop, PhotoVector delta);
PhotoRect resizePhotoCropEdge(const PhotoRect& crop, PhotoCropEdge edge, PhotoVector delta,
                              std::optional<double> cropRatio = std::nullopt);
PhotoRect resizePhotoCrop(const PhotoRect& crop, PhotoCropCorner corner, PhotoVector delta,
                          std::optional<double> cropRatio = std::nullopt);
std::optional<PhotoCropDragTarget> photoCropDragTarget(const PhotoRect& frame, double x, double y);
PhotoCropBounds photoCropBounds(const PhotoRect& crop, std::int64_t width, std::int64_t height,
                                std::optional<double> pixelRatio = std::nullopt);
