#include "library_statusManager/notifications_provider.h"

#include <stdexcept>

#include "common/debug_log.h"
#include "common/sink_slot.h"
#include "platform/async.h"

QPointer<QWidget>& NotificationsProvider::slot() {
    static QPointer<QWidget> context;
    return context;
}

void NotificationsProvider::setContext(QWidget* context) { slot() = context; }

QWidget* NotificationsProvider::getContext() {
    QWidget* context = slot().data();
    if (!context) {
        throw std::logic_error(
            "NotificationsProvider context has not been initialized. Call setContext() first.");
    }
    return context;
}

namespace {
std::function<void(const QString&, const QString&)>& removedPresenter() {
    static std::function<void(const QString&, const QString&)> presenter;
    return presenter;
}
std::function<void(const QString&, const QString&)>& appAlertPresenter() {
    static std::function<void(const QString&, const QString&)> presenter;
    return presenter;
}
}  // namespace

void NotificationsProvider::setRemovedFromGroupPresenter(std::function<void(const QString&, const QString&)> presenter) {
    removedPresenter() = std::move(presenter);
}

void NotificationsProvider::showRemovedFromGroupDialog(const QString& groupCode, const QString& groupName) {
    korv::postMicrotask([groupCode, groupName] {
        if (auto& presenter = removedPresenter()) {
            presenter(groupCode, groupName);
        } else {
            qaivDebugPrint(QStringLiteral("[GroupLeave] 그룹 제거 안내: ") + groupCode + QStringLiteral(" (") + groupName +
                           QLatin1Char(')'));
        }
    });
}

void NotificationsProvider::setAppAlertPresenter(std::function<void(const QString&, const QString&)> presenter) {
    appAlertPresenter() = std::move(presenter);
}

void NotificationsProvider::showAppAlert(const QString& titleKey, const QString& text) {
    if (auto& presenter = appAlertPresenter()) {
        presenter(titleKey, text);
    } else {
        korv::sink_detail::logNotWired("NotificationsProvider", "showAppAlert");
    }
}
