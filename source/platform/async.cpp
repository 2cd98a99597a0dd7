#include "platform/async.h"

#include <QCoreApplication>
#include <QMetaObject>

#include "common/debug_log.h"

namespace korv {

void postMicrotask(std::function<void()> fn) {
    QObject* target = QCoreApplication::instance();
    if (!target) {
        fn();
        return;
    }
    QMetaObject::invokeMethod(target, std::move(fn), Qt::QueuedConnection);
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
