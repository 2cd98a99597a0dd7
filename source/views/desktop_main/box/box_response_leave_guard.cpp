#include "views/desktop_main/box/box_response_leave_guard.h"

#include <map>

namespace {
struct Registry {
    std::map<int, BoxResponseLeaveGuard::Ask> screens;
    int nextId = 1;
    bool confirming = false;
};
Registry& registry() {
    static Registry r;
    return r;
}
}  // namespace

int BoxResponseLeaveGuard::registerScreen(Ask ask) {
    auto& r = registry();
    const int id = r.nextId++;
    r.screens[id] = std::move(ask);
    return id;
}

void BoxResponseLeaveGuard::unregisterScreen(int id) { registry().screens.erase(id); }

int BoxResponseLeaveGuard::registeredCount() { return static_cast<int>(registry().screens.size()); }

QCoro::Task<bool> BoxResponseLeaveGuard::confirm() {
    auto& r = registry();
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
    registry().confirming = false;
    co_return ok;
}
