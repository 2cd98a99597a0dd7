#include "services/board/board_navigation.h"

#include "common/debug_log.h"
#include "platform/async.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "services/board/remote_board_data_source.h"

namespace board {

namespace navigation_detail {

struct Guard {
    bool busy = false;
    std::optional<korv::SteadyPoint> lastCall;
    std::optional<QString> lastArticleId;
};

Guard& guard() {
    static Guard g;
    return g;
}

// Clears the busy flag on every way out of an accepted call.
struct BusyScope {
    ~BusyScope() { guard().busy = false; }
};

// Set while the call moves the user to another group; cleared on every way out.
struct AutoNavigationScope {
    AutoNavigationScope() { KORV_INTERFACE_PROVIDER::instance().setAutoNavigationFlag(true); }
    ~AutoNavigationScope() { KORV_INTERFACE_PROVIDER::instance().setAutoNavigationFlag(false); }
};

// Tells the real-time server that the user is on the group's board.
QCoro::Task<void> announceBoardPresence(QString groupCode) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    Json signal = Json::object();
    signal["connectionCode"] = "msc";
    signal["buildnumber"] = KORV_DEVICE_PROVIDER::instance().buildNumber;
    signal["usercode"] = me.userCode.toStdString();
    signal["username"] = me.userName.toStdString();
    signal["groupcode"] = groupCode.toStdString();
    signal["roomcode"] = "production_board";
    signal["msgcode"] = "";
    signal["receivers"] = Json::array();
    signal["state"] = "online";
    auto& socket = KORV_SOCKETSERVICE_PROVIDER::instance();
    socket.presenceSignal = signal;
    co_await socket.sendInitialSignalToServer(groupCode);
}

}  // namespace navigation_detail

using namespace navigation_detail;

QCoro::Task<void> BoardPages::openArticle(std::shared_ptr<GroupMain>, qint64, Article, std::optional<qint64>) {
    notWired("openArticle");
    co_return;
}

void BoardNotificationNavigator::resetGuard() { guard() = Guard{}; }

QCoro::Task<std::optional<Article>> BoardNotificationNavigator::fetchArticle(QString articleId) {
    try {
        RemoteBoardDataSource remote(ApiConfig::current(), AuthService{}, std::chrono::seconds(15));
        co_return co_await remote.getArticle(articleId);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[moveToBoardArticle] _fetchArticle error: ") + QString::fromUtf8(e.what()));
        co_return std::nullopt;
    }
}

QCoro::Task<void> BoardNotificationNavigator::moveToBoardArticle(QString articleId, qint64 boardId, QString groupCode,
                                                                 std::optional<qint64> commentId, QString desc) {
    Guard& g = guard();
    const korv::SteadyPoint now = korv::steadyNow();
    if (g.busy && g.lastArticleId == articleId && g.lastCall && now - *g.lastCall < kDuplicateWindow) {
        qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Duplicate call ignored (articleId: ") + articleId +
                       QStringLiteral(", prev desc: ") + desc + QStringLiteral(")"));
        co_return;
    }
    g.busy = true;
    g.lastCall = now;
    g.lastArticleId = articleId;
    BusyScope busy;
    try {
        co_await KORV_INTERFACE_PROVIDER::instance().waitForLoadAppInitDone();
        std::shared_ptr<GroupMain> group;
        for (const auto& candidate : KORV_GROUP_PROVIDER::instance().userGroups()) {
            if (candidate && candidate->groupCode == groupCode) {
                group = candidate;
                break;
            }
        }
        if (!group) {
            qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Group not found: ") + groupCode);
            co_return;
        }
        AutoNavigationScope autoNavigation;
        auto& session = KORV_INTERFACE_PROVIDER::instance();
        KORV_GROUP_PROVIDER::instance().setCurrentGroup(group);
        co_await session.ensureGroupMembersLoaded(groupCode);
        group->getGroupMembers();
        const GroupMain groupCopy = *group;
        const User me = session.loginUserInfo();
        co_await session.updateLoginUserInfo(groupCopy, me);
        const std::optional<Article> article = co_await fetchArticle(articleId);
        if (!article) {
            qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Article not found or deleted: ") + articleId);
            co_return;
        }
        co_await BoardPages::instance().openArticle(group, boardId, *article, commentId);
        // Sent on its own: a link that is down must not hold the navigation (and its guard) open.
        korv::runDetached(announceBoardPresence(groupCode), "board presence");
        Badgeprovider::instance().updateBddgeCount(QStringLiteral("board_notification_navigator / moveToBoardArticle end"));
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[moveToBoardArticle] Error: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace board
