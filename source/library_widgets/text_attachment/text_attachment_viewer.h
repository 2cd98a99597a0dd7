#pragma once
// Opening a text attachment (Markdown, plain text, logs, CSV, JSON, YAML,
// XML, INI) in the in-app reader: in a tool window of its own, or as a page
// over the calling window when that fails or a send action is wanted.
#include <functional>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/text_attachment/text_attachment_document.h"

class QStackedLayout;
struct AuxiliaryWindowSpec;

// Reads and decodes the file once, then shows it in the rich reader when the
// text is small enough, else (and once the rich reader was given up) in a
// plain page drawn with the toolkit's own text views.
class TextAttachmentViewer : public QWidget {
    Q_OBJECT
public:
    static constexpr qsizetype kRichLimit = 131072;
    using LoadBytes = std::function<QCoro::Task<QByteArray>()>;

    TextAttachmentViewer(QString filename, LoadBytes loadBytes, std::function<void()> onSend = {},
                         QWidget* parent = nullptr);

    // Leaves the page the viewer is shown on; none in a tool window.
    void setCloseAction(std::function<void()> onClose) { _onClose = std::move(onClose); }

    enum class Page { loading, failed, rich, plainEmpty, plainRendered, plainText, plainChunks };
    Page page() const { return _page; }
    bool showSource() const { return _showSource; }
    const QString& failureKey() const { return _failureKey; }
    // The rich reader's way out: the plain page in source form from now on.
    void switchToSource();
    // Opens only http and https links with a host, in the browser.
    void openLink(const QString& link);

    // Stands in for the rich reader (tests); none restores the web one.
    using RichFactory = std::function<QWidget*(TextAttachmentViewer* viewer, const QString& filename,
                                               const TextAttachmentDocument& document)>;
    static void setRichFactoryForTesting(RichFactory factory);

Q_SIGNALS:
    void pageChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    void redraw();
    QWidget* legacyView();
    QWidget* richView();

    QString _filename;
    LoadBytes _loadBytes;
    std::function<void()> _onSend;
    std::function<void()> _onClose;
    std::optional<TextAttachmentDocument> _document;
    QString _failureKey;
    bool _loading = false;
    bool _started = false;
    bool _showSource = false;
    bool _sending = false;
    bool _useLegacyView = false;
    Page _page = Page::loading;
    QStackedLayout* _stack = nullptr;
    QPointer<QWidget> _current;
};

namespace text_attachment_viewer {

// Opens the file in the reader when it is supported and the context is still
// there; answers whether the reader took it (false: the caller opens it with
// the system's application). With onSendRequested no tool window is tried:
// the page offers a send action, and leaving it that way calls it once.
QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath,
                                     std::function<void()> onSendRequested = {});

// The tool window of kind "text_attachment" for the absolute path; throws when
// it cannot be opened. The same path again brings its window forward.
QCoro::Task<int> openTextAttachmentWindow(QWidget* context, QString fileName, QString localPath);
AuxiliaryWindowSpec textAttachmentWindowSpec(QWidget* context, const QString& fileName, const QString& localPath);

// The view of a tool window of kind "text_attachment"; throws
// AuxiliaryFormatError("invalid_text_attachment_window") for a spec that does
// not name a supported file by its absolute path.
QWidget* buildTextAttachmentTool(const AuxiliaryWindowSpec& spec);

// Replaces how the reader is opened (tests); none restores the real one.
void setOpenerForTesting(std::function<bool(QWidget* context, const QString& fileName, const QString& path)> opener);
// Replaces the window launch (tests); none restores the tool window service.
void setWindowLauncherForTesting(std::function<QCoro::Task<int>(AuxiliaryWindowSpec spec)> launcher);

}  // namespace text_attachment_viewer
