// The crop maths of the photo editor, as tables of cases.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

#include "services/media_viewer/photo_crop_geometry.h"

namespace {

void expectRect(const PhotoRect& r, PhotoRect want) {
    EXPECT_NEAR(r.left, want.left, 1e-9);
    EXPECT_NEAR(r.top, want.top, 1e-9);
    EXPECT_NEAR(r.right, want.right, 1e-9);
    EXPECT_NEAR(r.bottom, want.bottom, 1e-9);
}

std::string cropErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const std::invalid_argument& e) {
        return e.what();
    }
    return "no error";
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

TEST(PhotoCropGeometry, FitsContentCentredAndRefusesEmptySizes) {
    struct Case {
        PhotoSize available, content;
        PhotoRect want;
    } cases[] = {
        {{600, 600}, {1000, 800}, {0, 60, 600, 540}},
        {{600, 600}, {800, 1000}, {60, 0, 540, 600}},
        {{0, 600}, {1000, 800}, {0, 0, 0, 0}},
        {{600, 600}, {-1, 800}, {0, 0, 0, 0}},
        {{600, 600}, {1000, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) expectRect(fitPhotoInside(c.available, c.content), c.want);
}

TEST(PhotoCropGeometry, AspectCropIsTheLargestCentredOne) {
    expectRect(fitPhotoCropAspect({1000, 800}, 1.0), {0.1, 0, 0.9, 1});
    expectRect(fitPhotoCropAspect({1000, 800}, 16.0 / 9.0), {0, 0.1484375, 1, 0.8515625});
    for (double bad : {0.0, -1.0, kNaN, kInf})
        EXPECT_EQ(cropErrorOf([bad] { fitPhotoCropAspect({1000, 800}, bad); }), "Invalid photo aspect ratio") << bad;
    EXPECT_EQ(cropErrorOf([] { fitPhotoCropAspect({0, 800}, 1.0); }), "Invalid photo aspect ratio");
}

TEST(PhotoCropGeometry, MoveKeepsTheSizeAndStopsAtTheBorder) {
    struct Case {
        PhotoRect crop;
        PhotoVector delta;
        PhotoRect want;
    } cases[] = {
        {{0.5, 0.5, 0.9, 0.9}, {0.3, -0.7}, {0.6, 0, 1, 0.4}},
        {{0.2, 0.2, 0.4, 0.4}, {0.1, 0.1}, {0.3, 0.3, 0.5, 0.5}},
        {{0, 0, 1, 1}, {0.5, 0.5}, {0, 0, 1, 1}},
    };
    for (const Case& c : cases) expectRect(movePhotoCrop(c.crop, c.delta), c.want);
}

TEST(PhotoCropGeometry, FreeCornerDragMovesTwoSidesAndKeepsTheFloor) {
    struct Case {
        PhotoRect crop;
        PhotoCropCorner corner;
        PhotoVector delta;
        PhotoRect want;
    } cases[] = {
        {{0.2, 0.2, 0.8, 0.8}, PhotoCropCorner::topLeft, {-0.1, -0.3}, {0.1, 0, 0.8, 0.8}},
        {{0.2, 0.2, 0.8, 0.8}, PhotoCropCorner::bottomRight, {0.5, 0.1}, {0.2, 0.2, 1, 0.9}},
        // Cannot shrink past 0.04.
        {{0.2, 0.2, 0.8, 0.8}, PhotoCropCorner::topRight, {-0.9, 0.9}, {0.2, 0.76, 0.24, 0.8}},
        {{0.2, 0.2, 0.8, 0.8}, PhotoCropCorner::bottomLeft, {0.9, -0.9}, {0.76, 0.2, 0.8, 0.24}},
        // Already thinner than 0.04: that width is its floor.
        {{0.5, 0.2, 0.52, 0.8}, PhotoCropCorner::bottomRight, {-0.3, 0}, {0.5, 0.2, 0.52, 0.8}},
    };
    for (const Case& c : cases) expectRect(resizePhotoCrop(c.crop, c.corner, c.delta), c.want);
}

TEST(PhotoCropGeometry, RatioCornerDragProjectsOntoTheRatioAndKeepsTheOppositeCorner) {
    struct Case {
        PhotoRect crop;
        PhotoCropCorner corner;
        PhotoVector delta;
        double ratio;
        PhotoRect want;
    } cases[] = {
        {{0, 0, 0.5, 0.5}, PhotoCropCorner::bottomRight, {0.2, 0}, 1.0, {0, 0, 0.6, 0.6}},
        // Capped by the photo: the anchor (0.5, 0.5) leaves 0.5 above and left.
        {{0.3, 0.3, 0.5, 0.5}, PhotoCropCorner::topLeft, {-0.9, -0.9}, 1.0, {0, 0, 0.5, 0.5}},
        // Shrinking stops at 0.04 on both sides for ratio 2 (height 0.04 -> width 0.08).
        {{0, 0, 0.4, 0.2}, PhotoCropCorner::bottomRight, {-1, -1}, 2.0, {0, 0, 0.08, 0.04}},
    };
    for (const Case& c : cases) expectRect(resizePhotoCrop(c.crop, c.corner, c.delta, c.ratio), c.want);
    EXPECT_EQ(cropErrorOf([] { resizePhotoCrop({0, 0, 1, 1}, PhotoCropCorner::topLeft, {}, 0.0); }),
              "Invalid photo aspect ratio");
}

TEST(PhotoCropGeometry, EdgeDragWithAndWithoutRatio) {
    struct Case {
        PhotoRect crop;
        PhotoCropEdge edge;
        PhotoVector delta;
        std::optional<double> ratio;
        PhotoRect want;
    } cases[] = {
        // Free: only that side moves, within the photo and above 0.04.
        {{0.2, 0.2, 0.6, 0.6}, PhotoCropEdge::right, {0.7, 0.3}, std::nullopt, {0.2, 0.2, 1, 0.6}},
        {{0.2, 0.2, 0.6, 0.6}, PhotoCropEdge::top, {0, 0.9}, std::nullopt, {0.2, 0.56, 0.6, 0.6}},
        {{0.2, 0.2, 0.6, 0.6}, PhotoCropEdge::left, {-0.1, 0}, std::nullopt, {0.1, 0.2, 0.6, 0.6}},
        // Ratio 1: the height is centred on 0.2 and may not pass 0.4, so the width stays.
        {{0.2, 0, 0.6, 0.4}, PhotoCropEdge::right, {0.3, 0}, 1.0, {0.2, 0, 0.6, 0.4}},
        // Ratio 1, room to grow: the other side follows around the centre.
        {{0.4, 0.4, 0.6, 0.6}, PhotoCropEdge::bottom, {0, 0.2}, 1.0, {0.3, 0.4, 0.7, 0.8}},
    };
    for (const Case& c : cases) expectRect(resizePhotoCropEdge(c.crop, c.edge, c.delta, c.ratio), c.want);
}

TEST(PhotoCropGeometry, DragTargetsAroundAFrame) {
    const PhotoRect frame{100, 100, 300, 200};
    const PhotoCropDragTarget move{};
    struct Case {
        double x, y;
        std::optional<PhotoCropDragTarget> want;
    } cases[] = {
        {105, 104, PhotoCropDragTarget{PhotoCropCorner::topLeft, std::nullopt}},
        {298, 198, PhotoCropDragTarget{PhotoCropCorner::bottomRight, std::nullopt}},
        {150, 95, PhotoCropDragTarget{std::nullopt, PhotoCropEdge::top}},
        {310, 150, PhotoCropDragTarget{std::nullopt, PhotoCropEdge::right}},
        {200, 150, move},
        {400, 400, std::nullopt},
        // Inside, more than 22 from every side, nearer a corner than the centre.
        {130, 125, move},
    };
    for (const Case& c : cases) EXPECT_EQ(photoCropDragTarget(frame, c.x, c.y), c.want) << c.x << "," << c.y;
}

TEST(PhotoCropGeometry, PixelBoundsWithRatioTrimCentred) {
    struct Case {
        PhotoRect crop;
        std::int64_t w, h;
        std::optional<double> ratio;
        PhotoCropBounds want;
    } cases[] = {
        {{0, 0, 1, 1}, 1000, 800, 16.0 / 9.0, {0, 118, 1000, 563}},
        {{0, 0, 1, 1}, 1000, 800, 1.0, {100, 0, 800, 800}},
        {{0, 0, 1, 1}, 1000, 800, std::nullopt, {0, 0, 1000, 800}},
        // Reaching past the photo is cut to it.
        {{-0.5, 0.5, 0.5, 1.5}, 1000, 800, std::nullopt, {0, 400, 500, 400}},
        // Thinner than a pixel still yields one pixel.
        {{0.5, 0.5, 0.5001, 0.5001}, 1000, 800, std::nullopt, {500, 400, 1, 1}},
    };
    for (const Case& c : cases) EXPECT_EQ(photoCropBounds(c.crop, c.w, c.h, c.ratio), c.want);

    struct Bad {
        PhotoRect crop;
        std::int64_t w;
        std::optional<double> ratio;
        const char* error;
    } bad[] = {
        {{1.2, 0, 1.5, 1}, 1000, std::nullopt, "Crop outside photo"},
        {{0.5, 0, 0.5, 1}, 1000, std::nullopt, "Invalid photo crop"},
        {{0, 0, kNaN, 1}, 1000, std::nullopt, "Invalid photo crop"},
        {{0, 0, 1, 1}, 0, std::nullopt, "Invalid photo crop"},
        {{0, 0, 1, 1}, 1000, -2.0, "Invalid photo aspect ratio"},
    };
    for (const Bad& b : bad) EXPECT_EQ(cropErrorOf([&b] { photoCropBounds(b.crop, b.w, 800, b.ratio); }), b.error);
}
