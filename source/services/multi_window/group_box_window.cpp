#include "services/multi_window/group_box_window.h"
#include "common/korv_clock.h"

#include <algorithm>
#include <map>

#include <QTimer>
#include <qcoro/qcorotimer.h>

#include "common/debug_log.h"
#include "models/group_main.h"
#include "models/user.h"
#include "lib_data/http_helpers/keyed_single_flight.h"
#include "platform/async.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_scope_registry.h"

using korv::Json;

std::function<std::optional<double>()> GroupBoxWindowLauncher::openingViewHeight;
int GroupBoxWindowLauncher::createDelayMs = 500;

double groupBoxMinimumHeight(double viewHeight) {
    constexpr double kFloor = 512;
    const double scaled = 960 * std::clamp(viewHeight / 1080, 0.5, 1.0);
    // std::clamp with an upper bound below the lower one is undefined.
    const double ceiling = std::max(kFloor, viewHeight - 40);
    return std::clamp(scaled, kFloor, ceiling);
}

GroupBoxWindowFrame groupBoxWindowFrame(const QRect& workArea, std::optional<double> openingViewHeight) {
    GroupBoxWindowFrame frame;
    const double view = openingViewHeight.value_or(workArea.height());
    // A screen smaller than the minimum still gets the minimum.
    frame.minimum = QSize(960, qRound(groupBoxMinimumHeight(view)));
    frame.geometry = placeInWorkArea(QSize(1440, 1024), frame.minimum, workArea);
    return frame;
}

namespace group_box_detail {

const QString kTool = QStringLiteral("group_box_window");

std::unique_ptr<korv::KeyedSingleFlight<GroupBoxWindowResult>>& openingByGroup() {
    static auto m = std::make_unique<korv::KeyedSingleFlight<GroupBoxWindowResult>>();
    return m;
}

QString groupKey(const QString& userCode, const QString& groupCode) {
    return QString::fromStdString(Json::array({userCode.toStdString(), groupCode.toStdString()}).dump());
}

GroupBoxWindowResult notCreated() { return GroupBoxWindowResult{}; }

// Binds the ticket to the window; a window that cannot be bound is closed.
QCoro::Task<bool> bindGroupWindow(WindowTicketPtr ticket, int windowId) {
    if (WindowScopeRegistry::attach(ticket, windowId)) co_return true;
    if (ticket->windowId != windowId) {
        const WindowCloseReason reason = ticket->closeReason.value_or(WindowCloseReason::ownerClosed);
        if (auto closer = WindowScopeRegistry::closer()) {
            try {
                auto closing = closer(windowId, reason);
                co_await std::move(closing);
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[SUBWINDOW] 창 닫기 실패 windowId:") + QString::number(windowId) +
                               QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
            }
        }
    }
    co_return false;
}

QStringList filesOf(const Json& files) {
    QStringList out;
    for (const Json& f : files) out << QString::fromStdString(f.get<std::string>());
    return out;
}

Json filesJson(const QStringList& files) {
    Json out = Json::array();
    for (const QString& f : files) out.push_back(f.toStdString());
    return out;
}

// The group's window found by its known id or by asking the windows
// "whichGroup"; none when the group has no window.
QCoro::Task<std::optional<GroupBoxWindowResult>> focusExisting(WindowTicketPtr ticket, QString groupCode,
                                                               QStringList files) {
    auto channel = MultiWindowChannel::instance();
    const QList<int> live = co_await channel->subWindowIds();
    std::optional<int> found;
    if (ticket->windowId && live.contains(*ticket->windowId)) found = ticket->windowId;
    if (!found) {
        for (int id : live) {
            try {
                auto asked = channel->invokeMethod(id, QStringLiteral("whichGroup"), Json());
                const Json answer = co_await std::move(asked);
                // Tool windows answer nothing and are never taken.
                if (answer.is_string() && QString::fromStdString(answer.get<std::string>()) == groupCode) {
                    found = id;
                    break;
                }
            } catch (const std::exception& e) {
                qaivDebugPrint(QStringLiteral("[SUBWINDOW] whichGroup 응답 없음 windowId:") + QString::number(id) +
                               QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
            }
        }
    }
    if (!found) co_return std::nullopt;
    const int id = *found;
    auto bound = bindGroupWindow(ticket, id);
    if (!co_await std::move(bound)) co_return notCreated();
    qaivDebugPrint(QStringLiteral("[SUBWINDOW] 같은 그룹 창 존재 — 포커스 이동 windowId:") + QString::number(id) +
                   QStringLiteral(" group:") + groupCode);
    std::optional<NewBoxHandoff> handoff;
    if (!files.isEmpty()) {
        try {
            auto handed = channel->invokeMethod(id, QStringLiteral("openNewBoxWithFiles"), filesJson(files));
            const Json taken = co_await std::move(handed);
            handoff = taken == Json(true) ? NewBoxHandoff::delivered : NewBoxHandoff::busy;
        } catch (const std::exception& e) {
            handoff = NewBoxHandoff::failed;
            qaivDebugPrint(QStringLiteral("[SUBWINDOW] 새 박스 파일 전달 실패 windowId:") + QString::number(id) +
                           QStringLiteral(" (") + QString::fromUtf8(e.what()) + QLatin1Char(')'));
        }
    }
    if (!WindowScopeRegistry::isLive(ticket)) co_return notCreated();
    channel->showWindow(id);
    GroupBoxWindowResult result;
    result.windowId = id;
    result.handoff = handoff;
    co_return result;
}

QCoro::Task<GroupBoxWindowResult> findOrCreate(WindowTicketPtr ticket, QString groupCode, QString groupName,
                                               QString startArgument, QStringList files) {
    auto looked = focusExisting(ticket, groupCode, files);
    if (auto existing = co_await std::move(looked)) co_return *existing;
    auto paused = korv::sleepFor(korv::processContext(), std::chrono::milliseconds(GroupBoxWindowLauncher::createDelayMs));
    co_await std::move(paused);
    if (!WindowScopeRegistry::isLive(ticket)) co_return notCreated();
    auto channel = MultiWindowChannel::instance();
    auto created = channel->createWindow(startArgument);
    const int id = co_await std::move(created);
    auto bound = bindGroupWindow(ticket, id);
    if (!co_await std::move(bound)) co_return notCreated();
    if (!WindowScopeRegistry::isLive(ticket)) co_return notCreated();
    const auto metrics = channel->fitMetrics(MultiWindowChannel::kMainWindowId);
    const QRect area = metrics ? metrics->area.toRect() : QRect(0, 0, 1440, 1024);
    const auto view = GroupBoxWindowLauncher::openingViewHeight ? GroupBoxWindowLauncher::openingViewHeight()
                                                                : std::nullopt;
    const GroupBoxWindowFrame frame = groupBoxWindowFrame(area, view);
    channel->setWindowFrame(id, WindowFrame{frame.geometry, frame.minimum});
    channel->setWindowTitle(id, groupName);
    channel->showWindow(id);
    const QList<int> live = co_await channel->subWindowIds();
    if (!WindowScopeRegistry::isLive(ticket)) co_return notCreated();
    GroupBoxWindowResult result;
    result.created = true;
    result.windowId = id;
    result.windowIds = live;
    // New-box files travel in the start argument.
    if (!files.isEmpty()) result.handoff = NewBoxHandoff::delivered;
    co_return result;
}

QCoro::Task<GroupBoxWindowResult> trackedOpen(WindowTicketPtr ticket, QString groupCode, QString groupName,
                                              QString startArgument, QStringList files) {
    GroupBoxWindowResult result;
    try {
        auto found = findOrCreate(ticket, groupCode, groupName, startArgument, files);
        result = co_await std::move(found);
    } catch (...) {
        if (!ticket->windowId) WindowScopeRegistry::discard(ticket);
        throw;
    }
    if (!ticket->windowId) WindowScopeRegistry::discard(ticket);
    co_return result;
}

}  // namespace group_box_detail

using namespace group_box_detail;

QString GroupBoxWindowLauncher::startArgument(const Json& group, const Json& user, const GroupBoxWindowOptions& options) {
    Json groupInfo = group;
    if (groupInfo.is_object()) groupInfo["groupimage_pixelinfo"] = nullptr;
    Json args3 = Json::object();
    args3["groupinfo"] = groupInfo;
    args3["userinfo"] = user;
    if (!options.newBoxFiles.isEmpty()) args3["newBoxFiles"] = filesJson(options.newBoxFiles);
    if (options.chatRequest) args3["openBoxFromChat"] = *options.chatRequest;
    Json start = Json::object();
    start["args1"] = "Sub window";
    start["args2"] = 100;
    start["args3"] = std::move(args3);
    start["business"] = "";
    return QString::fromStdString(start.dump());
}

QCoro::Task<GroupBoxWindowResult> GroupBoxWindowLauncher::open(const GroupMain& group, const User& user,
                                                               GroupBoxWindowOptions options) {
    const QString userCode = user.userCode;
    const QString groupCode = group.groupCode;
    if (userCode.isEmpty() || userCode == QLatin1String("0")) co_return notCreated();
    const QString key = groupKey(userCode, groupCode);
    if (openingByGroup()->isInFlight(key)) {
        // Files while the window is still opening are not queued.
        if (!options.newBoxFiles.isEmpty()) {
            GroupBoxWindowResult busy;
            busy.handoff = NewBoxHandoff::windowOpening;
            co_return busy;
        }
        auto joined = openingByGroup()->run(key, {});
        GroupBoxWindowResult shared = co_await std::move(joined);
        shared.created = false;
        shared.handoff.reset();
        co_return shared;
    }
    WindowScope scope;
    scope.account = userCode;
    scope.group = groupCode;
    WindowTicketOptions ticketOptions;
    ticketOptions.receivesToolPush = false;
    ticketOptions.closeOnGroupSwitch = false;
    const WindowTicketPtr ticket = WindowScopeRegistry::issue(key, kTool, scope, ticketOptions);
    const QString argument = startArgument(group.toJson(), user.toJson(), options);
    auto flight = openingByGroup()->start(
        key, [ticket, groupCode, name = group.groupName, argument, files = options.newBoxFiles] {
            return trackedOpen(ticket, groupCode, name, argument, files);
        });
    co_return co_await flight->wait();
}

void GroupBoxWindowLauncher::resetForTesting() {
    openingByGroup() = std::make_unique<korv::KeyedSingleFlight<GroupBoxWindowResult>>();
}
