#pragma once
// The report screen of a project room: the room analytics dashboard and, for
// users who may read the briefings, a second tab with the briefing dashboard.
// Showing that tab marks the room's briefings read on the server (once per
// visit). The page exports the report as a PDF and lets the room's creator
// open the custom analysis editor.
#include <memory>
#include <optional>

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "models/chat_message.h"
#include "models/group/group_type.h"
#include "models/room_main.h"

class QStackedWidget;
class QTabBar;
class QToolButton;
class QLabel;
namespace lib_korv_ui {
class DialogHandle;
class KorvNavigationBar;
}  // namespace lib_korv_ui

struct ProjectRoomReportParams {
    RoomMainPtr room;
    QList<ChatMessagePtr> messages;
    GroupType groupType = GroupType::UNDEFINED;
    bool showBriefing = false;
    bool isCreator = false;
    std::optional<QString> briefingDate;
    bool openBriefing = false;
};

class ProjectRoomReportPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogMinWidth = 600;
    explicit ProjectRoomReportPage(ProjectRoomReportParams params, QWidget* parent = nullptr);
    ~ProjectRoomReportPage() override;

    const ProjectRoomReportParams& params() const { return _params; }
    bool isPreparing() const { return _preparing; }
    bool isDownloading() const { return _downloading; }
    bool briefingMarked() const { return _briefingMarked; }
    // The task that marks read, while it runs or after (null before marking).
    int currentTab() const;
    void selectTab(int index);
    // The custom analysis editor's form for a window of this width.
    static bool customAnalysisAsSheet(int windowWidth) { return windowWidth < kDialogMinWidth; }

    QCoro::Task<void> downloadPdf();
    QCoro::Task<void> openCustomAnalysis();

    QTabBar* tabBar() const { return _tabs; }
    QToolButton* pdfButton() const { return _pdfButton; }
    QToolButton* customButton() const { return _customButton; }
    QWidget* briefingDashboard() const { return _briefingPage; }

Q_SIGNALS:
    void closeRequested();

private:
    QCoro::Task<void> prepare();
    void buildReady();
    void markBriefingTabRead();
    void rebuildActions();
    void snack(const QString& text);

    ProjectRoomReportParams _params;
    bool _preparing = true;
    bool _downloading = false;
    bool _briefingMarked = false;

    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
    QWidget* _loadingBox = nullptr;
    QTabBar* _tabs = nullptr;
    QStackedWidget* _stack = nullptr;
    QWidget* _briefingPage = nullptr;
    QToolButton* _pdfButton = nullptr;
    QToolButton* _customButton = nullptr;
    QLabel* _pdfBusy = nullptr;
    std::shared_ptr<lib_korv_ui::DialogHandle> _snack;
};
