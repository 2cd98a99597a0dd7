#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/progress/korv_progress_hud.h"
#include "support/gtest_qt.h"
#include "support/log_capture.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;
using namespace std::chrono_literals;

namespace {

class HudTest : public ::testing::Test {
protected:
    void SetUp() override {
        KorvProgress::dismissAll();
        window.resize(600, 400);
        window.show();
        NotificationsProvider::setContext(&window);
    }
    void TearDown() override {
        KorvProgress::dismissAll();
        NotificationsProvider::setContext(nullptr);
    }
    static KorvHudCardView view() {
        const auto v = currentHudCardView();
        EXPECT_TRUE(v.has_value());
        return v.value_or(KorvHudCardView{});
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromUtf8(key)); }
    korvtest::TestClock clock;
    QWidget window;
};

TEST_F(HudTest, SharedKeyFinishesWhenTheLastHolderReleasesAndGoesAfterItsMoment) {
    KorvProgressOptions shared;
    shared.key = QStringLiteral("upload");
    auto first = KorvProgress::start(QStringLiteral("Uploading"), shared);
    auto second = KorvProgress::start(QStringLiteral("Uploading 2"), shared);
    EXPECT_EQ(KorvProgress::entryCount(), 1);
    first.done();
    EXPECT_EQ(view().state, KorvHudState::running);
    second.done();
    EXPECT_EQ(view().state, KorvHudState::done);
    EXPECT_EQ(view().status, label("complete"));
    clock.advance(1s);  // 1.0 s after finishing: still shown
    EXPECT_EQ(KorvProgress::entryCount(), 1);
    clock.advance(1s);
    EXPECT_EQ(KorvProgress::entryCount(), 0);
    EXPECT_FALSE(KorvProgress::watchdogRunning());
    // Later calls on released or removed handles change nothing.
    second.fail();
    first.dismiss();
    EXPECT_EQ(KorvProgress::entryCount(), 0);
}

TEST_F(HudTest, AFailureOfOneHolderIsNeverShownAsDone) {
    KorvProgressOptions shared;
    shared.key = QStringLiteral("save");
    auto first = KorvProgress::start(QStringLiteral("Saving"), shared);
    auto second = KorvProgress::start(QStringLiteral("Saving"), shared);
    first.fail(QStringLiteral("Disk full"));
    EXPECT_EQ(view().state, KorvHudState::running);
    second.done(QStringLiteral("Saved"));
    const auto v = view();
    EXPECT_EQ(v.state, KorvHudState::failed);
    EXPECT_EQ(v.title, "Disk full");
    EXPECT_EQ(v.status, label("common_failed"));
}

TEST_F(HudTest, RestartingAFinishedKeyRunsAgainAndStays) {
    KorvProgressOptions keyed;
    keyed.key = QStringLiteral("sync");
    KorvProgress::start(QStringLiteral("Sync"), keyed).done();
    clock.advance(1s);
    auto again = KorvProgress::start(QStringLiteral("Sync again"), keyed);
    EXPECT_EQ(view().state, KorvHudState::running);
    EXPECT_EQ(view().title, "Sync again");
    clock.advance(3s);
    EXPECT_EQ(KorvProgress::entryCount(), 1);
}

TEST_F(HudTest, NewestEntryIsShownWithTheCountOfOthers) {
    KorvProgress::start(QStringLiteral("a"));
    KorvProgress::start(QStringLiteral("b"));
    KorvProgressOptions sub;
    sub.subtitle = QStringLiteral("3 of 9");
    KorvProgress::start(QStringLiteral("c"), sub);
    EXPECT_EQ(KorvProgress::entryCount(), 3);
    EXPECT_EQ(view().title, "c");
    EXPECT_EQ(view().status, "3 of 9 +2");
}

TEST_F(HudTest, SilenceStallsAndASignOfLifeResumes) {
    korv::ProgressNotifier progress;
    KorvProgressOptions options;
    options.progress = &progress;
    auto handle = KorvProgress::start(QStringLiteral("Export"), options);
    clock.advance(29s);
    EXPECT_EQ(view().state, KorvHudState::running);
    clock.advance(1s);
    EXPECT_EQ(view().state, KorvHudState::stalled);
    EXPECT_EQ(view().status, label("common_taking_longer"));
    handle.update(0.5);
    EXPECT_EQ(view().state, KorvHudState::running);
    EXPECT_EQ(view().percent, 50);
    // The caller's own value moving is a sign of life too.
    clock.advance(30s);
    EXPECT_EQ(view().state, KorvHudState::stalled);
    progress.setValue(0.42);
    EXPECT_EQ(view().state, KorvHudState::running);
    EXPECT_EQ(view().percent, 42);
}

TEST_F(HudTest, ProgressOutsideTheRangeSpinsAndEntriesWithoutOneKeepSpinning) {
    auto plain = KorvProgress::start(QStringLiteral("plain"));
    plain.update(0.42);
    EXPECT_FALSE(view().percent.has_value());
    plain.dismiss();
    for (double odd : {1.5, -0.2}) {
        korv::ProgressNotifier progress(odd);
        KorvProgressOptions options;
        options.progress = &progress;
        auto h = KorvProgress::start(QStringLiteral("odd"), options);
        EXPECT_FALSE(view().percent.has_value()) << odd;
        h.dismiss();
    }
}

TEST_F(HudTest, EntriesAreRemovedAtTheirCapEvenWhileReporting) {
    korvtest::LogCapture log;
    korv::ProgressNotifier progress;
    KorvProgressOptions options;
    options.progress = &progress;
    auto handle = KorvProgress::start(QStringLiteral("Endless"), options);
    for (int i = 1; i < 600; i += 20) {
        handle.update(i / 1000.0);
        clock.advance(20s);
    }
    EXPECT_EQ(KorvProgress::entryCount(), 0);
    EXPECT_TRUE(log.has(QStringLiteral("[KorvProgress] 상한 초과로 자동 정리: Endless")));
    handle.done();
    EXPECT_EQ(KorvProgress::entryCount(), 0);
}

TEST_F(HudTest, DismissAllStopsTheWatchdogAndTheNextStartBringsItBack) {
    KorvProgress::start(QStringLiteral("x"));
    ASSERT_TRUE(KorvProgress::watchdogRunning());
    ASSERT_NE(KorvProgress::visibleCard(), nullptr);
    KorvProgress::dismissAll();
    EXPECT_FALSE(KorvProgress::watchdogRunning());
    EXPECT_EQ(KorvProgress::visibleCard(), nullptr);
    KorvProgress::start(QStringLiteral("y"));
    EXPECT_TRUE(KorvProgress::watchdogRunning());
    EXPECT_NE(KorvProgress::visibleCard(), nullptr);
}

TEST_F(HudTest, WithoutAWindowTheEntryLivesWithoutACard) {
    NotificationsProvider::setContext(nullptr);
    korvtest::LogCapture log;
    auto handle = KorvProgress::start(QStringLiteral("headless"));
    EXPECT_TRUE(log.has(QStringLiteral("[KorvProgress] Overlay 를 찾지 못해 표시를 건너뜀")));
    EXPECT_EQ(KorvProgress::visibleCard(), nullptr);
    handle.done();
    clock.advance(2s);
    EXPECT_EQ(KorvProgress::entryCount(), 0);
}

TEST_F(HudTest, ATapOnTheCardDismissesOnlyItsOwnEntry) {
    KorvProgress::start(QStringLiteral("older"));
    KorvProgress::start(QStringLiteral("newer"));
    QWidget* card = KorvProgress::visibleCard();
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->width(), 268);
    EXPECT_EQ(card->geometry().center(), window.rect().center());
    QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(60, 20));
    ASSERT_EQ(KorvProgress::entryCount(), 1);
    EXPECT_EQ(view().title, "older");
    // The keyboard does the same from the focused card.
    card = KorvProgress::visibleCard();
    card->setFocus();
    QTest::keyClick(card, Qt::Key_Return);
    EXPECT_EQ(KorvProgress::entryCount(), 0);
}

TEST_F(HudTest, CancelCallsTheOwnersActionOnly) {
    int cancels = 0;
    KorvProgressOptions options;
    options.onCancel = [&] {
        ++cancels;
        throw std::runtime_error("owner broke");
    };
    korvtest::LogCapture log;
    auto handle = KorvProgress::start(QStringLiteral("Download"), options);
    EXPECT_TRUE(view().cancelVisible);
    auto* cancel = KorvProgress::visibleCard()->findChild<QAbstractButton*>();
    ASSERT_NE(cancel, nullptr);
    ASSERT_TRUE(cancel->isVisible());
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_EQ(cancels, 1);
    EXPECT_EQ(KorvProgress::entryCount(), 1);
    EXPECT_TRUE(log.has(QStringLiteral("[KorvProgress] onCancel 예외(무시): owner broke")));
    handle.done();
    EXPECT_FALSE(view().cancelVisible);
}

// The ring's fill colour at its centre-left, where the finished disc is solid.
QRgb ringColour(QWidget* card) {
    const QImage image = card->grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    return image.pixel(QPoint(qRound((14 + 6) * dpr), qRound(37 * dpr)));
}

TEST_F(HudTest, FinishedCardsPaintTheirStateColours) {
    auto ok = KorvProgress::start(QStringLiteral("done one"));
    ok.done();
    EXPECT_EQ(ringColour(KorvProgress::visibleCard()), 0xFF30A46Cu);
    KorvProgress::dismissAll();
    KorvProgress::start(QStringLiteral("failed one")).fail();
    EXPECT_EQ(ringColour(KorvProgress::visibleCard()), 0xFFE5484Du);
}

TEST_F(HudTest, Snapshots) {
    const auto shoot = [](const QString& name, const std::function<void()>& setup) {
        korvtest::snapshotInBothThemes(name, [setup] {
            KorvProgress::dismissAll();
            auto* host = new QWidget;
            host->resize(320, 120);
            host->show();
            NotificationsProvider::setContext(host);
            setup();
            return host;
        });
    };
    static korv::ProgressNotifier progress(0.42);
    shoot(QStringLiteral("hud_running"), [] {
        KorvProgressOptions o;
        o.progress = &progress;
        o.onCancel = [] {};
        o.subtitle = QStringLiteral("사진 3장 저장 중");
        KorvProgress::start(QStringLiteral("미디어 저장"), o);
    });
    shoot(QStringLiteral("hud_done"), [] { KorvProgress::start(QStringLiteral("저장 완료")).done(); });
    shoot(QStringLiteral("hud_failed"), [] { KorvProgress::start(QStringLiteral("업로드")).fail(); });
    NotificationsProvider::setContext(&window);
}

}  // namespace
