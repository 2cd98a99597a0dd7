#include "library_widgets/text_attachment/text_attachment_viewer.h"

#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWidget>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "platform/async.h"
#include "lib_data/localization/korv_localization.h"

namespace text_attachment_viewer_detail {

std::function<bool(QWidget*, const QString&, const QString&)>& openerSlot() {
    static std::function<bool(QWidget*, const QString&, const QString&)> opener;
    return opener;
}

struct DecodeOutcome {
    std::optional<TextAttachmentDocument> document;
    QString failureKey;
};

DecodeOutcome decodeOnWorker(const QByteArray& bytes) {
    try {
        return {TextAttachmentDocument::decode(bytes), {}};
    } catch (const TextAttachmentException& e) {
        return {std::nullopt, e.key};
    }
}

// A tool window of its own with the file's text, read-only; a refused file
// shows the reason in place of the text.
QCoro::Task<void> showReaderWindow(QString fileName, QString path) {
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(fileName);
    window->resize(720, 800);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    layout->addWidget(view);
    window->show();
    QPointer<QWidget> alive(window);

    QString failureKey;
    std::optional<TextAttachmentDocument> document;
    try {
        const QByteArray bytes = co_await readTextAttachmentBytes(path);
        DecodeOutcome outcome = co_await QtConcurrent::run(decodeOnWorker, bytes);
        document = std::move(outcome.document);
        failureKey = outcome.failureKey;
    } catch (const TextAttachmentException& e) {
        failureKey = e.key;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("text_reader: read failed: ") + QString::fromUtf8(e.what()));
        failureKey = QStringLiteral("text_reader_failed");
    }
    if (!alive) co_return;
    if (document) {
        view->setPlainText(document->text().isEmpty()
                               ? korv_localization::getLocalizedLabel(QStringLiteral("text_reader_empty"))
                               : document->text());
    } else {
        view->hide();
        auto* notice = new QLabel(korv_localization::getLocalizedLabel(failureKey), window);
        notice->setAlignment(Qt::AlignCenter);
        notice->setWordWrap(true);
        layout->addWidget(notice);
    }
}

}  // namespace text_attachment_viewer_detail

namespace text_attachment_viewer {

QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath) {
    QPointer<QWidget> alive(context);
    if (!TextAttachmentDocument::supports(fileName) || !alive) co_return false;
    if (auto& opener = text_attachment_viewer_detail::openerSlot()) co_return opener(context, fileName, localPath);
    korv::runDetached(text_attachment_viewer_detail::showReaderWindow(fileName, localPath), "text_reader.window");
    co_return true;
}

void setOpenerForTesting(std::function<bool(QWidget*, const QString&, const QString&)> opener) {
    text_attachment_viewer_detail::openerSlot() = std::move(opener);
}

}  // namespace text_attachment_viewer
