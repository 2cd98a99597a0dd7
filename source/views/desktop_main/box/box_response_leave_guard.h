#pragma once
// Open box-response screens that may hold unsaved answers register here; code
// that is about to leave every screen (a forced sign-out) asks them first.
#include <functional>

#include <qcoro/qcorotask.h>

class BoxResponseLeaveGuard {
public:
    using Ask = std::function<QCoro::Task<bool>()>;

    // Returns an id for unregister().
    static int registerScreen(Ask ask);
    static void unregisterScreen(int id);
    static int registeredCount();

    // True at once with no screen registered; false at once while another
    // confirmation runs; otherwise asks each screen, newest first, and answers
    // false as soon as one refuses.
    static QCoro::Task<bool> confirm();
};
