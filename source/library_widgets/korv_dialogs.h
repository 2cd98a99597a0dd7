#pragma once
// The app's dialogs: alert, confirm, a dialog whose one button is the only way
// out, a blocking spinner and the snack bar. All of them go through one
// presenter so that tests can install their own and answer dialogs without any
// window blocking. The snack messages of running work are cards of the
// progress overlay (progress/korv_progress_hud.h).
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

enum class DialogKind { alert, confirm, locked, spinner, snackBar };

struct DialogRequest {
    DialogKind kind = DialogKind::alert;
    QString title;
    QString text;
    // The presenter reports presses by index. A confirm's buttons are
    // {confirm, cancel}; the widget shows cancel first.
    QStringList buttons;
    bool dismissible = false;         // Escape and back close it
    bool barrierDismissible = false;  // with dismissible: a click outside closes it too
    korv::Micros duration{0};         // snack bar: how long it stays
    QString checkLabel;               // a check box row under the text when not empty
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
    bool checked = false;  // the check box row's state (presenter side)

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
    // The platform's folder picker (batch saves); none when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickDirectory(QWidget* context, QString title);

    static DialogPresenter& instance();
    // Replaces the presenter (tests); none restores the widget presenter.
    static void setInstance(std::shared_ptr<DialogPresenter> presenter);
};

// A modal alert with one button; outside clicks never close it. The title and
// the button label are looked up; the body is contentText unchanged when
// given, else the lookup of content (a label key). Completes when closed.
QCoro::Task<void> showKorvAdaptiveAlert(QWidget* context, QString title, QString contentText,
                                        QString content = QString(), QString confirmLabel = QStringLiteral("ok"),
                                        bool dismissible = true);
// True only when the confirm button closed it; cancel, Escape, back and a
// click outside (with barrierDismissible) give false. dismissible false leaves
// the buttons as the only way out. The message is shown unchanged; title and
// button labels are looked up.
QCoro::Task<bool> showKorvAdaptiveConfirm(QWidget* context, QString message, QString title = QString(),
                                          QString confirmLabel = QStringLiteral("ok"),
                                          QString cancelLabel = QStringLiteral("cancel"), bool dismissible = true,
                                          bool barrierDismissible = false);
// A dialog that only its button can close: the press runs onPress, and the
// dialog closes when that answers true. Completes when it has closed.
// A short guide with "ok" and "cancel" and a check box row (checkLabel):
// confirmed only by "ok"; muted when the box was ticked on "ok". A click
// outside closes it unconfirmed. Texts are given localized.
struct GuideAnswer {
    bool confirmed = false;
    bool muted = false;
};
QCoro::Task<GuideAnswer> showKorvGuideConfirm(QWidget* context, QString title, QString body, QString checkLabel);

QCoro::Task<void> showKorvLockedDialog(QWidget* context, QString title, QString contentText, QString buttonLabel,
                                       std::function<QCoro::Task<bool>()> onPress);
// A centred spinner that the user cannot dismiss; close the handle to remove it.
std::shared_ptr<DialogHandle> showKorvBlockingSpinner(QWidget* context);
// A card of its own on the progress overlay: the text, the progress (when
// given) and a cancel button when onCancel is given. It finishes when the
// completer completes (without one after 600 ms): done, or failed when the
// completer failed. A completer still pending after 300 s removes the card.
QCoro::Task<void> showKorvCommonTextSnack(QString label, QPointer<korv::ProgressNotifier> progress = nullptr,
                                          korv::SignalPtr completer = nullptr, std::function<void()> onCancel = {});
// The shared "complete" card (one card however often it is called in a row);
// completes 600 ms later.
QCoro::Task<void> showKorvCommonSnack();
// A card of its own, finished at once as failed.
void showKorvCommonFailSnack(const QString& text);
// The save-file dialog with the name proposed; none when cancelled.
QCoro::Task<std::optional<QString>> showSaveFileDialog(QWidget* context, QString title, QString proposedName);
// The folder picker; none when cancelled.
QCoro::Task<std::optional<QString>> showDirectoryPicker(QWidget* context, QString title);
// A short message at the bottom of the window; not persistent.
void showKorvSnackBar(QWidget* context, const QString& text, korv::Micros duration);

}  // namespace lib_korv_ui
