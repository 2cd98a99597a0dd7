#include "utils/media_viewer_app.h"

#include <QWidget>

#include "common/debug_log.h"
#include "common/staff_checks.h"
#include "lib_data/transfer_helper_downloads.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"
#include "services/chat_send/share_to_friend.h"
#include "services/multi_window/window_language_sync.h"
#include "utils/root_navigator.h"
#include "views/media_viewer/image_info_dialog.h"
#include "views/media_viewer/media_viewer_window_service.h"
#include "views/media_viewer/photo_editor.h"

using korv::Json;

namespace {

QCoro::Task<void> openMediaWindow(QPointer<QWidget> context, QList<Json> items, std::optional<QString> group,
                                  std::optional<QString> room, int index) {
    if (!context) co_return;
    bool handled = false;
    try {
        QCoro::Task<bool> opening = MediaViewerWindowService::open(context, items, group, room, index, true);
        handled = co_await std::move(opening);
    } catch (const std::exception& e) {
        qaivDebugMEDIA(QStringLiteral("open_refused ") + QString::fromUtf8(e.what()));
    }
    // The in-app viewer is not part of the desktop program: say so instead of nothing.
    if (!handled && context) {
        QCoro::Task<void> alerting = lib_korv_ui::showKorvAdaptiveAlert(
            context, QString(), QString(), QStringLiteral("media_list_load_failed"));
        co_await std::move(alerting);
    }
}

}  // namespace

AppMediaViewer::AppMediaViewer(QWidget* mainWindow, RootNavigator* navigator, bool subWindow)
    : _mainWindow(mainWindow), _subWindow(subWindow) {
    auto& hooks = MediaViewerWindowService::hooks();
    hooks.alert = [](QWidget* context, QString text) -> QCoro::Task<void> {
        QCoro::Task<void> alerting = lib_korv_ui::showKorvAdaptiveAlert(context, QString(), text);
        co_await std::move(alerting);
    };
    hooks.share = [](QWidget* context, Json entry, std::function<bool()> canContinue) -> QCoro::Task<bool> {
        ShareToFriendOptions options;
        options.canContinue = std::move(canContinue);
        options.datalist = QList<Json>{std::move(entry)};
        const User sharer = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        QCoro::Task<ShareToFriendResult> sharing = shareTofriend(context, sharer, std::move(options));
        const ShareToFriendResult result = co_await std::move(sharing);
        co_return result == ShareToFriendResult::sentInApp;
    };
    hooks.jump = [](QString msgCode, QString roomCode) -> QCoro::Task<void> {
        QCoro::Task<void> moving = NotificationsProvider::moveToCIFByMsgCode(
            msgCode, QStringLiteral("media tool message jump"), false, std::optional<QString>(roomCode));
        co_await std::move(moving);
    };
    hooks.showInfo = [](QWidget* context, std::optional<QString> cached, std::optional<QString> url,
                        std::optional<Json> analysis) -> QCoro::Task<void> {
        QCoro::Task<void> showing = ImageInfoDialog::show(context, cached, url, analysis);
        co_await std::move(showing);
    };
    hooks.cachedFile = [](QString url) { return transfer_helper::getCachedFileFromUrl(url); };
    QPointer<QWidget> window(mainWindow);
    hooks.raiseOwner = [window] {
        if (!window) return;
        window->show();
        window->raise();
        window->activateWindow();
    };
    hooks.isDark = [] { return lib_korv_ui::KorvTheme::current().isDark; };
    hooks.navigatorContext = [navigator]() -> QWidget* { return navigator ? navigator->overlay() : nullptr; };
    const auto staff = [] { return isHALVEK_CREW_RND(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode); };
    hooks.isStaff = staff;
    ImageInfoDialog::isStaff = staff;
    MediaViewerWindowService::install();
    // The main window tells its media windows the new language's title.
    if (!subWindow) {
        _language = QObject::connect(&WindowLanguageSync::instance(), &WindowLanguageSync::languageChanged,
                                     [](const QString&) {
                                         korv::runDetached(MediaViewerWindowService::appLanguageChanged(), "media titles");
                                     });
    }
}

AppMediaViewer::~AppMediaViewer() {
    QObject::disconnect(_language);
    // Edited photos do not outlive the program (the main window goes last).
    if (!_subWindow) removeEditedPhotos();
    MediaViewerWindowService::hooks() = {};
    ImageInfoDialog::isStaff = {};
    for (const char* action : {"media.page", "media.status", "media.authorize", "media.action", "media.job"})
        WindowBridge::unhandle(QString::fromLatin1(action));
}

void AppMediaViewer::messageChanged(const Json& data) { MediaViewerWindowService::messageChanged(data); }

void AppMediaViewer::roomInformationChanged() {
    korv::runDetached(MediaViewerWindowService::roomInformationChanged(), "media room information");
}

void AppMediaViewer::roomArrived(const QString& groupCode, const QString& roomCode, const QString& messageCode) {
    MediaViewerWindowService::roomArrived(groupCode, roomCode, messageCode);
}

void AppMediaViewer::openMediaViewer(QWidget* context, QList<Json> items, int index,
                                     std::function<void(const QString&)>, const QString& roomCode,
                                     const QString& groupCode) {
    std::optional<QString> group;
    std::optional<QString> room;
    if (!groupCode.isEmpty()) group = groupCode;
    if (!roomCode.isEmpty()) room = roomCode;
    korv::runDetached(openMediaWindow(context, std::move(items), group, room, index), "media viewer open");
}

QList<Json> AppMediaViewer::replyThreadItems(const Json& items) {
    QList<Json> out;
    if (!items.is_array()) return out;
    for (const Json& entry : items) {
        if (!entry.is_object()) continue;
        Json map = entry;
        if (entry.contains("type") && entry["type"].is_string()) map["content_type"] = entry["type"];
        if (entry.contains("thumb") && entry["thumb"].is_string()) map["thumb_w256"] = entry["thumb"];
        out << map;
    }
    return out;
}

void AppMediaViewer::openMediaViewer(QWidget* context, Json items, int index) {
    korv::runDetached(openMediaWindow(context, replyThreadItems(items), std::nullopt, std::nullopt, index),
                      "media viewer open");
}

QCoro::Task<std::optional<QString>> AppMediaViewer::pickAndEditKorvPhoto(QWidget* context, std::function<bool()> stillCurrent) {
    QCoro::Task<std::optional<QString>> editing = ::pickAndEditKorvPhoto(context, std::move(stillCurrent));
    co_return co_await std::move(editing);
}
