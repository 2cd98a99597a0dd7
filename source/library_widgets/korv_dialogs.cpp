#include "library_widgets/korv_dialogs.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/notifications_provider.h"
#include "lib_data/progress_notifier.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/progress/korv_progress_hud.h"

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

constexpr int kDialogPanelWidth = 340;
constexpr double kDialogRadius = 16;

// A dialog button painted by the kit: text only, focus frame when focused.
class KorvDialogButton : public QPushButton {
public:
    KorvDialogButton(const QString& text, bool emphasised, QWidget* parent)
        : QPushButton(text, parent), _emphasised(emphasised) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setFlat(true);
        setMinimumHeight(36);
        setFont(korvFont(14, emphasised ? QFont::Bold : QFont::Medium));
    }
    QSize sizeHint() const override {
        const QFontMetrics fm(font());
        return {std::max(64, fm.horizontalAdvance(text()) + 28), 36};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvTheme& t = KorvTheme::current();
        if (isDown() || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.onSurfaceAt(isDown() ? 0.12 : 0.06));
            p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10, 10);
        }
        p.setFont(font());
        p.setPen(_emphasised ? t.primaryContainer : t.onSurface);
        p.drawText(rect(), Qt::AlignCenter, text());
        if (hasFocus()) paintKorvFocusFrame(p, rect(), 10);
    }

private:
    bool _emphasised;
};

// A modal dialog over its window: a dimmed barrier the size of the window and
// a panel centred in it. Escape and back close it only when it is
// dismissible; a click on the barrier only when it is barrier-dismissible too.
class KorvDialog : public QDialog {
public:
    KorvDialog(QWidget* parent, bool dismissible, bool barrierDismissible)
        : QDialog(parent ? parent->window() : nullptr),
          _dismissible(dismissible),
          _barrierDismissible(dismissible && barrierDismissible) {
        setModal(true);
        if (parentWidget()) {
            setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
            setAttribute(Qt::WA_TranslucentBackground);
        } else if (!dismissible) {
            setWindowFlag(Qt::WindowCloseButtonHint, false);
        }
        panel = new QWidget(this);
        panel->setObjectName(QStringLiteral("korvDialogPanel"));
        panel->setFixedWidth(kDialogPanelWidth);
        auto* outer = new QVBoxLayout(this);
        outer->setContentsMargins(24, 24, 24, 24);
        outer->addStretch();
        outer->addWidget(panel, 0, Qt::AlignHCenter);
        outer->addStretch();
    }
    bool allowClose = false;
    QWidget* panel = nullptr;

    // Sizes itself to the window it dims.
    void coverParent() {
        if (QWidget* w = parentWidget()) setGeometry(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
    }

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
    void mousePressEvent(QMouseEvent* event) override {
        if (!panel->geometry().contains(event->position().toPoint())) {
            if (_barrierDismissible) QDialog::reject();
            return;
        }
        QDialog::mousePressEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const KorvTheme& t = KorvTheme::current();
        if (parentWidget()) p.fillRect(rect(), QColor(0, 0, 0, 0x50));
        const QRectF box = QRectF(panel->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(t.onSurfaceAt(t.isDark ? 0.16 : 0.08), 1));
        p.setBrush(t.surface);
        p.drawRoundedRect(box, kDialogRadius, kDialogRadius);
    }

private:
    bool _dismissible;
    bool _barrierDismissible;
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
        const KorvTheme& theme = KorvTheme::current();
        if (request.kind == DialogKind::snackBar) {
            QWidget* host = context ? context->window() : nullptr;
            auto* label = new QLabel(request.text, host);
            label->setWordWrap(true);
            label->setFont(korvFont(13));
            label->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:10px;border-radius:8px;"));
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
        auto* dialog = new KorvDialog(context, request.dismissible, request.barrierDismissible);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->setWindowTitle(request.title);
        auto* layout = new QVBoxLayout(dialog->panel);
        layout->setContentsMargins(22, 20, 22, 12);
        layout->setSpacing(12);
        QPalette textPalette = dialog->palette();
        textPalette.setColor(QPalette::WindowText, theme.onSurface);
        if (!request.title.isEmpty()) {
            auto* title = new QLabel(request.title, dialog->panel);
            title->setTextFormat(Qt::PlainText);
            title->setWordWrap(true);
            title->setFont(korvFont(15, QFont::Bold));
            title->setPalette(textPalette);
            title->setObjectName(QStringLiteral("korvDialogTitle"));
            layout->addWidget(title);
        }
        if (!request.text.isEmpty() || request.kind == DialogKind::alert) {
            auto* text = new QLabel(request.text, dialog->panel);
            text->setWordWrap(true);
            text->setTextFormat(Qt::PlainText);
            text->setFont(korvFont(14));
            text->setPalette(textPalette);
            text->setObjectName(QStringLiteral("korvDialogBody"));
            layout->addWidget(text);
        }
        if (!request.checkLabel.isEmpty()) {
            auto* box = new QCheckBox(request.checkLabel, dialog->panel);
            box->setObjectName(QStringLiteral("korvDialogCheck"));
            box->setFont(korvFont(13));
            box->setPalette(textPalette);
            QObject::connect(box, &QCheckBox::toggled, dialog, [weak](bool on) {
                if (auto h = weak.lock()) h->checked = on;
            });
            layout->addWidget(box);
        }
        if (request.kind == DialogKind::spinner) {
            auto* spinner = new KorvActivityIndicator(true, dialog->panel);
            layout->addWidget(spinner, 0, Qt::AlignHCenter);
        }
        if (!request.buttons.isEmpty()) {
            auto* row = new QHBoxLayout();
            row->addStretch();
            std::vector<int> order(request.buttons.size());
            for (int i = 0; i < static_cast<int>(order.size()); ++i) order[i] = i;
            // A confirm shows cancel before confirm.
            if (request.kind == DialogKind::confirm) std::reverse(order.begin(), order.end());
            for (int i : order) {
                const bool primary = i == 0;
                auto* button = new KorvDialogButton(request.buttons[i], primary, dialog->panel);
                button->setObjectName(QStringLiteral("korvDialogButton%1").arg(i));
                if (primary) button->setDefault(true);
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
        // The panel has a fixed width: wrapped texts need the height they take
        // at that width, which the plain size hint underestimates.
        if (layout->hasHeightForWidth()) dialog->panel->setMinimumHeight(layout->totalHeightForWidth(kDialogPanelWidth));
        dialog->coverParent();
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

QCoro::Task<void> showKorvAdaptiveAlert(QWidget* context, QString title, QString contentText, QString content,
                                        QString confirmLabel, bool dismissible) {
    using korv_localization::getLocalizedLabel;
    DialogRequest request;
    request.kind = DialogKind::alert;
    request.title = title.isEmpty() ? QString() : getLocalizedLabel(title);
    request.text = !contentText.isNull() && !contentText.isEmpty()
                       ? contentText
                       : (content.isEmpty() ? QString() : getLocalizedLabel(content));
    request.buttons = {getLocalizedLabel(confirmLabel)};
    request.dismissible = dismissible;
    auto handle = DialogPresenter::instance().present(context, request);
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak](int) {
        if (auto h = weak.lock()) h->close();
    };
    auto closing = untilClosed(handle);
    co_await std::move(closing);
}

QCoro::Task<bool> showKorvAdaptiveConfirm(QWidget* context, QString message, QString title, QString confirmLabel,
                                          QString cancelLabel, bool dismissible, bool barrierDismissible) {
    using korv_localization::getLocalizedLabel;
    DialogRequest request;
    request.kind = DialogKind::confirm;
    request.title = title.isEmpty() ? QString() : getLocalizedLabel(title);
    request.text = message;
    request.buttons = {getLocalizedLabel(confirmLabel), getLocalizedLabel(cancelLabel)};
    request.dismissible = dismissible;
    request.barrierDismissible = dismissible && barrierDismissible;
    auto handle = DialogPresenter::instance().present(context, request);
    auto confirmed = std::make_shared<bool>(false);
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak, confirmed](int index) {
        *confirmed = index == 0;
        if (auto h = weak.lock()) h->close();
    };
    auto closing = untilClosed(handle);
    co_await std::move(closing);
    co_return *confirmed;
}

QCoro::Task<GuideAnswer> showKorvGuideConfirm(QWidget* context, QString title, QString body, QString checkLabel) {
    using korv_localization::getLocalizedLabel;
    DialogRequest request;
    request.kind = DialogKind::confirm;
    request.title = title;
    request.text = body;
    request.checkLabel = checkLabel;
    request.buttons = {getLocalizedLabel(QStringLiteral("ok")), getLocalizedLabel(QStringLiteral("cancel"))};
    request.dismissible = true;
    request.barrierDismissible = true;
    auto handle = DialogPresenter::instance().present(context, request);
    auto answer = std::make_shared<GuideAnswer>();
    std::weak_ptr<DialogHandle> weak = handle;
    handle->onPressed = [weak, answer](int index) {
        auto h = weak.lock();
        answer->confirmed = index == 0;
        answer->muted = index == 0 && h && h->checked;
        if (h) h->close();
    };
    auto closing = untilClosed(handle);
    co_await std::move(closing);
    co_return *answer;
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
    auto closing = untilClosed(handle);
    co_await std::move(closing);
}

std::shared_ptr<DialogHandle> showKorvBlockingSpinner(QWidget* context) {
    DialogRequest request;
    request.kind = DialogKind::spinner;
    request.dismissible = false;
    return DialogPresenter::instance().present(context, request);
}

QCoro::Task<void> showKorvCommonTextSnack(QString label, QPointer<korv::ProgressNotifier> progress, SignalPtr completer,
                                          std::function<void()> onCancel) {
    KorvProgressOptions options;
    options.onCancel = std::move(onCancel);
    options.progress = progress;
    KorvProgressHandle handle = KorvProgress::start(label, std::move(options));
    const Micros limit = completer ? Micros(std::chrono::seconds(300)) : Micros(std::chrono::milliseconds(600));
    // true: the wait ended in time (without a completer the limit is the normal end).
    auto finished = Completer<bool>::create();
    const bool hasCompleter = completer != nullptr;
    const TimerId timer =
        Clock::instance().schedule(limit, nullptr, [finished, hasCompleter] { finished->complete(!hasCompleter); });
    bool failed = false;
    if (completer) completer->onComplete([finished](const Signal::Result&) { finished->complete(true); });
    const bool inTime = co_await finished->wait();
    Clock::instance().cancel(timer);
    if (!inTime) {
        qaivDebugPrint(QStringLiteral("[showKorvCommonTextSnack] completer 미완료로 표시 정리: ") + label);
        handle.dismiss();
        co_return;
    }
    if (completer && completer->hasError()) {
        QString what = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(std::get<2>(completer->result()));
        } catch (const std::exception& e) {
            what = QString::fromUtf8(e.what());
        } catch (...) {
            what = QStringLiteral("non-standard exception");
        }
        qaivDebugPrint(QStringLiteral("[showKorvCommonTextSnack] 대기 중 예외: ") + what);
        failed = true;
    }
    // A failed task is shown as failed, never as done.
    if (failed) {
        handle.fail();
    } else {
        handle.done();
    }
}

QCoro::Task<void> showKorvCommonSnack() {
    KorvProgressOptions options;
    options.key = QStringLiteral("common-snack-done");
    KorvProgressHandle handle =
        KorvProgress::start(korv_localization::getLocalizedLabel(QStringLiteral("complete")), std::move(options));
    handle.done();
    auto pause = sleepFor(processContext(), std::chrono::milliseconds(600));
    co_await std::move(pause);
}

void showKorvCommonFailSnack(const QString& text) { KorvProgress::start(text).fail(); }

QCoro::Task<std::optional<QString>> showSaveFileDialog(QWidget* context, QString title, QString proposedName) {
    // Named: g++ 12 destroys temporaries of an await expression twice.
    auto picking = DialogPresenter::instance().pickSaveFile(context, title, proposedName);
    const std::optional<QString> path = co_await std::move(picking);
    co_return path;
}

// Folder picker: a default body, so presenters that never pick folders need not override it.
QCoro::Task<std::optional<QString>> DialogPresenter::pickDirectory(QWidget* context, QString title) {
    QPointer<QFileDialog> dialog = new QFileDialog(context, title);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto picked = Completer<std::optional<QString>>::create();
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [picked](const QString& folder) { picked->complete(folder); });
    QObject::connect(dialog, &QDialog::finished, dialog, [picked](int) { picked->complete(std::nullopt); });
    dialog->open();
    const std::optional<QString> path = co_await picked->wait();
    co_return path;
}

QCoro::Task<std::optional<QString>> showDirectoryPicker(QWidget* context, QString title) {
    // Named: g++ 12 destroys temporaries of an await expression twice.
    auto picking = DialogPresenter::instance().pickDirectory(context, title);
    const std::optional<QString> path = co_await std::move(picking);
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
