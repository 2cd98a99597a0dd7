// The board downloads' notices and progress dialog as the user sees them.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "utils/board_download_ui_app.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

using board_download_ui::BoardDownloadUiImpl;
using board_download_ui::BoardNotice;
using board_download_ui::BoardProgressWindow;

TEST(BoardDownloadUi, ProgressShowsWholePercentAndCannotBeDismissed) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    BoardDownloadUiImpl ui;
    auto handle = ui.showProgress(&window, korv_localization::getLocalizedLabel(QStringLiteral("board_downloading_files")), {});
    auto* dialog = window.findChild<BoardProgressWindow*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    // Four files, half of the second received.
    handle->setValue(board::AttachmentDownloadService::zipProgress(1, 50, 100, 4));
    EXPECT_EQ(dialog->percentText(), QStringLiteral("38%"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("boardProgressPercent"))->text(), QStringLiteral("38%"));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("boardProgressLabel"))->font().pointSize(), 16);
    // Escape and the window's close leave it open; only the download closes it.
    QTest::keyClick(dialog, Qt::Key_Escape);
    dialog->close();
    EXPECT_TRUE(dialog->isVisible());
    QPointer<BoardProgressWindow> watched(dialog);
    handle->close();
    EXPECT_TRUE(watched.isNull() || !watched->isVisible());
}

TEST(BoardDownloadUi, SingleDownloadCanBeCancelledOnce) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    BoardDownloadUiImpl ui;
    int cancelled = 0;
    auto handle = ui.showProgress(&window, QStringLiteral("Downloading..."), [&cancelled] { ++cancelled; });
    auto* dialog = window.findChild<BoardProgressWindow*>();
    ASSERT_NE(dialog, nullptr);
    auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("boardProgressCancel"));
    ASSERT_NE(cancel, nullptr);
    cancel->click();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(cancelled, 1);
    handle->close();
}

TEST(BoardDownloadUi, NoticesAreColouredAndLeaveAfterTheirTime) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    BoardDownloadUiImpl ui;
    ui.showError(&window, QStringLiteral("failed"));
    ui.showSuccess(&window, QStringLiteral("done"));
    QPointer<QLabel> error = window.findChild<QLabel*>(QStringLiteral("boardErrorNotice"));
    QPointer<QLabel> success = window.findChild<QLabel*>(QStringLiteral("boardSuccessNotice"));
    ASSERT_TRUE(error && success);
    EXPECT_TRUE(error->styleSheet().contains(QLatin1String(BoardNotice::kErrorColor)));
    EXPECT_TRUE(success->styleSheet().contains(QLatin1String(BoardNotice::kSuccessColor)));
    // At the bottom of the window.
    EXPECT_EQ(error->geometry().bottom() + 16 + 1, window.height());
    ASSERT_TRUE(korvtest::waitUntil([&] { return success.isNull(); }, std::chrono::milliseconds(2600)));
    EXPECT_FALSE(error.isNull()) << "the error notice stays 3 s, longer than the success one";
    ASSERT_TRUE(korvtest::waitUntil([&] { return error.isNull(); }, std::chrono::milliseconds(2000)));
}

TEST(BoardDownloadUi, Snapshots) {
    for (const char* language : {"en", "ru", "km"}) {
        const QString code = QString::fromLatin1(language);
        korvtest::snapshotInBothThemes(QStringLiteral("board_download_progress_") + QLatin1String(language), [&code] {
            auto* dialog = new BoardProgressWindow(
                nullptr, korv_localization::getLocalizedLabel(QStringLiteral("board_zip_compressing"), code));
            dialog->setValue(0.375);
            dialog->resize(dialog->sizeHint());
            return dialog;
        });
        korvtest::snapshotInBothThemes(QStringLiteral("board_download_single_") + code, [&code] {
            auto* dialog = new BoardProgressWindow(
                nullptr, korv_localization::getLocalizedLabel(QStringLiteral("board_downloading_files"), code), [] {});
            dialog->setValue(0.375);
            dialog->resize(dialog->sizeHint());
            return dialog;
        });
        for (const bool error : {true, false}) {
            const QString name = QStringLiteral("board_download_notice_") + (error ? "error_" : "success_") + code;
            korvtest::snapshotInBothThemes(name, [&code, error] {
                auto* host = new QWidget;
                host->resize(480, 120);
                const char* key = error ? "board_zip_create_failed" : "board_zip_downloaded";
                new BoardNotice(host, korv_localization::getLocalizedLabel(QString::fromLatin1(key), code), error);
                return host;
            });
        }
    }
}
