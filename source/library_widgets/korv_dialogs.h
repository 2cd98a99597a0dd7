#pragma once
// The app's dialogs and overlays: alert, confirm, a dialog whose one button is
// the only way out, a blocking spinner, the progress overlay and the snack
// bar. All of them go through one presenter so that tests can install their
// own and answer dialogs without any window blocking.
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "platform/async.h"

namespace korv {
class ProgressNotifier;
}

namespace lib_korv_ui {

enum class DialogKind { alert, confirm, locked, spinner, progressHud, snackBar };

struct DialogRequest {
    DialogKind kind = DialogKind::alert;
    QString title;
    QString text;
    QStringList buttons;       // in order; the presenter reports presses by index
    bool dismissible = false;  // outside clicks, Escape and back close it
    korv::Micros duration{0};  // snack bar: how long it stays
    QPointer<korv::ProgressNotifier> progress;  // progress overlay: the bar's value
};

// One shown dialog. A press does not close it: whoever showed it decides.
class DialogHandle {
public:
    virtual ~DialogHandle() = default;
    void close();
    bool isClosed() const { return _closed; }

    // Presenter side.
    void notifyPressed(int index);
    void notifyClosed();

    std::function<void(int)> onPressed;
    std::function<void()> onClosed;

protected:
    virtual void doClose() = 0;

private:
    bool _closed = false;
};

class DialogPresenter {
public:
    virtual ~DialogPresenter() = default;
    // Shows the dialog over the context (none: a top-level window) and returns at once.
    virtual std::shared_ptr<DialogHandle> present(QWidget* context, const DialogRequest& request) = 0;
    // The platform's save-file dialog; none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, QString title, QString proposedName) = 0;

    static DialogPresenter& instance();
    // Replaces the presenter (tests); none restores the widget presenter.
    static void setInstance(std::shared_ptr<DialogPresenter> presenter);
};

// A modal alert with one confirm button; outside clicks do not close it.
QCoro::Task<void> showKorvAdaptiveAlert(QWidget* context, QString title, QString contentText);
// True when the user confirms; false when cancelled or dismissed.
QCoro::Task<bool> showKorvAdaptiveConfirm(QWidget* context, QString contentText, QString title, QString confirmLabel,
                                          QString cancelLabel);
// A dialog that only its button can close: the press runs onPress, and the
// dialog closes when that answers true. Completes when it has closed.
QCoro::Task<void> showKorvLockedDialog(QWidget* context, QString title, QString contentText, QString buttonLabel,
                                       std::function<QCoro::Task<bool>()> onPress);
// A centred spinner that the user cannot dismiss; close the handle to remove it.
std::shared_ptr<DialogHandle> showKorvBlockingSpinner(QWidget* context);
// The progress overlay: the label, a bar bound to progress (when given) and a
// cancel button when onCancel is given. With a completer it closes when that
// completes (at the latest after 300 s); without one after 600 ms.
QCoro::Task<void> showKorvCommonTextSnack(QString label, QPointer<korv::ProgressNotifier> progress = nullptr,
                                          korv::SignalPtr completer = nullptr, std::function<void()> onCancel = {});
// The save-file dialog with the name proposed; none when cancelled.
QCoro::Task<std::optional<QString>> showSaveFileDialog(QWidget* context, QString title, QString proposedName);
// A short message at the bottom of the window; not persistent.
void showKorvSnackBar(QWidget* context, const QString& text, korv::Micros duration);

}  // namespace lib_korv_ui
