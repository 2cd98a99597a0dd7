#include "views/project_room/project_room_report_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/navigation/korv_navigation_bar.h"
#include "library_widgets/shell/korv_look.h"
#include "models/project_room_operations.h"
#include "platform/async.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "views/project_room/briefing_dashboard_page.h"
#include "views/project_room/custom_analysis_dialog.h"
#include "views/project_room/project_room_seams.h"

namespace report_page_detail {
QString rpLabel(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QToolButton* barIconButton(const QString& text, const QString& tooltip, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setToolTip(tooltip);
    b->setAccessibleName(tooltip);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}
}  // namespace report_page_detail

using namespace report_page_detail;

ProjectRoomReportPage::ProjectRoomReportPage(ProjectRoomReportParams params, QWidget* parent)
    : QWidget(parent), _params(std::move(params)) {
    setObjectName(QStringLiteral("ProjectRoomReportPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 0, 0, 0);
    _customButton = barIconButton(QStringLiteral("✦"), rpLabel("report_custom_request"), actions);
    _customButton->setObjectName(QStringLiteral("customAnalysisButton"));
    connect(_customButton, &QToolButton::clicked, this,
            [this] { korv::runDetached(openCustomAnalysis(), "REPORT.customAnalysis"); });
    _pdfButton = barIconButton(QStringLiteral("⤓"), rpLabel("report_download_pdf"), actions);
    _pdfButton->setObjectName(QStringLiteral("reportPdfButton"));
    connect(_pdfButton, &QToolButton::clicked, this, [this] { korv::runDetached(downloadPdf(), "REPORT.pdf"); });
    _pdfBusy = new QLabel(QStringLiteral("…"), actions);
    _pdfBusy->setFixedSize(18, 18);
    actionRow->addWidget(_customButton);
    actionRow->addWidget(_pdfButton);
    actionRow->addWidget(_pdfBusy);

    lib_korv_ui::KorvNavigationBarOptions options;
    options.customButtonWidget = actions;
    options.onCloseEvent = [this] { emit closeRequested(); };
    _bar = new lib_korv_ui::KorvNavigationBar(
        lib_korv_ui::KorvAppBarType::setting,
        rpLabel(_params.showBriefing ? "chat_project_activity_report" : "chat_activity_report"), options, this);
    column->addWidget(_bar);

    _loadingBox = new QWidget(this);
    {
        auto* v = new QVBoxLayout(_loadingBox);
        v->addStretch();
        KorvDotsBounceConfig dots;
        dots.color = lib_korv_ui::KorvTheme::current().onSurface;
        v->addWidget(new KorvDotsBounceIndicator(dots, _loadingBox), 0, Qt::AlignHCenter);
        v->addSpacing(12);
        auto* text = new QLabel(rpLabel("report_loading"), _loadingBox);
        QFont f = text->font();
        f.setPixelSize(13);
        text->setFont(f);
        v->addWidget(text, 0, Qt::AlignHCenter);
        v->addStretch();
    }
    column->addWidget(_loadingBox, 1);
    rebuildActions();
    korv::runDetached(prepare(), "REPORT.prepare");
}

ProjectRoomReportPage::~ProjectRoomReportPage() {
    if (_snack) _snack->close();
}

QCoro::Task<void> ProjectRoomReportPage::prepare() {
    QPointer<ProjectRoomReportPage> self(this);
    const QString roomCode = _params.room ? _params.room->roomcode : QString();
    if (const auto pending = ChatMessageListController::pendingFullLoad(roomCode)) {
        try {
            co_await pending->wait(this);
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[REPORT] full load failed, showing what is held: ") + QString::fromUtf8(e.what()));
        }
    }
    if (!self) co_return;
    _preparing = false;
    buildReady();
}

void ProjectRoomReportPage::buildReady() {
    auto* column = static_cast<QVBoxLayout*>(layout());
    _loadingBox->hide();
    QWidget* analytics = RoomAnalyticsSink::instance().createDashboard(_params.room, _params.messages, _params.groupType);
    if (!_params.showBriefing) {
        column->addWidget(analytics, 1);
        rebuildActions();
        return;
    }
    _tabs = new QTabBar(this);
    _tabs->setObjectName(QStringLiteral("reportTabs"));
    _tabs->setExpanding(true);
    _tabs->addTab(rpLabel("report_tab_activity"));
    _tabs->addTab(rpLabel("report_tab_daily_briefing"));
    _stack = new QStackedWidget(this);
    _stack->addWidget(analytics);
    BriefingDashboardParams dash;
    dash.room = _params.room;
    dash.messages = _params.messages;
    dash.groupType = _params.groupType;
    dash.briefingDate = _params.briefingDate;
    _briefingPage = new ProjectRoomBriefingDashboardPage(dash, this);
    _stack->addWidget(_briefingPage);
    column->addWidget(_tabs);
    column->addWidget(_stack, 1);
    const int initial = (_params.briefingDate || _params.openBriefing) ? 1 : 0;
    connect(_tabs, &QTabBar::currentChanged, this, [this](int index) {
        _stack->setCurrentIndex(index);
        if (index == 1) markBriefingTabRead();
    });
    _tabs->setCurrentIndex(initial);
    _stack->setCurrentIndex(initial);
    if (initial == 1) markBriefingTabRead();
    rebuildActions();
}

int ProjectRoomReportPage::currentTab() const { return _tabs ? _tabs->currentIndex() : 0; }
void ProjectRoomReportPage::selectTab(int index) {
    if (_tabs) _tabs->setCurrentIndex(index);
}

// Once per visit; the room loses its unread mark only when the server agreed.
void ProjectRoomReportPage::markBriefingTabRead() {
    if (_briefingMarked || !_params.showBriefing || !_params.room) return;
    _briefingMarked = true;
    korv::runDetached(
        [](RoomMainPtr room) -> QCoro::Task<void> {
            const bool ok = co_await model_room::markProjectRoomBriefingReadAll(room);
            if (!ok) qaivDebugPrint(QStringLiteral("[REPORT] marking briefings read refused for room ") + room->roomcode);
        }(_params.room),
        "REPORT.markRead");
}

void ProjectRoomReportPage::rebuildActions() {
    const bool ready = !_preparing;
    _pdfButton->setVisible(ready && !_downloading);
    _pdfBusy->setVisible(ready && _downloading);
    _customButton->setVisible(ready && _params.showBriefing && _params.isCreator);
    _customButton->setEnabled(!_downloading);
}

void ProjectRoomReportPage::snack(const QString& text) {
    project_room_ui::replaceSnack(_snack, this, text);
}

QCoro::Task<void> ProjectRoomReportPage::downloadPdf() {
    if (_downloading || !_params.room) co_return;
    _downloading = true;
    rebuildActions();
    QPointer<ProjectRoomReportPage> self(this);
    ReportPdfRequest request;
    request.groupType = _params.groupType;
    request.includeBriefings = _params.showBriefing;
    request.messages = _params.messages;
    request.room = _params.room;
    if (_params.showBriefing) {
        auto briefings = korv::startDetached(model_room::fetchProjectRoomBriefingsResult(_params.room->roomcode));
        auto activity = korv::startDetached(model_room::fetchProjectRoomActivity(_params.room->roomcode));
        try {
            const ProjectRoomBriefingsResult b = co_await briefings->wait(this);
            const auto a = co_await activity->wait(this);
            if (b.statusCode || b.failed || !a) throw std::runtime_error("briefings or activity unavailable");
            request.briefings = b.briefings;
            request.activity = a;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("[REPORT] PDF without briefings: ") + QString::fromUtf8(e.what()));
            request.briefings.clear();
            request.activity.reset();
        }
        if (!self) co_return;
    }
    try {
        auto built = korv::startDetached(RoomAnalyticsSink::instance().buildReportPdf(request));
        const QByteArray bytes = co_await built->wait(this);
        if (!self) co_return;
        co_await project_room_ui::saveThroughDialog(this, rpLabel("report_save_dialog_title"),
                                                    project_room_files::reportFileName(*_params.room), bytes);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[REPORT] PDF export failed: ") + QString::fromUtf8(e.what()));
        if (self) snack(rpLabel("report_pdf_gen_failed"));
    }
    if (!self) co_return;
    _downloading = false;
    rebuildActions();
}

QCoro::Task<void> ProjectRoomReportPage::openCustomAnalysis() {
    // Only the room's creator edits what the server adds to its briefings.
    if (!_params.showBriefing || !_params.isCreator || !_params.room || _downloading) co_return;
    QPointer<ProjectRoomReportPage> self(this);
    const bool asSheet = customAnalysisAsSheet(window()->width());
    auto* dialog = new CustomAnalysisDialog(_params.room->roomcode, asSheet, this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<CustomAnalysisDialog> guard(dialog);
    const auto closed = korv::Completer<QString>::create();
    connect(dialog, &QDialog::finished, this, [closed, guard](int) { closed->complete(guard ? guard->outcome() : QString()); });
    dialog->open();
    const QString outcome = co_await closed->wait(this);
    if (!self) co_return;
    if (outcome == QLatin1String("saved")) snack(rpLabel("report_custom_request_saved"));
}
