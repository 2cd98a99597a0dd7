#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLineEdit>
#include <QVBoxLayout>

#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/shell/korv_look.h"
#include "support/widget_snapshots.h"

namespace {

TEST(KorvLook, DotsRiseOneAfterAnotherAndPeakInTurn) {
    struct Case {
        double t;
        int dot;
        double offset;
    };
    for (const Case& c : {Case{0, 0, 0}, Case{0.25, 0, 2}, Case{0.5, 0, 4}, Case{1, 0, 0}, Case{0.2, 1, 0},
                          Case{0.7, 1, 4}, Case{0.9, 2, 4}, Case{0.3, 2, 0}, Case{1, 2, 3.2}}) {
        EXPECT_NEAR(KorvDotsBounceIndicator::offset(c.t, c.dot, 4), c.offset, 1e-9) << c.t << " " << c.dot;
    }
}

TEST(KorvLook, DividersAndInputDecoration) {
    struct Case {
        const char* name;
        std::unique_ptr<KorvDividerLine> line;
        Qt::Orientation o;
        double thickness;
        int inset;
        QRgb color;
    };
    lib_korv_ui::KorvTheme::setDark(false);
    const Case cases[] = {
        {"h1wgrey25", std::unique_ptr<KorvDividerLine>(KorvDivider::divider_h1wgrey25()), Qt::Horizontal, 1, 16, qRgba(0x9E, 0x9E, 0x9E, 64)},
        {"h05", std::unique_ptr<KorvDividerLine>(KorvDivider::divider_h05_wgrey25_forever()), Qt::Horizontal, 0.5, 0, qRgba(0x9E, 0x9E, 0x9E, 64)},
        {"w1grey", std::unique_ptr<KorvDividerLine>(KorvDivider::divider_w1grey_forever()), Qt::Vertical, 1, 0, lib_korv_ui::KorvTheme::light().divider.rgba()},
        {"161grey", std::unique_ptr<KorvDividerLine>(KorvDivider::divider_161grey()), Qt::Horizontal, 1, 16, qRgba(0, 0, 0, 13)},
        {"white50", std::unique_ptr<KorvDividerLine>(KorvDivider::divider_h1white50()), Qt::Horizontal, 1, 16, qRgba(255, 255, 255, 128)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.line->spec().orientation, c.o) << c.name;
        EXPECT_EQ(c.line->spec().thickness, c.thickness) << c.name;
        EXPECT_EQ(c.line->spec().inset, c.inset) << c.name;
        EXPECT_EQ(c.line->lineColor().rgba(), c.color) << c.name;
    }
    korvtest::snapshotInBothThemes(QStringLiteral("look_helpers"), [] {
        auto* host = new QWidget;
        auto* col = new QVBoxLayout(host);
        auto* field = new QLineEdit;
        applyKorvInformationInputDecoration(field, {QStringLiteral("학교 이름")});
        col->addWidget(field);
        col->addWidget(KorvDivider::divider_h1grey_forever());
        auto* dots = new KorvDotsBounceIndicator({7, QColor::fromRgba(0xFF1E88E5), 4, 4});
        dots->setValue(0.6);
        col->addWidget(dots);
        col->addWidget(KorvDivider::divider_h1wgrey25());
        host->resize(300, host->sizeHint().height());
        return host;
    });
}

}  // namespace

namespace {

// The share of the image's pixels that are drawn (not transparent).
double coverage(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 0;
    }
    return double(drawn) / (image.width() * image.height());
}

TEST(KorvLook, VectorImagesComeFromTheBundleAtTheirSizeInTheirColour) {
    using namespace lib_korv_ui;
    struct Case {
        const char* what;
        std::unique_ptr<KorvSvgImage> image;
        QSize size;
        QString label;
    };
    const QColor teal(0, 128, 128);
    const Case cases[] = {
        {"box message", std::unique_ptr<KorvSvgImage>(KorvIcons::box_message(teal)), QSize(24, 24), QStringLiteral("korv_box_message")},
        {"box message 18", std::unique_ptr<KorvSvgImage>(KorvIcons::box_message(teal, QSizeF(18, 18))), QSize(18, 18), QStringLiteral("korv_box_message")},
        {"bubble tail", std::unique_ptr<KorvSvgImage>(KorvShapes::chatbubble_end_effector(teal)), QSize(24, 24), QStringLiteral("chatbubble_end_effector")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.image->size(), c.size) << c.what;
        EXPECT_EQ(c.image->accessibleName(), c.label) << c.what;
        QImage drawn(c.size, QImage::Format_ARGB32);
        drawn.fill(Qt::transparent);
        c.image->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
        // The asset is there and tinted: some of the square is drawn, all of it in the colour.
        EXPECT_GT(coverage(drawn), 0.1) << c.what;
        bool tinted = true;
        for (int y = 0; y < drawn.height(); ++y) {
            for (int x = 0; x < drawn.width(); ++x) {
                const QColor px = drawn.pixelColor(x, y);
                if (px.alpha() == 255) tinted = tinted && px.rgb() == teal.rgb();
            }
        }
        EXPECT_TRUE(tinted) << c.what;
    }
    korvtest::snapshotInBothThemes(QStringLiteral("look_vector_images"), [] {
        auto* host = new QWidget;
        auto* row = new QHBoxLayout(host);
        const QColor ink = KorvTheme::current().onSurface;
        row->addWidget(KorvIcons::box_message(ink));
        row->addWidget(KorvIcons::box_message(QColor::fromRgba(0xFF1578E3), QSizeF(48, 48)));
        row->addWidget(KorvIcons::make_chatroom(ink));
        row->addWidget(KorvShapes::chatbubble_end_effector(QColor::fromRgba(0xFFF8F8FF)));
        row->addWidget(KorvShapes::chatbubble_end_effector(ink));
        host->resize(host->sizeHint());
        return host;
    });
}

}  // namespace
