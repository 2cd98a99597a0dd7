// The report page and its entry from the chat list: who sees what, marking
// briefings read only once the server agreed, the PDF export, and the
// creator-only custom analysis editor.
#include <gtest/gtest.h>

#include <QFile>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "library_statusManager/korv_interface_provider.h"
#include "models/project_room_operations.h"
#include "project_room_fixture.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/project_room_report_entry.h"
#include "views/project_room/briefing_dashboard_page.h"
#include "views/project_room/project_room_report_page.h"
#include "views/project_room/project_room_seams.h"

using project_room_test::ProjectRoomTest;

TEST(ProjectRoomReportFiles, NamesKeepLettersDigitsAndHangul) {
    auto room = [](const char* name, const char* code = "55") {
        RoomMain r = RoomMain::fromJson(korv::Json{{"roomcode", code}});
        r.displayRoomName = QString::fromUtf8(name);
        return r;
    };
    EXPECT_EQ(project_room_files::briefingFileName(room("3-1 과학 Project!"), QStringLiteral("2025-03-14")),
              QStringLiteral("브리핑_3_1_과학_Project__2025-03-14.pdf"));
    EXPECT_EQ(project_room_files::briefingFileName(room("   "), QStringLiteral("2025-03-14")),
              QStringLiteral("브리핑_55_2025-03-14.pdf"));
    EXPECT_EQ(project_room_files::reportFileName(room("3학년 2반!")), QStringLiteral("3학년_2반__활동보고서.pdf"));
    EXPECT_EQ(project_room_files::reportFileName(room("")), QStringLiteral("room_활동보고서.pdf"));
    EXPECT_EQ(project_room_files::reportFileName(room("かなかな")), QStringLiteral("__활동보고서.pdf"));
}

TEST(ProjectRoomReportEntry, WhatThePageIsGiven) {
    auto room = std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json{{"roomcode", "55"}}));
    room->briefingDate = QStringLiteral("2025-03-14");
    ProjectRoomMeta creator;
    creator.isCreator = true;
    ProjectRoomMeta shared;
    shared.shareWithTeachers = true;
    const struct {
        std::optional<ProjectRoomMeta> meta;
        bool openBriefing;
        bool showBriefing;
        bool isCreator;
        bool hasDate;
    } cases[] = {
        {creator, false, true, true, false},          // the room's menu: no date even with one
        {shared, false, true, false, false},
        {ProjectRoomMeta{}, false, false, false, false},
        {std::nullopt, true, true, false, true},      // unreadable metadata, from the notice
        {std::nullopt, false, false, false, false},
    };
    for (const auto& c : cases) {
        const ProjectRoomReportParams p = project_room_entry::reportParams(room, c.meta, c.openBriefing, GroupType::UNDEFINED);
        EXPECT_EQ(p.showBriefing, c.showBriefing);
        EXPECT_EQ(p.isCreator, c.isCreator);
        EXPECT_EQ(p.briefingDate.has_value(), c.hasDate);
        EXPECT_EQ(p.openBriefing, c.openBriefing);
    }
}

TEST_F(ProjectRoomTest, AStudentsRowOpensNothing) {
    User student = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    student.userType = QStringLiteral("2");
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(student);
    QWidget tab;
    run(project_room_entry::openProjectRoomReport(&tab, projectRoom(), true, GroupType::UNDEFINED));
    EXPECT_EQ(hitCount(QStringLiteral("GET ")), 0);
}

TEST_F(ProjectRoomTest, BriefingsAreMarkedReadOnlyWhenTheServerAgreed) {
    answer(QStringLiteral("POST briefing/read"), korv::Json{{"ok", false}}, 500);
    auto room = projectRoom();
    EXPECT_FALSE(run(model_room::markProjectRoomBriefingReadAll(room)));
    EXPECT_TRUE(room->hasNewBriefing());

    answer(QStringLiteral("POST briefing/read"), korv::Json{{"ok", true}});
    EXPECT_TRUE(run(model_room::markProjectRoomBriefingReadAll(room)));
    EXPECT_FALSE(room->hasNewBriefing());
}

TEST_F(ProjectRoomTest, TheBriefingTabMarksOncePerVisitAndOnlyWhenShown) {
    ProjectRoomReportParams onActivity;
    onActivity.room = projectRoom();
    onActivity.showBriefing = true;
    ProjectRoomReportPage page(onActivity);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !page.isPreparing(); }));
    EXPECT_EQ(page.currentTab(), 0);
    EXPECT_FALSE(page.briefingMarked());
    page.selectTab(1);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !onActivity.room->hasNewBriefing(); }));
    page.selectTab(0);
    page.selectTab(1);
    EXPECT_EQ(hitCount(QStringLiteral("POST briefing/read")), 1);

    // A briefing date without the right to read briefings: no tabs, no marking.
    ProjectRoomReportParams noRight;
    noRight.room = projectRoom("56");
    noRight.briefingDate = QStringLiteral("2025-03-14");
    ProjectRoomReportPage plain(noRight);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !plain.isPreparing(); }));
    EXPECT_EQ(plain.tabBar(), nullptr);
    EXPECT_FALSE(plain.briefingMarked());

    // Opened from the notice: on the briefing tab, marked at once.
    ProjectRoomReportParams fromNotice = onActivity;
    fromNotice.room = projectRoom("57");
    fromNotice.openBriefing = true;
    ProjectRoomReportPage opened(fromNotice);
    ASSERT_TRUE(korvtest::waitUntil([&] { return opened.briefingMarked(); }));
    EXPECT_EQ(opened.currentTab(), 1);
}

TEST_F(ProjectRoomTest, PdfExportWritesOnceAndCancelWritesNothing) {
    korvtest::TempDir dir;
    ProjectRoomReportParams params;
    params.room = projectRoom();
    params.showBriefing = true;
    ProjectRoomReportPage page(params);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !page.isPreparing(); }));

    dialogs->savePath.reset();  // cancel
    run(page.downloadPdf());
    EXPECT_EQ(dialogs->saveDialogProposals, QStringList{QStringLiteral("3_1_과학_Project__활동보고서.pdf")});
    EXPECT_TRUE(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).empty());
    EXPECT_FALSE(page.isDownloading());

    const QString path = dir.path() + QStringLiteral("/report.pdf");
    dialogs->savePath = path;
    const int before = hitCount(QStringLiteral("GET briefings"));
    auto first = project_room_test::startTask(page.downloadPdf());
    auto second = project_room_test::startTask(page.downloadPdf());  // a second press while the first runs
    ASSERT_TRUE(korvtest::waitUntil([&] { return *first && *second; }));
    EXPECT_EQ(hitCount(QStringLiteral("GET briefings")) - before, 1);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.read(5).startsWith("%PDF"));

    // A path that cannot be written: the failure snack, and the button is back.
    dialogs->savePath = dir.path() + QStringLiteral("/missing/folder/report.pdf");
    run(page.downloadPdf());
    ASSERT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size(), 1u);
    EXPECT_FALSE(page.isDownloading());
    EXPECT_TRUE(page.pdfButton()->isVisibleTo(&page));
}

TEST_F(ProjectRoomTest, OnlyTheCreatorEditsTheCustomAnalysis) {
    ProjectRoomReportParams reader;
    reader.room = projectRoom();
    reader.showBriefing = true;
    ProjectRoomReportPage page(reader);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !page.isPreparing(); }));
    EXPECT_FALSE(page.customButton()->isVisibleTo(&page));
    run(page.openCustomAnalysis());
    EXPECT_EQ(hitCount(QStringLiteral("GET briefing/config")), 0);

    ProjectRoomReportParams creator = reader;
    creator.isCreator = true;
    ProjectRoomReportPage own(creator);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !own.isPreparing(); }));
    EXPECT_TRUE(own.customButton()->isVisibleTo(&own));
    EXPECT_TRUE(ProjectRoomReportPage::customAnalysisAsSheet(599));
    EXPECT_FALSE(ProjectRoomReportPage::customAnalysisAsSheet(600));
}

TEST_F(ProjectRoomTest, ReportPageSnapshots) {
    answer(QStringLiteral("GET briefings"),
           korv::Json{{"items", korv::Json::array({briefingItem("2025-03-14"), briefingItem("2025-03-13", true, "Quiet day")})}});
    korvtest::snapshotInBothThemes(QStringLiteral("project_room_report_page"), [&] {
        ProjectRoomReportParams params;
        params.room = projectRoom();
        params.showBriefing = true;
        params.isCreator = true;
        params.openBriefing = true;
        auto* page = new ProjectRoomReportPage(params);
        page->resize(520, 760);
        EXPECT_TRUE(korvtest::waitUntil([&] { return page->briefingDashboard() != nullptr; }));
        auto* dash = static_cast<ProjectRoomBriefingDashboardPage*>(page->briefingDashboard());
        EXPECT_TRUE(korvtest::waitUntil([&] { return dash->appliedLoads() > 0; }));
        return page;
    });
}
