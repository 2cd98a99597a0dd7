#include "library_widgets/text_attachment/text_attachment_viewer.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_icons.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "library_widgets/text_attachment/text_attachment_html.h"
#include "library_widgets/text_attachment/text_attachment_rich_body.h"
#include "platform/async.h"
#include "services/multi_window/auxiliary_window.h"

namespace text_attachment_viewer_detail {

QString readerLabel(const char* key) { return korv_localization::getLocalizedLabel(QLatin1String(key)); }

std::function<bool(QWidget*, const QString&, const QString&)>& openerSlot() {
    static std::function<bool(QWidget*, const QString&, const QString&)> opener;
    return opener;
}

std::function<QCoro::Task<int>(AuxiliaryWindowSpec)>& launcherSlot() {
    static std::function<QCoro::Task<int>(AuxiliaryWindowSpec)> launcher;
    return launcher;
}

TextAttachmentViewer::RichFactory& richFactorySlot() {
    static TextAttachmentViewer::RichFactory factory;
    return factory;
}

struct DecodeOutcome {
    std::optional<TextAttachmentDocument> document;
    QString failureKey;
};

// Runs on a short-lived worker with the bytes as its only input.
DecodeOutcome decodeOnWorker(QByteArray bytes) {
    try {
        return {TextAttachmentDocument::decode(bytes), {}};
    } catch (const TextAttachmentException& e) {
        return {std::nullopt, e.key};
    }
}

TextAttachmentViewer::LoadBytes readerBytesOf(QString path) {
    return [path]() { return readTextAttachmentBytes(path); };
}

QToolButton* glyphButton(const char* icon, const QString& tip, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFont(lib_korv_ui::materialIconFont(22));
    const char32_t code = lib_korv_ui::materialCodePoint(QString::fromLatin1(icon));
    button->setText(QString::fromUcs4(&code, 1));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setFixedSize(40, 40);
    return button;
}

// The in-window page: covers the calling window until it is left; its
// result tells whether the send action left it.
class ReaderPageHost : public QWidget {
public:
    explicit ReaderPageHost(QWidget* window) : QWidget(window) {
        setObjectName(QStringLiteral("text-reader-page"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, lib_korv_ui::KorvTheme::current().scaffoldBackground);
        setPalette(p);
        setGeometry(window->rect());
        window->installEventFilter(this);
        auto* back = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        QObject::connect(back, &QShortcut::activated, this, [this] { leave(false); });
    }
    void leave(bool) {
        if (_left) return;
        _left = true;
        hide();
        // Gone on the next turn, out of the click that asked for it.
        QMetaObject::invokeMethod(this, [this] { delete this; }, Qt::QueuedConnection);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        return QWidget::eventFilter(watched, event);
    }

private:
    bool _left = false;
};

}  // namespace text_attachment_viewer_detail

using namespace text_attachment_viewer_detail;

// ---- viewer

TextAttachmentViewer::TextAttachmentViewer(QString filename, LoadBytes loadBytes, std::function<void()> onSend,
                                           QWidget* parent)
    : QWidget(parent), _filename(std::move(filename)), _loadBytes(std::move(loadBytes)), _onSend(std::move(onSend)) {
    setObjectName(QStringLiteral("text-reader-viewer"));
    _stack = new QStackedLayout(this);
    _stack->setContentsMargins(0, 0, 0, 0);
    redraw();
}

void TextAttachmentViewer::setRichFactoryForTesting(RichFactory factory) { richFactorySlot() = std::move(factory); }

void TextAttachmentViewer::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    _loading = true;
    korv::runDetached(load(), "text_reader.load");
}

QCoro::Task<void> TextAttachmentViewer::load() {
    QPointer<TextAttachmentViewer> self(this);
    std::optional<TextAttachmentDocument> document;
    QString failureKey;
    try {
        QCoro::Task<QByteArray> reading = _loadBytes();
        const QByteArray bytes = co_await std::move(reading);
        if (!self) co_return;
        QFuture<DecodeOutcome> decoding = QtConcurrent::run(decodeOnWorker, bytes);
        DecodeOutcome outcome = co_await decoding;
        document = std::move(outcome.document);
        failureKey = outcome.failureKey;
    } catch (const TextAttachmentException& e) {
        failureKey = e.key;
    } catch (const std::exception&) {
        // The file system's message names the path only; the reader shows its own label.
        qaivDebugPrint(QStringLiteral("text_reader: file could not be read"));
        failureKey = QStringLiteral("text_reader_failed");
    }
    if (!self) co_return;
    _loading = false;
    _document = std::move(document);
    _failureKey = _document ? QString() : failureKey;
    redraw();
}

void TextAttachmentViewer::switchToSource() {
    _useLegacyView = true;
    _showSource = true;
    redraw();
}

void TextAttachmentViewer::redraw() {
    QWidget* next = nullptr;
    if (!_useLegacyView && _document && _document->text().size() <= kRichLimit) {
        next = richView();
        _page = Page::rich;
    } else {
        next = legacyView();
    }
    // Never called from inside the old page's own handlers (those queue the
    // redraw), so the old page can go at once.
    if (_current) {
        _stack->removeWidget(_current);
        delete _current.data();
    }
    _current = next;
    _stack->addWidget(next);
    _stack->setCurrentWidget(next);
    emit pageChanged();
}

QWidget* TextAttachmentViewer::richView() {
    if (auto& factory = richFactorySlot()) return factory(this, _filename, *_document);
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("text-reader-desktop-view"));
    page->setAutoFillBackground(true);
    QPalette p = page->palette();
    p.setColor(QPalette::Window, lib_korv_ui::KorvTheme::current().scaffoldBackground);
    page->setPalette(p);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    QPointer<TextAttachmentViewer> self(this);
    TextAttachmentRichBody::Actions actions;
    actions.onShowSource = [self] {
        if (self) QMetaObject::invokeMethod(self, [self] { if (self) self->switchToSource(); }, Qt::QueuedConnection);
    };
    actions.onOpenLink = [self](const QString& link) {
        if (self) self->openLink(link);
    };
    if (_onSend) actions.onSend = _onSend;
    if (_onClose) actions.onClose = _onClose;
    layout->addWidget(new TextAttachmentRichBody(_filename, *_document, std::move(actions), page));
    return page;
}

QWidget* TextAttachmentViewer::legacyView() {
    auto* page = new QWidget(this);
    page->setObjectName(QStringLiteral("text-reader-plain"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // Top bar: back (in a page), the title, send, rendered/source.
    auto* bar = new QWidget(page);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 4, 8, 4);
    QPointer<TextAttachmentViewer> self(this);
    if (_onClose) {
        auto* back = glyphButton("arrow_back", korv_localization::getLocalizedLabel(QStringLiteral("back")), bar);
        back->setObjectName(QStringLiteral("text-reader-back"));
        connect(back, &QToolButton::clicked, this, [this] { if (_onClose) _onClose(); });
        barLayout->addWidget(back);
    }
    auto* title = new QLabel(bar);
    title->setObjectName(QStringLiteral("text-reader-title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setText(QFontMetrics(titleFont).elidedText(_filename, Qt::ElideRight, 480));
    title->setToolTip(_filename);
    barLayout->addWidget(title, 1);
    if (_onSend) {
        auto* send = glyphButton("forward_to_inbox", readerLabel("send"), bar);
        send->setObjectName(QStringLiteral("text-reader-send"));
        send->setEnabled(!_sending);
        connect(send, &QToolButton::clicked, this, [this, send] {
            if (_sending) return;
            _sending = true;
            send->setEnabled(false);
            if (_onSend) _onSend();
        });
        barLayout->addWidget(send);
    }
    const bool markdown = TextAttachmentDocument::isMarkdown(_filename);
    if (markdown) {
        auto* toggle = _showSource ? glyphButton("article", readerLabel("text_reader_rendered"), bar)
                                   : glyphButton("code", readerLabel("text_reader_source"), bar);
        toggle->setObjectName(QStringLiteral("text-reader-toggle"));
        connect(toggle, &QToolButton::clicked, this, [self] {
            if (!self) return;
            self->_showSource = !self->_showSource;
            // The button that was pressed goes with the old page.
            QMetaObject::invokeMethod(self, [self] { if (self) self->redraw(); }, Qt::QueuedConnection);
        });
        barLayout->addWidget(toggle);
    }
    layout->addWidget(bar);

    const auto centred = [page](const QString& text, const char* name) {
        auto* notice = new QLabel(text, page);
        notice->setObjectName(QLatin1String(name));
        notice->setWordWrap(true);
        notice->setAlignment(Qt::AlignCenter);
        notice->setContentsMargins(24, 0, 24, 0);
        return notice;
    };
    if (_loading || (!_document && _failureKey.isEmpty())) {
        _page = Page::loading;
        auto* progress = new QProgressBar(page);
        progress->setRange(0, 0);
        progress->setTextVisible(false);
        progress->setFixedWidth(120);
        layout->addStretch();
        layout->addWidget(progress, 0, Qt::AlignCenter);
        layout->addStretch();
        return page;
    }
    if (!_document) {
        _page = Page::failed;
        layout->addWidget(centred(korv_localization::getLocalizedLabel(_failureKey), "text-reader-failure"), 1);
        return page;
    }
    const QString& text = _document->text();
    if (text.isEmpty()) {
        _page = Page::plainEmpty;
        layout->addWidget(centred(readerLabel("text_reader_empty"), "text-reader-empty"), 1);
        return page;
    }
    if (text.size() <= kRichLimit && markdown && !_showSource) {
        _page = Page::plainRendered;
        auto* browser = new QTextBrowser(page);
        browser->setObjectName(QStringLiteral("text-reader-rendered"));
        browser->setOpenLinks(false);
        browser->setOpenExternalLinks(false);
        browser->setFrameShape(QFrame::NoFrame);
        // The whitelist renderer's output: images are their alternative text.
        browser->setHtml(TextAttachmentHtml::content(text, true, readerLabel("text_reader_image")));
        connect(browser, &QTextBrowser::anchorClicked, this,
                [self](const QUrl& url) { if (self) self->openLink(url.toString(QUrl::FullyEncoded)); });
        layout->addWidget(browser, 1);
        return page;
    }
    if (text.size() > kRichLimit && markdown && !_showSource) {
        auto* note = new QLabel(readerLabel("text_reader_large_source"), page);
        note->setObjectName(QStringLiteral("text-reader-large-note"));
        note->setWordWrap(true);
        note->setContentsMargins(16, 8, 16, 8);
        layout->addWidget(note);
    }
    _page = text.size() > kRichLimit ? Page::plainChunks : Page::plainText;
    // The plain text view lays out only the blocks in sight, so an 8 MiB
    // file scrolls as lightly as a short one.
    auto* view = new QPlainTextEdit(page);
    view->setObjectName(QStringLiteral("text-reader-text"));
    view->setReadOnly(true);
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    view->setFrameShape(QFrame::NoFrame);
    if (_page == Page::plainChunks) {
        QString joined;
        joined.reserve(text.size());
        for (const QString& chunk : _document->chunks()) joined += chunk;
        view->setPlainText(joined);
    } else {
        view->setPlainText(text);
    }
    layout->addWidget(view, 1);
    return page;
}

void TextAttachmentViewer::openLink(const QString& link) {
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid()) return;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) return;
    bool opened = false;
    try {
        opened = UrlOpener::instance().open(url, UrlOpener::Mode::externalApplication);
    } catch (const std::exception&) {
        opened = false;
    }
    if (!opened && isVisible())
        lib_korv_ui::showKorvSnackBar(this, readerLabel("text_reader_link_failed"), std::chrono::seconds(3));
}

// ---- opening

namespace text_attachment_viewer {

AuxiliaryWindowSpec textAttachmentWindowSpec(QWidget*, const QString& fileName, const QString& localPath) {
    const QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(localPath));
    AuxiliaryWindowSpec spec;
    spec.kind = QStringLiteral("text_attachment");
    spec.identity = absolute;
    spec.title = fileName;
    spec.payload = korv::Json{{"filename", fileName.toStdString()}, {"path", absolute.toStdString()}};
    spec.language = korv_localization::currentLangCode();
    spec.dark = lib_korv_ui::KorvTheme::current().isDark;
    spec.aspectRatio = 0.75;
    return spec;
}

QCoro::Task<int> openTextAttachmentWindow(QWidget* context, QString fileName, QString localPath) {
    AuxiliaryWindowSpec spec = textAttachmentWindowSpec(context, fileName, localPath);
    if (auto& launcher = launcherSlot()) {
        const int id = co_await launcher(std::move(spec));
        co_return id;
    }
    const int id = co_await AuxiliaryWindowService::open(std::move(spec));
    co_return id;
}

QCoro::Task<bool> openTextAttachment(QWidget* context, QString fileName, QString localPath,
                                     std::function<void()> onSendRequested) {
    QPointer<QWidget> alive(context);
    if (!TextAttachmentDocument::supports(fileName) || !alive) co_return false;
    if (auto& opener = openerSlot()) co_return opener(context, fileName, localPath);
    if (!onSendRequested) {
        bool opened = false;
        try {
            QCoro::Task<int> launch = openTextAttachmentWindow(context, fileName, localPath);
            co_await std::move(launch);
            opened = true;
        } catch (const std::exception&) {
            // The page over the calling window stands in for the window.
            qaivDebugPrint(QStringLiteral("text_reader: tool window not opened; showing the page"));
        }
        if (opened) co_return true;
    }
    if (!alive) co_return false;
    auto* host = new ReaderPageHost(alive->window());
    QPointer<ReaderPageHost> hostGuard(host);
    auto sendChosen = std::make_shared<bool>(false);
    std::function<void()> onSend;
    if (onSendRequested) {
        onSend = [hostGuard, sendChosen] {
            *sendChosen = true;
            if (hostGuard) hostGuard->leave(true);
        };
    }
    auto* viewer = new TextAttachmentViewer(fileName, readerBytesOf(localPath), onSend, host);
    viewer->setCloseAction([hostGuard] {
        if (hostGuard) hostGuard->leave(false);
    });
    auto* layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(viewer);
    host->show();
    host->raise();
    viewer->setFocus();
    // The page is gone (left, or its window closed): carry on after the
    // destruction has run its course.
    auto left = korv::Completer<bool>::create();
    QObject::connect(host, &QObject::destroyed, [left, sendChosen] {
        korv::postMicrotask([left, sendChosen] { left->complete(*sendChosen); });
    });
    QCoro::Task<bool> waiting = left->wait();
    const bool send = co_await std::move(waiting);
    if (send && alive && onSendRequested) onSendRequested();
    co_return true;
}

QWidget* buildTextAttachmentTool(const AuxiliaryWindowSpec& spec) {
    const korv::Json& payload = spec.payload;
    const bool strings = payload.is_object() && payload.contains("filename") && payload["filename"].is_string() &&
                         payload.contains("path") && payload["path"].is_string();
    if (!strings) throw AuxiliaryFormatError("invalid_text_attachment_window");
    const QString fileName = QString::fromStdString(payload["filename"].get<std::string>());
    const QString path = QString::fromStdString(payload["path"].get<std::string>());
    if (!TextAttachmentDocument::supports(fileName) || !QDir::isAbsolutePath(path))
        throw AuxiliaryFormatError("invalid_text_attachment_window");
    return new TextAttachmentViewer(fileName, readerBytesOf(path));
}

void setOpenerForTesting(std::function<bool(QWidget*, const QString&, const QString&)> opener) {
    openerSlot() = std::move(opener);
}

void setWindowLauncherForTesting(std::function<QCoro::Task<int>(AuxiliaryWindowSpec spec)> launcher) {
    launcherSlot() = std::move(launcher);
}

}  // namespace text_attachment_viewer
