#include "utils/board_download_ui_app.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QApplication>
#include <QCloseEvent>
#include <QEvent>
#include <QFont>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"

namespace board_download_ui {

namespace download_ui_detail {

QWidget* hostWindow(QWidget* context) {
    if (context) return context->window();
    return QApplication::activeWindow();
}

class ProgressHandleImpl : public board::BoardProgressDialog {
public:
    explicit ProgressHandleImpl(BoardProgressWindow* window) : _window(window) {}
    ~ProgressHandleImpl() override { close(); }
    void setValue(double value) override {
        if (_window) _window->setValue(value);
    }
    void close() override {
        if (!_window) return;
        BoardProgressWindow* window = _window;
        _window = nullptr;
        window->done(QDialog::Accepted);
        window->deleteLater();
    }

private:
    QPointer<BoardProgressWindow> _window;
};

}  // namespace download_ui_detail

using download_ui_detail::hostWindow;
using download_ui_detail::ProgressHandleImpl;

BoardNotice::BoardNotice(QWidget* window, const QString& text, bool error) : QLabel(text, window) {
    setObjectName(error ? QStringLiteral("boardErrorNotice") : QStringLiteral("boardSuccessNotice"));
    setWordWrap(true);
    setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    setStyleSheet(QStringLiteral("QLabel { background: %1; color: white; padding: 12px 16px; border-radius: 6px; }")
                      .arg(QString::fromLatin1(error ? kErrorColor : kSuccessColor)));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    window->installEventFilter(this);
    place();
    show();
    raise();
    QTimer::singleShot(error ? kErrorMs : kSuccessMs, this, &QObject::deleteLater);
}

bool BoardNotice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) place();
    return QLabel::eventFilter(watched, event);
}

void BoardNotice::place() {
    QWidget* window = parentWidget();
    const int margin = 16;
    const int width = std::max(120, window->width() - 2 * margin);
    setFixedWidth(width);
    const int height = heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height();
    setFixedHeight(height);
    move(margin, window->height() - height - margin);
}

BoardProgressWindow::BoardProgressWindow(QWidget* parent, const QString& label, std::function<void()> onCancel)
    : QDialog(parent), _onCancel(std::move(onCancel)) {
    setObjectName(QStringLiteral("boardProgressDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    auto* title = new QLabel(label, this);
    title->setObjectName(QStringLiteral("boardProgressLabel"));
    QFont font = title->font();
    font.setPointSize(16);
    title->setFont(font);
    layout->addWidget(title);
    _bar = new QProgressBar(this);
    _bar->setRange(0, 1000);
    _bar->setTextVisible(false);
    _bar->setAccessibleName(label);
    layout->addWidget(_bar);
    _percent = new QLabel(this);
    _percent->setObjectName(QStringLiteral("boardProgressPercent"));
    _percent->setAlignment(Qt::AlignHCenter);
    layout->addWidget(_percent);
    if (_onCancel) {
        auto* cancel = new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("cancel")), this);
        cancel->setObjectName(QStringLiteral("boardProgressCancel"));
        connect(cancel, &QPushButton::clicked, this, [this] { reject(); });
        layout->addWidget(cancel, 0, Qt::AlignRight);
    }
    setMinimumWidth(320);
    setValue(0);
}

void BoardProgressWindow::setValue(double value) {
    _value = std::clamp(value, 0.0, 1.0);
    _bar->setValue(static_cast<int>(std::lround(_value * 1000)));
    _percent->setText(percentText());
}

QString BoardProgressWindow::percentText() const {
    return QString::number(static_cast<int>(std::lround(_value * 100))) + QLatin1Char('%');
}

void BoardProgressWindow::reject() {
    // Without a cancel action the download alone closes the dialog.
    if (!_onCancel) return;
    const auto onCancel = std::exchange(_onCancel, {});
    onCancel();
}

void BoardProgressWindow::closeEvent(QCloseEvent* event) {
    // Only the download closes it (through done()).
    event->ignore();
}

void BoardDownloadUiImpl::showError(QWidget* context, const QString& text) {
    QWidget* window = hostWindow(context);
    if (window) new BoardNotice(window, text, true);
}

void BoardDownloadUiImpl::showSuccess(QWidget* context, const QString& text) {
    QWidget* window = hostWindow(context);
    if (window) new BoardNotice(window, text, false);
}

std::shared_ptr<board::BoardProgressDialog> BoardDownloadUiImpl::showProgress(QWidget* context, const QString& label,
                                                                               std::function<void()> onCancel) {
    auto* window = new BoardProgressWindow(hostWindow(context), label, std::move(onCancel));
    window->show();
    return std::make_shared<ProgressHandleImpl>(window);
}

QCoro::Task<bool> BoardDownloadUiImpl::openInTextReader(QWidget* context, QString fileName, QString path) {
    QPointer<QWidget> ui(context);
    QCoro::Task<bool> reading = text_attachment_viewer::openTextAttachment(ui, fileName, path);
    const bool read = co_await std::move(reading);
    co_return read;
}

}  // namespace board_download_ui
