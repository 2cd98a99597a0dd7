#include "library_widgets/korv_dialogs.h"

#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/notifications_provider.h"
#include "lib_data/progress_notifier.h"

using namespace korv;

namespace lib_korv_ui {

void DialogHandle::close() {
    if (_closed) return;
    doClose();
    notifyClosed();
}

void DialogHandle::notifyPressed(int index) {
    if (_closed) return;
    if (onPressed) onPressed(index);
}

void DialogHandle::notifyClosed() {
    if (_closed) return;
    _closed = true;
    if (auto cb = std::move(onClosed)) cb();
    onPressed = nullptr;
}

namespace {

// A plain dialog whose Escape, close button and outside clicks work only when
// it may be dismissed.
class KorvDialog : public QDialog {
public:
    KorvDialog(QWidget* parent, bool dismissible) : QDialog(parent), _dismissible(dismissible) {
        setModal(true);
        if (!dismissible) setWindowFlag(Qt::WindowCloseButtonHint, false);
    }
    bool allowClose = false;

protected:
    void reject() override {
        if (_dismissible || allowClose) QDialog::reject();
    }
    void closeEvent(QCloseEvent* event) override {
        if (_dismissible || allowClose) {
            QDialog::closeEvent(event);
        } else {
            event->ignore();
        }
    }

private:
    bool _dismissible;
};

class WidgetHandle : public DialogHandle {
public:
    QPointer<KorvDialog> dialog;
    QPointer<QWidget> widget;

protected:
    void doClose() override {
        if (dialog) {
            dialog->allowClose = true;
            dialog->done(QDialog::Accepted);
            dialog->deleteLater();
        }
        if (widget) widget->deleteLater();
    }
};

class WidgetPresenter : public DialogPresenter {
public:
    std::shared_ptr<DialogHandle> present(QWidget* context, const DialogRequest& request) override {
        auto handle = std::make_shared<WidgetHandle>();
        std::weak_ptr<WidgetHandle> weak = handle;
        if (request.kind == DialogKind::snackBar) {
            QWidget* host = context ? context->window() : nullptr;
            auto* label = new QLabel(request.text, host);
            label->setWordWrap(true);
            label->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:10px;border-radius:4px;"));
            if (host) {
                label->setFixedWidth(std::min(host->width() - 40, 560));
                label->adjustSize();
                label->move((host->width() - label->width()) / 2, host->height() - label->height() - 24);
            }
            label->show();
            handle->widget = label;
            // The timer keeps the handle: nobody else may hold a snack bar's.
            Clock::instance().schedule(request.duration, label, [handle] { handle->close(); });
            return handle;
        }
        auto* dialog = new KorvDialog(context, request.dismissible);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setWindowTitle(request.title);
        auto* layout = new QVBoxLayout(dialog);
        if (!request.title.isEmpty() && request.kind != DialogKind::progressHud) {
            auto* title = new QLabel(QStringLiteral("<b>") + request.title.toHtmlEscaped() + QStringLiteral("</b>"), dialog);
            layout->addWidget(title);
        }
        if (!request.text.isEmpty()) {
            auto* text = new QLabel(request.text, dialog);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            layout->addWidget(text);
        }
        if (request.kind == DialogKind::spinner || request.kind == DialogKind::progressHud) {
            auto* bar = new QProgressBar(dialog);
            bar->setTextVisible(false);
            if (request.kind == DialogKind::spinner || !request.progress) {
                bar->setRange(0, 0);
            } else {
                bar->setRange(0, 1000);
                bar->setValue(static_cast<int>(request.progress->value() * 1000));
                QObject::connect(request.progress.data(), &korv::ProgressNotifier::changed, bar,
                                 [bar](double v) { bar->setValue(static_cast<int>(v * 1000)); });
            }
            layout->addWidget(bar);
        }
        if (!request.buttons.isEmpty()) {
            auto* row = new QHBoxLayout();
            row->addStretch();
            for (int i = 0; i < request.buttons.size(); ++i) {
                auto* button = new QPushButton(request.buttons[i], dialog);
                if (i == 0) button->setDefault(true);
                QObject::connect(button, &QPushButton::clicked, dialog, [weak, i] {
                    if (auto h = weak.lock()) h->notifyPressed(i);
                });
                row->addWidget(button);
            }
            layout->addLayout(row);
        }
        QObject::connect(dialog, &QDialog::finished, dialog, [weak] {
            if (auto h = weak.lock()) h->notifyClosed();
        });
        handle->dialog = dialog;
        dialog->open();
        return handle;
    }

    QCoro::Task<std::optional<QString>> pickSaveFile(QWidget* context, QString title, QString proposedName) override {
        QPointer<QFileDialog> dialog = new QFileDialog(context, title);
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        dialog->selectFile(proposedName);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        auto picked = Completer<std::optional<QString>>::create();
        QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                         [picked](const QString& file) { picked->complete(file); });
        QObject::connect(dialog, &QDialog::finished, dialog, [picked](int) { picked->complete(std::nullopt); });
        dialog->open();
        const std::optional<QString> path = co_await picked->wait();
        co_return path;
    }
};

std::shared_ptr<DialogPresenter>& presenterSlot() {
    static std::shared_ptr<DialogPresenter> presenter;
    return presenter;
}

QWidget* appContextOrNull() {
    try {
        return NotificationsProvider::getContext();
    } catch (...) {
        return nullptr;
    }
}

// Completes when the dialog has closed.
QCoro::Task<void> untilClosed(std::shared_ptr<DialogHandle> handle) {
    auto done = Signal::create();
    if (handle->isClosed()) co_return;
    auto previous = handle->onClosed;
    handle->onClosed = [done, previous] {
        if (previous) previous();
        done->complete(Unit{});
    };
    co_await done->wait();
}

}  // namespace

DialogPresenter& DialogPresenter::instance() {
    auto& p = presenterSlot();
    if (!p) p = std::make_shared<WidgetPresenter>();
    return *p;
}

void DialogPresenter::setInstance(std::shared_ptr<DialogPresenter> presenter) { presenterSlot() = std::move(presenter); }

QCoro::Task<void> showKorvAdaptiveAlert(QWidget* context, QString title, QString contentText) {
    DialogRequest request;
    request.kind = DialogKind::alert;
    request.title = title;
    request.text = contentText;
    request.buttons = {korv_localization::getLocalizedLabel(QStringLiteral("ok"))};
    auto handle = DialogPresenter::instance().present(context, request);
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak](int) {
        if (auto h = weak.lock()) h->close();
    };
    co_await untilClosed(handle);
}

QCoro::Task<bool> showKorvAdaptiveConfirm(QWidget* context, QString contentText, QString title, QString confirmLabel,
                                          QString cancelLabel) {
    DialogRequest request;
    request.kind = DialogKind::confirm;
    request.title = title;
    request.text = contentText;
    request.buttons = {confirmLabel, cancelLabel};
    request.dismissible = true;
    auto handle = DialogPresenter::instance().present(context, request);
    auto confirmed = std::make_shared<bool>(false);
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak, confirmed](int index) {
        *confirmed = index == 0;
        if (auto h = weak.lock()) h->close();
    };
    co_await untilClosed(handle);
    co_return *confirmed;
}

QCoro::Task<void> showKorvLockedDialog(QWidget* context, QString title, QString contentText, QString buttonLabel,
                                       std::function<QCoro::Task<bool>()> onPress) {
    DialogRequest request;
    request.kind = DialogKind::locked;
    request.title = title;
    request.text = contentText;
    request.buttons = {buttonLabel};
    request.dismissible = false;
    auto handle = DialogPresenter::instance().present(context, request);
    auto busy = std::make_shared<bool>(false);
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak, busy, onPress](int) {
        if (*busy) return;
        *busy = true;
        auto result = startDetached(onPress());
        result->onComplete([weak, busy](const Completer<bool>::Result& r) {
            *busy = false;
            const bool close = r.index() == 1 && std::get<1>(r);
            if (close) {
                if (auto h = weak.lock()) h->close();
            }
        });
    };
    co_await untilClosed(handle);
}

std::shared_ptr<DialogHandle> showKorvBlockingSpinner(QWidget* context) {
    DialogRequest request;
    request.kind = DialogKind::spinner;
    request.dismissible = false;
    return DialogPresenter::instance().present(context, request);
}

QCoro::Task<void> showKorvCommonTextSnack(QString label, QPointer<korv::ProgressNotifier> progress, SignalPtr completer,
                                          std::function<void()> onCancel) {
    DialogRequest request;
    request.kind = DialogKind::progressHud;
    request.text = label;
    request.progress = progress;
    if (onCancel) request.buttons = {korv_localization::getLocalizedLabel(QStringLiteral("cancel"))};
    auto handle = DialogPresenter::instance().present(appContextOrNull(), request);
    if (onCancel) {
        handle->onPressed = [onCancel](int) { onCancel(); };
    }
    try {
        const Micros limit = completer ? Micros(std::chrono::seconds(300)) : Micros(std::chrono::milliseconds(600));
        auto done = Signal::create();
        if (completer) completer->onComplete([done](const Signal::Result&) { done->complete(Unit{}); });
        const TimerId timer = Clock::instance().schedule(limit, nullptr, [done] { done->complete(Unit{}); });
        co_await done->wait();
        Clock::instance().cancel(timer);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("showKorvCommonTextSnack: ") + QString::fromUtf8(e.what()));
    }
    handle->close();
}

QCoro::Task<std::optional<QString>> showSaveFileDialog(QWidget* context, QString title, QString proposedName) {
    const std::optional<QString> path = co_await DialogPresenter::instance().pickSaveFile(context, title, proposedName);
    co_return path;
}

void showKorvSnackBar(QWidget* context, const QString& text, Micros duration) {
    DialogRequest request;
    request.kind = DialogKind::snackBar;
    request.text = text;
    request.duration = duration;
    request.dismissible = true;
    DialogPresenter::instance().present(context, request);
}

}  // namespace lib_korv_ui
