// The main window's events on the lifecycle channel: resize, minimise and
// restore, font change, and a close that first closes the other windows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QMainWindow>

#include "platform/app_lifecycle_source.h"
#include "support/task_runner.h"
#include "utils/main_window_frame.h"

TEST(MainWindowEvents, WindowEventsAreReportedAndTheOtherWindowsCloseFirst) {
    QStringList heard;
    auto& lifecycle = AppLifecycleSource::platform();
    const auto connection =
        QObject::connect(&lifecycle, &AppLifecycleSource::methodCalled, [&](const QString& m) { heard << m; });
    auto* window = new QMainWindow();
    new korv::MainWindowEvents(window, [&] { heard << QStringLiteral("closeAll"); });
    window->resize(400, 600);
    window->show();
    ASSERT_TRUE(korvtest::waitUntil([&] { return heard.contains(QStringLiteral("WM_SIZE")); }, std::chrono::seconds(5)));

    window->showMinimized();
    ASSERT_TRUE(korvtest::waitUntil([&] { return heard.contains(QStringLiteral("onAppMinimized")); },
                                    std::chrono::seconds(5)));
    window->showNormal();
    ASSERT_TRUE(korvtest::waitUntil([&] { return heard.contains(QStringLiteral("onAppRestored")); },
                                    std::chrono::seconds(5)));

    QFont font = QApplication::font();
    font.setPointSize(font.pointSize() + 1);
    QApplication::setFont(font);
    ASSERT_TRUE(korvtest::waitUntil([&] { return heard.contains(QStringLiteral("WM_FONTCHANGE")); },
                                    std::chrono::seconds(5)));

    heard.clear();
    window->close();
    delete window;
    EXPECT_EQ(heard.mid(0, 2), (QStringList{"closeAll", "WM_CLOSE"}));
    EXPECT_TRUE(heard.contains(QStringLiteral("WM_DESTROY")));
    QObject::disconnect(connection);
}
