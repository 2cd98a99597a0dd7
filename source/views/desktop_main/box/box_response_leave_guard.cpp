#include "views/desktop_main/box/box_response_leave_guard.h"

#include <map>

namespace {
struct LeaveGuards {
    std::map<int, BoxResponseLeaveGuard::Ask> screens;
    int nextId = 1;
    bool confirming = false;
};
LeaveGuards& leaveGuards() {
    static LeaveGuards r;
    return r;
}
}  // namespace

int BoxResponseLeaveGuard::registerScreen(Ask ask) {
    auto& r = leaveGuards();
    const int id = r.nextId++;
    r.screens[id] = std::move(ask);
    return id;
}

void BoxResponseLeaveGuard::unregisterScreen(int id) { leaveGuards().screens.erase(id); }

int BoxResponseLeaveGuard::registeredCount() { return static_cast<int>(leaveGuards().screens.size()); }

QCoro::Task<bool> BoxResponseLeaveGuard::confirm() {
    auto& r = leaveGuards();
    if (r.screens.empty()) co_return true;
    if (r.confirming) co_return false;
    r.confirming = true;
    std::vector<Ask> asks;
    for (auto it = r.screens.rbegin(); it != r.screens.rend(); ++it) asks.push_back(it->second);
    bool ok = true;
    try {
        for (auto& ask : asks) {
            const bool agreed = co_await ask();
            if (!agreed) {
                ok = false;
                break;
            }
        }
    } catch (...) {
        ok = false;
    }
    leaveGuards().confirming = false;
    co_return ok;
}
