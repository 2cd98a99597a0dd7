#pragma once
// Opening a text attachment (Markdown, plain text, logs, CSV, JSON, YAML,
// XML, INI) in the in-app reader.
#include <functional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "library_widgets/text_attachment/text_attachment_document.h"

class QWidget;

namespace text_attachment_viewer {

// Opens the file in the reader when it is supported and the context is still
// there; answers whether it did. The reader reads and decodes off the UI
// thread and shows the failure's label when the file is refused.
QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath);

// Replaces how the reader window is shown (tests); none restores the window.
void setOpenerForTesting(std::function<bool(QWidget* context, const QString& fileName, const QString& path)> opener);

}  // namespace text_attachment_viewer
