#pragma once
// The in-app reader for text attachments (Markdown, plain text, logs, CSV,
// JSON, YAML, XML, INI): which files it takes, and opening one.
#include <functional>

#include <QString>
#include <qcoro/qcorotask.h>

class QWidget;

class TextAttachmentDocument {
public:
    // By the extension of the last path component, any case.
    static bool supports(const QString& fileNameOrPath);
};

namespace text_attachment_viewer {

// Opens the file in the reader when it is supported and the context is still
// there; answers whether it did.
QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath);

// Replaces how the reader window is shown (tests); none restores the window.
void setOpenerForTesting(std::function<bool(QWidget* context, const QString& fileName, const QString& path)> opener);

}  // namespace text_attachment_viewer
