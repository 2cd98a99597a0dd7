#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include "lib_data/progress_notifier.h"
#include "library_widgets/controls/korv_small_controls.h"
#include "support/gtest_qt.h"
#include "support/log_capture.h"
#include "support/widget_snapshots.h"

using namespace lib_korv_ui;

namespace {

TEST(CountLabel, ShapesAndTextsByCount) {
    struct Case {
        int count;
        bool useOne;
        bool shown;
        bool capsule;
        QString text;
        double fontPx;
    };
    const Case cases[] = {
        {1, false, false, false, "1", 14},  {1, true, true, false, "1", 14},    {9, false, true, false, "9", 14},
        {10, false, true, true, "10", 14},  {999, false, true, true, "999", 13}, {1000, false, true, true, "+999", 13},
        {25000, true, true, true, "+999", 13}, {0, true, false, false, "0", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        KorvCountLabelConfig config;
        config.count = c.count;
        config.useOne = c.useOne;
        EXPECT_EQ(KorvCountLabelWidget::isShown(config), c.shown);
        EXPECT_EQ(KorvCountLabelWidget::countText(c.count), c.text);
        EXPECT_DOUBLE_EQ(KorvCountLabelWidget::fontPixelSize(config), c.fontPx / 24.0 * 24);
        const QSizeF size = KorvCountLabelWidget::sizeFor(config);
        if (!c.shown) {
            EXPECT_TRUE(size.isEmpty());
        } else {
            EXPECT_DOUBLE_EQ(size.height(), 24);
            EXPECT_EQ(size.width() > 24, c.capsule);
        }
    }
    // Drawn in its colour with white text.
    KorvCountLabelConfig red{5, QColor::fromRgba(0xFFFF0000), 24, false};
    KorvCountLabelWidget widget(red);
    widget.resize(widget.sizeHint());
    const QImage image = widget.grab().toImage();
    EXPECT_EQ(image.pixel(image.width() / 2, image.height() / 6), 0xFFFF0000u);
}

TEST(BadgeIcon, CountsFromOne) {
    QaivBadgeIconWidget badge(1, QStringLiteral("chat"));
    badge.resize(50, 36);
    const QImage image = badge.grab().toImage();
    const qreal dpr = image.devicePixelRatio();
    // The red badge sits at the top right.
    EXPECT_EQ(image.pixel(qRound(36 * dpr), qRound(8 * dpr)), 0xFFFF0000u);
}

TEST(Stepper, StepsInWholeHundredthsWithinItsLimits) {
    NumberSelector stepper(QColor::fromRgba(0xFF6EA9E6), 1);
    EXPECT_EQ(stepper.fieldText(), "1.00");
    QSignalSpy changes(&stepper, &NumberSelector::valueChanged);
    // A thousand steps up and down come back exactly.
    for (int i = 0; i < 1000; ++i) stepper._incrementCounter();
    EXPECT_EQ(stepper.fieldText(), "51.00");
    for (int i = 0; i < 1000; ++i) stepper._decrementCounter();
    EXPECT_EQ(stepper.hundredths(), 100);
    EXPECT_EQ(changes.count(), 2000);

    NumberSelector high(Qt::blue, 99.98);
    high._incrementCounter();
    EXPECT_EQ(high.fieldText(), "99.98");
    NumberSelector low(Qt::blue, 0.12);
    low._decrementCounter();
    EXPECT_EQ(low.fieldText(), "0.12");
    low._decrementCounter();
    EXPECT_EQ(low.hundredths(), 12);
}

TEST(Stepper, TypedValuesAreCheckedOnSubmit) {
    korvtest::LogCapture log;
    NumberSelector stepper(Qt::blue, 1);
    QSignalSpy changes(&stepper, &NumberSelector::valueChanged);
    auto* field = stepper.findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setText(QStringLiteral("100"));
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(stepper.fieldText(), "100.00");
    EXPECT_EQ(changes.count(), 1);
    stepper._onUserInput(QStringLiteral("150"));
    EXPECT_EQ(stepper.hundredths(), 10000);
    EXPECT_TRUE(log.has(QStringLiteral("Value is out of range")));
    stepper._onUserInput(QStringLiteral("1.2.3"));
    EXPECT_TRUE(log.has(QStringLiteral("Invalid input")));
    EXPECT_EQ(changes.count(), 1);
    // Letters never reach the field.
    field->clear();
    QTest::keyClicks(field, QStringLiteral("a1b.5"));
    EXPECT_EQ(field->text(), "1.5");
    // The buttons work from the keyboard.
    auto buttons = stepper.findChildren<QToolButton*>();
    ASSERT_EQ(buttons.size(), 2);
    buttons[1]->setFocus();
    QTest::keyClick(buttons[1], Qt::Key_Space);
    EXPECT_EQ(stepper.fieldText(), "99.95");
}

TEST(DotsPulse, PhasesAreAQuarterApart) {
    const auto top = KorvDotsPulseIndicator::dotLook(0.25, 0, 4);
    EXPECT_DOUBLE_EQ(top.scale, 1.0);
    EXPECT_DOUBLE_EQ(top.opacity, 1.0);
    for (double t : {0.0, 0.1, 0.6}) {
        for (int i = 1; i < 4; ++i) {
            // Dot i at t looks like dot 0 a quarter cycle later.
            const auto a = KorvDotsPulseIndicator::dotLook(t, i, 4);
            const auto b = KorvDotsPulseIndicator::dotLook(std::fmod(t + i * 0.25, 1.0), 0, 4);
            EXPECT_NEAR(a.scale, b.scale, 1e-12);
        }
    }
    QWidget host;
    auto* dots = new KorvDotsPulseIndicator({}, &host);
    EXPECT_FALSE(dots->isRunning());
    host.show();
    EXPECT_TRUE(dots->isRunning());
    host.hide();
    EXPECT_FALSE(dots->isRunning());
}

TEST(UploadBar, WidthProgressAndCancel) {
    EXPECT_EQ(KorvUploadProgressBar::barWidthFor(0), 120);
    EXPECT_EQ(KorvUploadProgressBar::barWidthFor(QWIDGETSIZE_MAX), 120);
    EXPECT_EQ(KorvUploadProgressBar::barWidthFor(300), 150);
    korv::ProgressNotifier progress(0.5);
    QWidget host;
    host.resize(300, 80);
    auto* bar = new KorvUploadProgressBar(&progress, true, &host);
    bar->resize(300, 80);
    QSignalSpy cancels(bar, &KorvUploadProgressBar::cancelRequested);
    // The cancel mark at the bar's right end.
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(75 + 150 - 18, 40));
    EXPECT_EQ(cancels.count(), 1);
    progress.setValue(1.0);
    EXPECT_TRUE(bar->drawsNothing());
    QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(75 + 150 - 18, 40));
    EXPECT_EQ(cancels.count(), 1);
}

TEST(SmallControls, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("controls_row"), [] {
        auto* host = new QWidget;
        host->resize(460, 120);
        int x = 8;
        for (int count : {1, 9, 42, 999, 1000}) {
            auto* label = new KorvCountLabelWidget({count, QColor::fromRgba(0xFFFF0000), 24, true}, host);
            label->setGeometry(x, 8, 52, 24);
            x += 56;
        }
        (new QaivBadgeIconWidget(3, QStringLiteral("chat"), host))->setGeometry(300, 4, 50, 36);
        (new NumberSelector(QColor::fromRgba(0xFF6EA9E6), 1, host))->setGeometry(8, 44, 70, 36);
        (new KorvCheckIcon(true, QStringLiteral("선택됨"), true, host))->setGeometry(90, 48, 100, 24);
        (new KorvCheckIcon(false, QStringLiteral("선택 안 됨"), true, host))->setGeometry(200, 48, 110, 24);
        (new KorvDotsPulseIndicator({}, host))->setGeometry(320, 48, 80, 24);
        auto* pill = new KorvButtonDesignA({QStringLiteral("다듬기"), QStringLiteral("auto_fix_high")}, host);
        pill->setGeometry(8, 84, pill->sizeHint().width(), 32);
        struct Badges : QWidget {
            void paintEvent(QPaintEvent*) override {
                QPainter p(this);
                paintKorvBadgeCreator(p, QPointF(2, 2));
                paintKorvBadgeSelf(p, QPointF(24, 2), 18);
            }
        };
        auto* badges = new Badges;
        badges->setParent(host);
        badges->setGeometry(140, 88, 50, 24);
        return host;
    });
}

}  // namespace
