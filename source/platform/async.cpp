#include "platform/async.h"

#include <deque>

#include <QCoreApplication>
#include <QMetaObject>

#include "common/debug_log.h"

namespace korv {

namespace {
// One posted event runs every microtask queued until the queue is empty, so a
// burst of them costs one turn of the event loop.
struct MicrotaskQueue {
    std::deque<std::function<void()>> tasks;
    bool flushPosted = false;
};
MicrotaskQueue& microtasks() {
    static MicrotaskQueue q;
    return q;
}
void flushMicrotasks() {
    auto& q = microtasks();
    q.flushPosted = false;
    while (!q.tasks.empty()) {
        auto fn = std::move(q.tasks.front());
        q.tasks.pop_front();
        fn();
    }
}
}  // namespace

void postMicrotask(std::function<void()> fn) {
    QObject* target = QCoreApplication::instance();
    if (!target) {
        fn();
        return;
    }
    auto& q = microtasks();
    q.tasks.push_back(std::move(fn));
    if (q.flushPosted) return;
    q.flushPosted = true;
    QMetaObject::invokeMethod(target, &flushMicrotasks, Qt::QueuedConnection);
}

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, const char* label) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        qaivDebugPrint(QString::fromUtf8(label) + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        qaivDebugPrint(QString::fromUtf8(label) + QStringLiteral(" failed"));
    }
}
}  // namespace

void runDetached(QCoro::Task<void> task, const char* label) { guarded(std::move(task), label); }

}  // namespace korv
