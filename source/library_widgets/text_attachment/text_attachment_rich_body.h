#pragma once
// The rich text reader: builds the reader page from a decoded document and
// shows it in an embedded web view with no network, cache or file access.
// The page is served by the private "korv-reader" scheme (it is larger than
// the web engine takes inline) and talks to the host over the bridge
// "reader"; a page that does not come up shows a notice with a way to the
// plain source view.
#include <chrono>
#include <functional>

#include <QJsonArray>
#include <QPointer>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/text_attachment/text_attachment_document.h"

class QStackedLayout;
class QWebEngineView;
class QWebEngineProfile;

class TextAttachmentRichBody : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> onShowSource;
        std::function<void(const QString&)> onOpenLink;
        std::function<void()> onSend;   // none: nothing to send to
        std::function<void()> onClose;  // none: no back button (tool window)
    };

    TextAttachmentRichBody(QString filename, TextAttachmentDocument document, Actions actions,
                           QWidget* parent = nullptr);
    ~TextAttachmentRichBody() override;

    // Must run before the application object exists.
    static void registerUrlScheme();
    static constexpr const char* kScheme = "korv-reader";

    bool isReady() const { return _ready; }
    bool hasFailed() const { return _failed; }
    QWebEngineView* webView() const { return _view; }
    // The page's requests over the bridge "reader".
    void handlePageRequest(const QJsonArray& args);
    // The label map given to the page.
    static QMap<QString, QString> toolbarLabels();

    static void setBootTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout);
    // The reader script the next pages use (tests); none restores the shipped one.
    static void setReaderScriptForTesting(std::optional<QString> script);

Q_SIGNALS:
    void readyChanged();
    void failedChanged();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> createHtml();
    void showPage(const QString& html);
    void loaded(bool ok);
    void bootSettled(bool ok);
    void updateToolbar();
    void print();
    void showFailure();
    void setFailed();
    void languageChanged();
    bool onScreen() const;

    QString _filename;
    TextAttachmentDocument _document;
    Actions _actions;
    QStackedLayout* _stack = nullptr;
    QWidget* _progress = nullptr;
    QWidget* _failure = nullptr;
    QWebEngineView* _view = nullptr;  // a child; deleted before the profile
    QWebEngineProfile* _profile = nullptr;
    QString _languageCode;
    bool _started = false;
    bool _ready = false;
    bool _failed = false;
    bool _printing = false;
    bool _sent = false;
    bool _closing = false;
    int _bootId = 0;
};
