#include "library_widgets/korv_adaptive_alert.h"

#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"

namespace {

// The callback form of the kit's alert: one dialog code path for both.
QCoro::Task<void> korvAlertThenCall(QWidget* parent, QString title, QString content, std::function<void()> onClosed) {
    // Named: g++ 12 destroys temporaries of an await expression twice.
    auto alert = lib_korv_ui::showKorvAdaptiveAlert(parent, title, content);
    co_await std::move(alert);
    if (onClosed) onClosed();
}

}  // namespace

void showKorvAdaptiveAlert(QWidget* parent, const QString& title, const QString& content,
                           std::function<void()> onClosed) {
    korv::runDetached(korvAlertThenCall(parent, title, content, std::move(onClosed)), "showKorvAdaptiveAlert");
}
