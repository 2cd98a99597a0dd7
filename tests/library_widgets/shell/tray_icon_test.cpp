// The tray icon's picture and tooltip as the badge provider drives them.
#include <gtest/gtest.h>

#include <QHBoxLayout>
#include <QLabel>

#include "library_statusManager/badge_provider.h"
#include "library_widgets/shell/korv_tray_icon.h"
#include "support/widget_snapshots.h"

namespace {

// Whether the picture holds the count's red.
bool hasCountRed(const QImage& image) {
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && c.red() > 200 && c.green() < 90 && c.blue() < 90) return true;
        }
    }
    return false;
}

TEST(TrayIcon, ShowsTheTotalAndFollowsAReset) {
    EXPECT_FALSE(hasCountRed(KorvTrayIcon::picture(0, 32)));
    EXPECT_TRUE(hasCountRed(KorvTrayIcon::picture(3, 32)));
    EXPECT_TRUE(hasCountRed(KorvTrayIcon::picture(1200, 16)));

    Badgeprovider& badges = Badgeprovider::instance();
    badges.clearAllData();
    KorvTrayIcon tray(nullptr);
    EXPECT_EQ(tray.shownCount(), 0);
    EXPECT_EQ(tray.tooltip(), Badgeprovider::trayTooltip(0));
    tray.showUnread(3, Badgeprovider::trayTooltip(3));
    EXPECT_EQ(tray.shownCount(), 3);
    EXPECT_EQ(tray.tooltip(), Badgeprovider::trayTooltip(3));
    // The logout's reset reaches the tray through the provider's notification.
    badges.clearAllData();
    EXPECT_EQ(tray.shownCount(), 0);

    korvtest::snapshotInBothThemes(QStringLiteral("tray_icon"), [] {
        auto* host = new QWidget;
        auto* row = new QHBoxLayout(host);
        for (const int count : {0, 3, 42, 1200}) {
            for (const int side : {16, 32, 64}) {
                auto* label = new QLabel;
                label->setPixmap(QPixmap::fromImage(KorvTrayIcon::picture(count, side)));
                row->addWidget(label);
            }
        }
        host->resize(host->sizeHint());
        return host;
    });
}

}  // namespace
