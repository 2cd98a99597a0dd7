#include "utils/notification_routes_app.h"

#include <QSystemTrayIcon>
#include <QTimer>
#include <QWidget>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/tray_toast_service.h"
#include "models/korv_chat_data.h"
#include "platform/async.h"
#include "platform/desktop_toast_service.h"
#include "services/board/board_navigation.h"
#include "services/groups/group_leave_service.h"
#include "services/notifications/notifications_service.h"
#include "services/notifications/windows_notification_manager.h"
#include "utils/group_routes.h"
#include "utils/root_navigator.h"
#include "views/chat_room/chat_interface_factory.h"
#include "views/desktop_main/box/box_response_leave_guard.h"
#include "views/mobile_main/home/korv_group_home.h"
#include "views/mobile_main/home/korv_home.h"
#include "views/project_room/project_room_report_page.h"

namespace notification_routes_detail {

// Pushes a page that asks to close through closeRequested(); completes when it is gone.
QCoro::Task<void> pushNotificationPage(RootNavigator* navigator, QWidget* page) {
    QObject::connect(page, SIGNAL(closeRequested()), page, SLOT(deleteLater()));
    const auto closed = korv::Completer<korv::Unit>::create();
    QObject::connect(page, &QObject::destroyed, [closed] { closed->complete(korv::Unit{}); });
    navigator->push(page);
    co_await closed->wait();
}

}  // namespace notification_routes_detail

using namespace notification_routes_detail;

bool AppNotificationNavigation::hasNavigator() { return _navigator && _navigator->depth() > 0; }

QCoro::Task<bool> AppNotificationNavigation::confirmLeave() {
    const bool mayLeave = co_await BoxResponseLeaveGuard::confirm();
    co_return mayLeave;
}

QCoro::Task<void> AppNotificationNavigation::openRoom(NotificationRoomRequest request) {
    RootNavigator* navigator = _navigator;
    if (!navigator || !request.chat) co_return;
    const QString target = request.homeGroup ? request.homeGroup->groupCode : QString();
    // A group home of the target group on the stack is reused; every screen
    // above it (or above the first one) goes.
    Korv_GroupHome* reuse = nullptr;
    while (navigator->depth() > 1) {
        QWidget* top = navigator->currentScreen();
        if (auto* home = qobject_cast<Korv_GroupHome*>(top); home && home->group().groupCode == target) {
            reuse = home;
            qaivDebugPrint(QStringLiteral("[CALL-NAV:v2] 같은 그룹 GroupHome 재사용 — 교체 없이 CIF 만 push"));
            break;
        }
        navigator->pop(top);
    }
    if (!reuse && request.homeGroup) {
        // The room pushed over it announces the place; the tab must not.
        auto* home = new Korv_GroupHome(false, *request.homeGroup, request.homeTab, false);
        QObject::connect(home, &Korv_GroupHome::closeRequested, home, [navigator, home] { navigator->pop(home); });
        navigator->push(home);
    }
    chat_interface_factory::Options options;
    options.isNew = request.isNew;
    options.isPrivate = request.isPrivate;
    if (!request.initialMessageCode.isEmpty()) options.initialMessageCode = request.initialMessageCode;
    QWidget* screen =
        chat_interface_factory::buildChatInterfaceWidget(request.chat, QString(), KORVROOMTYPE::undefined, options);
    if (!screen) co_return;
    co_await pushNotificationPage(navigator, screen);
}

QCoro::Task<void> AppNotificationNavigation::openBoardArticle(QString articleId, qint64 boardId, QString groupCode,
                                                             std::optional<qint64> commentId, QString description) {
    co_await board::BoardNotificationNavigator::moveToBoardArticle(std::move(articleId), boardId, std::move(groupCode),
                                                                   commentId, std::move(description));
}

void AppNotificationNavigation::openProjectRoomReport(NotificationReportRequest request) {
    if (!_navigator) return;
    ProjectRoomReportParams params;
    params.room = request.room;
    params.messages = request.messages;
    params.groupType = request.groupType;
    params.isCreator = request.isCreator;
    params.showBriefing = request.mayViewBriefing;
    params.briefingDate = request.mayViewBriefing ? request.briefingDate : std::nullopt;
    params.openBriefing = false;
    korv::runDetached(pushNotificationPage(_navigator, new ProjectRoomReportPage(std::move(params))),
                      "notification:projectReport");
}

void AppNotificationNavigation::moveToGroupList() {
    if (!_navigator) return;
    _navigator->replaceAll(group_routes::makeHome(*_navigator));
}

// ---------------------------------------------------------------- toasts

AppDesktopToasts::AppDesktopToasts(QWidget* mainWindow, std::function<QSystemTrayIcon*()> tray, QObject* parent)
    : QObject(parent),
      _dbus(std::make_unique<korv::FreedesktopToastService>()),
      _mainWindow(mainWindow),
      _tray(std::move(tray)) {
    use(_dbus.get());
    WindowsNotificationManager::instance().setForegroundRaiser([window = _mainWindow] {
        if (!window) throw std::runtime_error("main window is gone");
        notification_routes::raiseWindow(window);
    });
}

AppDesktopToasts::~AppDesktopToasts() {
    auto& manager = WindowsNotificationManager::instance();
    manager.reset();
    manager.setToastService(nullptr);
    manager.setForegroundRaiser({});
    NotificationsService::setToastService(nullptr);
}

void AppDesktopToasts::use(korv::DesktopToastService* service) {
    WindowsNotificationManager::instance().setToastService(service);
    NotificationsService::setToastService(service);
}

korv::DesktopToastService* AppDesktopToasts::active() const { return WindowsNotificationManager::instance().toastService(); }

QCoro::Task<void> AppDesktopToasts::start() {
    QPointer<AppDesktopToasts> self(this);
    co_await NotificationsService::initializeLocalNotifications();
    if (!self) co_return;
    if (NotificationsService::isToastServiceReady()) co_return;
    QSystemTrayIcon* tray = _tray ? _tray() : nullptr;
    if (!tray) {
        qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] no notification server and no tray: toasts are not shown"));
        co_return;
    }
    _trayToasts = std::make_unique<TrayToastService>(tray);
    use(_trayToasts.get());
    qaivDebugPrint(QStringLiteral("[WINDOWS_NOTI] no notification server: toasts go to the tray"));
}

// ---------------------------------------------------------------- removed from group

namespace notification_routes {

void raiseWindow(QWidget* window) {
    if (!window) return;
    if (window->isMinimized()) {
        window->showNormal();
    } else {
        window->show();
    }
    window->raise();
    window->activateWindow();
}

namespace {
QCoro::Task<void> cleanupAndList(QString groupCode) {
    co_await GroupLeaveService::cleanupLocalGroupData(groupCode);
    NotificationsProvider::moveToGroupList();
}

QCoro::Task<bool> confirmRemoved(QString groupCode) {
    korv::runDetached(cleanupAndList(groupCode), "GroupLeave:cleanup");
    co_return true;
}

// The retries end with the window: its navigator goes with it.
void tryShowRemoved(QPointer<QWidget> window, RootNavigator* navigator, QString groupCode, QString groupName, int attempt) {
    if (!window) return;
    QWidget* context = navigator ? navigator->overlay() : nullptr;
    if (!context) {
        const int next = attempt + 1;
        if (next >= 11) {
            qaivDebugPrint(QStringLiteral("[GroupLeave] showRemovedFromGroupDialog: context null 10회 재시도 실패, 강제 정리"));
            korv::runDetached(cleanupAndList(groupCode), "GroupLeave:forcedCleanup");
            return;
        }
        qaivDebugPrint(QStringLiteral("[GroupLeave] showRemovedFromGroupDialog: context null, 재시도 #") + QString::number(next));
        QTimer::singleShot(500, window, [window, navigator, groupCode, groupName, next] {
            tryShowRemoved(window, navigator, groupCode, groupName, next);
        });
        return;
    }
    using korv_localization::getLocalizedLabel;
    QString message = getLocalizedLabel(QStringLiteral("leave_group_removed_desc"));
    if (!groupName.isEmpty()) message = QLatin1Char('[') + groupName + QStringLiteral("]\n\n") + message;
    korv::runDetached(lib_korv_ui::showKorvLockedDialog(context, getLocalizedLabel(QStringLiteral("leave_group_removed_title")),
                                                        message, getLocalizedLabel(QStringLiteral("leave_group_removed_confirm")),
                                                        [groupCode] { return confirmRemoved(groupCode); }),
                      "GroupLeave:dialog");
}
}  // namespace

void showRemovedFromGroup(QWidget* window, RootNavigator* navigator, const QString& groupCode, const QString& groupName) {
    tryShowRemoved(QPointer<QWidget>(window), navigator, groupCode, groupName, 0);
}

}  // namespace notification_routes
