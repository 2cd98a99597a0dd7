#include "library_widgets/text_attachment/text_attachment_viewer.h"

#include <QFile>
#include <QFileInfo>
#include <QPlainTextEdit>
#include <QPointer>
#include <QStringDecoder>
#include <QVBoxLayout>
#include <QWidget>

namespace {
std::function<bool(QWidget*, const QString&, const QString&)>& openerSlot() {
    static std::function<bool(QWidget*, const QString&, const QString&)> opener;
    return opener;
}

// A tool window of its own with the file's text, read-only.
bool openReaderWindow(QWidget* context, const QString& fileName, const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    auto* window = new QWidget(nullptr, Qt::Window);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(fileName);
    auto* layout = new QVBoxLayout(window);
    auto* view = new QPlainTextEdit(window);
    view->setReadOnly(true);
    view->setPlainText(QString::fromUtf8(file.readAll()));
    layout->addWidget(view);
    window->resize(720, 800);
    window->show();
    return true;
}
}  // namespace

bool TextAttachmentDocument::supports(const QString& fileNameOrPath) {
    static const QStringList extensions{"md",   "markdown", "txt", "text", "log", "csv", "tsv",
                                        "json", "yaml",     "yml", "xml",  "ini", "conf"};
    const QString last = fileNameOrPath.mid(fileNameOrPath.lastIndexOf(QLatin1Char('/')) + 1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) return false;
    return extensions.contains(last.mid(dot + 1).toLower());
}

namespace text_attachment_viewer {

QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath) {
    QPointer<QWidget> alive(context);
    if (!TextAttachmentDocument::supports(fileName) || !alive) co_return false;
    if (auto& opener = openerSlot()) co_return opener(context, fileName, localPath);
    co_return openReaderWindow(context, fileName, localPath);
}

void setOpenerForTesting(std::function<bool(QWidget*, const QString&, const QString&)> opener) {
    openerSlot() = std::move(opener);
}

}  // namespace text_attachment_viewer
