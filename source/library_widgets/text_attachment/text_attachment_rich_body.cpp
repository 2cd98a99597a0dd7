#include "library_widgets/text_attachment/text_attachment_rich_body.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>
#include <QWebEngineUrlSchemeHandler>
#include <QWebEngineView>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "library_widgets/foundation/korv_theme.h"
#include "library_widgets/korv_dialogs.h"
#include "library_widgets/text_attachment/text_attachment_html.h"
#include "services/multi_window/window_language_sync.h"

namespace text_reader_rich_detail {

constexpr std::chrono::milliseconds kBootLimit{30000};
std::optional<std::chrono::milliseconds>& bootTimeoutOverride() {
    static std::optional<std::chrono::milliseconds> value;
    return value;
}
std::optional<QString>& readerScriptOverride() {
    static std::optional<QString> value;
    return value;
}

const QUrl& pageUrl() {
    static const QUrl url(QStringLiteral("korv-reader://reader/page"));
    return url;
}
constexpr QLatin1StringView kBridgePrefix("korv-reader:");

struct BaseAssets {
    QString readerScript;
    QString readerStyles;
    QString iconFont;  // Base64
    QString iconFontMime;
    QString iconFontFormat;
};

struct DiagramAssets {
    QString script;
    QString licence;
};

// A file shipped beside the program wins over the system's copy.
QString firstExisting(const QStringList& candidates) {
    for (const QString& path : candidates)
        if (QFile::exists(path)) return path;
    return {};
}

QByteArray readWhole(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly)) throw std::runtime_error("reader asset missing");
    return file.readAll();
}

BaseAssets loadBaseAssets(QString programDir) {
    BaseAssets assets;
    assets.readerScript = QString::fromUtf8(readWhole(QStringLiteral(":/reader/assets/mermaid/reader.js")));
    assets.readerStyles = QString::fromUtf8(readWhole(QStringLiteral(":/reader/assets/mermaid/reader.css")));
    const QString font = firstExisting(
        {programDir + QStringLiteral("/fonts/MaterialIcons-Regular.otf"),
         QStringLiteral("/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf")});
    assets.iconFont = QString::fromLatin1(readWhole(font).toBase64());
    const bool otf = font.endsWith(QLatin1String(".otf"));
    assets.iconFontMime = otf ? QStringLiteral("font/otf") : QStringLiteral("font/ttf");
    assets.iconFontFormat = otf ? QStringLiteral("opentype") : QStringLiteral("truetype");
    return assets;
}

// The diagram library is optional: without it the page keeps diagram fences
// as code blocks.
DiagramAssets loadDiagramAssets(QString programDir) {
    DiagramAssets assets;
    const QString script = firstExisting({programDir + QStringLiteral("/assets/mermaid/mermaid.min.js"),
                                          QStringLiteral("/usr/share/javascript/mermaid/mermaid.min.js")});
    if (script.isEmpty()) return assets;
    assets.script = QString::fromUtf8(readWhole(script));
    const QString licence = firstExisting({programDir + QStringLiteral("/assets/mermaid/LICENSE")});
    if (!licence.isEmpty()) assets.licence = QString::fromUtf8(readWhole(licence));
    return assets;
}

// Read once per window process and shared by every reader in it, failure
// included.
QFuture<BaseAssets>& baseAssets() {
    static QFuture<BaseAssets> future =
        QtConcurrent::run(loadBaseAssets, QCoreApplication::applicationDirPath());
    return future;
}
QFuture<DiagramAssets>& diagramAssets() {
    static QFuture<DiagramAssets> future =
        QtConcurrent::run(loadDiagramAssets, QCoreApplication::applicationDirPath());
    return future;
}

TextReaderPagePalette paletteOf(const lib_korv_ui::KorvTheme& theme) {
    TextReaderPagePalette p;
    p.dark = theme.isDark;
    p.surface = theme.surface;
    p.onSurface = theme.onSurface;
    p.divider = theme.divider;
    p.wash = theme.surfaceContainerHighest;
    p.primary = theme.primary;
    p.pageBackground = theme.scaffoldBackground;
    return p;
}

QString buildPage(TextAttachmentDocument document, TextReaderPageInputs inputs) {
    return TextAttachmentHtml::build(document, inputs);
}

// Serves the one page of its reader; every other address is refused.
class ReaderSchemeHandler : public QWebEngineUrlSchemeHandler {
public:
    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;
    QByteArray page;
    void requestStarted(QWebEngineUrlRequestJob* job) override {
        if (job->requestUrl() != pageUrl() || job->requestMethod() != "GET") {
            job->fail(QWebEngineUrlRequestJob::UrlNotFound);
            return;
        }
        auto* buffer = new QBuffer(job);
        buffer->setData(page);
        buffer->open(QIODevice::ReadOnly);
        job->reply(QByteArrayLiteral("text/html;charset=utf-8"), buffer);
    }
};

// Keeps the view on its page and carries the bridge: the page's console
// lines with the bridge prefix are requests; nothing from the page is logged.
class ReaderPage : public QWebEnginePage {
public:
    ReaderPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
    std::function<void(const QJsonArray&)> onRequest;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override { return url == pageUrl(); }
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int,
                                  const QString&) override {
        if (!message.startsWith(kBridgePrefix) || !onRequest) return;
        const QJsonDocument doc = QJsonDocument::fromJson(message.mid(kBridgePrefix.size()).toUtf8());
        if (doc.isArray()) onRequest(doc.array());
    }
};

}  // namespace text_reader_rich_detail

using namespace text_reader_rich_detail;

void TextAttachmentRichBody::registerUrlScheme() {
    QWebEngineUrlScheme scheme(kScheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
    scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void TextAttachmentRichBody::setBootTimeoutForTesting(std::optional<std::chrono::milliseconds> timeout) {
    bootTimeoutOverride() = timeout;
}

void TextAttachmentRichBody::setReaderScriptForTesting(std::optional<QString> script) {
    readerScriptOverride() = std::move(script);
}

QMap<QString, QString> TextAttachmentRichBody::toolbarLabels() {
    using korv_localization::getLocalizedLabel;
    QMap<QString, QString> labels;
    for (const char* key : {"find", "print", "zoom_out", "zoom_in", "previous", "next", "source", "rendered",
                            "diagram_failed"}) {
        labels.insert(QLatin1String(key), getLocalizedLabel(QStringLiteral("text_reader_") + QLatin1String(key)));
    }
    labels.insert(QStringLiteral("close"), getLocalizedLabel(QStringLiteral("close")));
    labels.insert(QStringLiteral("send"), getLocalizedLabel(QStringLiteral("send")));
    labels.insert(QStringLiteral("clear"), getLocalizedLabel(QStringLiteral("text_reader_clear_query")));
    labels.insert(QStringLiteral("back"), getLocalizedLabel(QStringLiteral("back")));
    labels.insert(QStringLiteral("more"), getLocalizedLabel(QStringLiteral("text_reader_more")));
    return labels;
}

TextAttachmentRichBody::TextAttachmentRichBody(QString filename, TextAttachmentDocument document, Actions actions,
                                               QWidget* parent)
    : QWidget(parent), _filename(std::move(filename)), _document(std::move(document)), _actions(std::move(actions)) {
    _stack = new QStackedLayout(this);
    _stack->setStackingMode(QStackedLayout::StackAll);

    _progress = new QWidget(this);
    auto* progressLayout = new QVBoxLayout(_progress);
    auto* bar = new QProgressBar(_progress);
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedWidth(120);
    progressLayout->addWidget(bar, 0, Qt::AlignCenter);
    _stack->addWidget(_progress);

    _failure = new QWidget(this);
    auto* failureLayout = new QVBoxLayout(_failure);
    failureLayout->addStretch();
    auto* notice = new QLabel(korv_localization::getLocalizedLabel(QStringLiteral("text_reader_tool_failed")), _failure);
    notice->setObjectName(QStringLiteral("text-reader-failure"));
    notice->setWordWrap(true);
    notice->setAlignment(Qt::AlignCenter);
    failureLayout->addWidget(notice);
    auto* sourceButton =
        new QPushButton(korv_localization::getLocalizedLabel(QStringLiteral("text_reader_source")), _failure);
    sourceButton->setObjectName(QStringLiteral("text-reader-show-source"));
    sourceButton->setFlat(true);
    connect(sourceButton, &QPushButton::clicked, this, [this] {
        if (_actions.onShowSource) _actions.onShowSource();
    });
    failureLayout->addWidget(sourceButton, 0, Qt::AlignCenter);
    failureLayout->addStretch();
    _failure->hide();
    _stack->addWidget(_failure);
    _stack->setCurrentWidget(_progress);

    _languageCode = korv_localization::currentLangCode();
    connect(&WindowLanguageSync::instance(), &WindowLanguageSync::languageChanged, this,
            &TextAttachmentRichBody::languageChanged);
}

TextAttachmentRichBody::~TextAttachmentRichBody() {
    // The view and its page go before the profile they use.
    delete _view;
}

bool TextAttachmentRichBody::onScreen() const { return isVisible(); }

void TextAttachmentRichBody::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_started) return;
    _started = true;
    korv::runDetached(createHtml(), "text_reader.page");
}

QCoro::Task<void> TextAttachmentRichBody::createHtml() {
    QPointer<TextAttachmentRichBody> self(this);
    TextReaderPageInputs inputs;
    inputs.canClose = static_cast<bool>(_actions.onClose);
    inputs.showSend = static_cast<bool>(_actions.onSend);
    inputs.labels = toolbarLabels();
    inputs.diagramFailure = inputs.labels.value(QStringLiteral("diagram_failed"));
    inputs.filename = _filename;
    inputs.palette = paletteOf(lib_korv_ui::KorvTheme::current());
    QString html;
    bool built = false;
    try {
        QFuture<BaseAssets> base = baseAssets();
        const BaseAssets assets = co_await base;
        inputs.readerScript = readerScriptOverride() ? *readerScriptOverride() : assets.readerScript;
        inputs.readerStyles = assets.readerStyles;
        inputs.iconFont = assets.iconFont;
        inputs.iconFontMime = assets.iconFontMime;
        inputs.iconFontFormat = assets.iconFontFormat;
        if (self && TextAttachmentDocument::isMarkdown(_filename) && TextAttachmentDocument::hasMermaid(_document.text())) {
            QFuture<DiagramAssets> diagrams = diagramAssets();
            const DiagramAssets diagram = co_await diagrams;
            inputs.diagramScript = diagram.script;
        }
        if (!self) co_return;
        QFuture<QString> page = QtConcurrent::run(buildPage, _document, inputs);
        html = co_await page;
        built = true;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("text_reader: page not built: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    if (!built) {
        setFailed();
        co_return;
    }
    showPage(html);
}

void TextAttachmentRichBody::showPage(const QString& html) {
    // Off the record: no cache, no cookies, nothing kept on disk.
    _profile = new QWebEngineProfile(this);
    _profile->setHttpCacheType(QWebEngineProfile::NoCache);
    _profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    auto* handler = new ReaderSchemeHandler(_profile);
    handler->page = html.toUtf8();
    _profile->installUrlSchemeHandler(kScheme, handler);

    auto* page = new ReaderPage(_profile, nullptr);
    QPointer<TextAttachmentRichBody> self(this);
    page->onRequest = [self](const QJsonArray& args) {
        if (self) self->handlePageRequest(args);
    };
    auto* settings = page->settings();
    settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, false);

    _view = new QWebEngineView(this);
    _view->setObjectName(QStringLiteral("text-reader-web"));
    _view->setPage(page);
    page->setParent(_view);
    connect(_view, &QWebEngineView::loadFinished, this, &TextAttachmentRichBody::loaded);
    connect(page, &QWebEnginePage::printRequested, this, [this] {
        if (!_view) return;
        QPrinter printer;
        QPrintDialog dialog(&printer, this);
        if (dialog.exec() != QDialog::Accepted) {
            _printing = false;
            return;
        }
        _view->print(&printer);
    });
    connect(_view, &QWebEngineView::printFinished, this, [this](bool ok) {
        _printing = false;
        if (!ok) showFailure();
    });
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this](QWebEnginePage::RenderProcessTerminationStatus status, int) {
                if (status != QWebEnginePage::NormalTerminationStatus && onScreen()) setFailed();
            });
    _stack->insertWidget(0, _view);
    _progress->raise();
    // The limit covers the load too: a page that never finishes loading fails the same way.
    const int boot = ++_bootId;
    QTimer::singleShot(bootTimeoutOverride().value_or(kBootLimit), this, [self, boot] {
        if (self && self->_bootId == boot && !self->_ready && !self->_failed) {
            qaivDebugPrint(QStringLiteral("text_reader: reader_boot_failed"));
            self->bootSettled(false);
        }
    });
    _view->load(pageUrl());
}

void TextAttachmentRichBody::loaded(bool ok) {
    if (_ready || _failed) return;
    if (!ok) {
        if (onScreen()) setFailed();
        return;
    }
    // The reader script settles window.readerReady; its answer comes back
    // over the bridge.
    _view->page()->runJavaScript(QStringLiteral(
        "(function(){var p=window.readerReady;"
        "if(!p||typeof p.then!=='function'){console.log('korv-reader:[\"__boot\",false]');return;}"
        "p.then(function(){console.log('korv-reader:[\"__boot\",true]');},"
        "function(){console.log('korv-reader:[\"__boot\",false]');});})();"));
}

void TextAttachmentRichBody::bootSettled(bool ok) {
    if (_ready || _failed || !onScreen()) return;
    if (!ok) {
        setFailed();
        return;
    }
    _ready = true;
    _progress->hide();
    _stack->setCurrentWidget(_view);
    emit readyChanged();
    updateToolbar();
}

void TextAttachmentRichBody::setFailed() {
    if (_failed) return;
    _failed = true;
    _progress->hide();
    if (_view) _view->hide();
    _failure->show();
    _failure->raise();
    _stack->setCurrentWidget(_failure);
    emit failedChanged();
}

void TextAttachmentRichBody::updateToolbar() {
    if (!_view) return;
    QJsonObject labels;
    const auto map = toolbarLabels();
    for (auto it = map.cbegin(); it != map.cend(); ++it) labels.insert(it.key(), it.value());
    const QString json = QString::fromUtf8(QJsonDocument(labels).toJson(QJsonDocument::Compact));
    _view->page()->runJavaScript(QStringLiteral("window.readerUpdateLabels?.(") + json + QStringLiteral(");"));
}

void TextAttachmentRichBody::languageChanged() {
    const QString code = korv_localization::currentLangCode();
    if (code == _languageCode) return;
    _languageCode = code;
    if (!_ready || !_view) return;
    QPointer<TextAttachmentRichBody> self(this);
    QPointer<QWebEngineView> seen(_view);
    // After the current frame, and only for the view it was meant for.
    QTimer::singleShot(0, this, [self, seen] {
        if (self && self->onScreen() && seen && self->_view == seen) self->updateToolbar();
    });
}

void TextAttachmentRichBody::handlePageRequest(const QJsonArray& args) {
    if (args.isEmpty()) return;
    const QString first = args.at(0).toString();
    if (first == QLatin1String("__boot") && args.size() == 2) {
        if (_view) bootSettled(args.at(1).toBool());
        return;
    }
    if (!onScreen()) return;
    if (first == QLatin1String("back") && args.size() == 1) {
        if (!_closing && _actions.onClose) {
            _closing = true;
            _actions.onClose();
        }
    } else if (first == QLatin1String("print") && args.size() == 1) {
        print();
    } else if (first == QLatin1String("link") && args.size() == 2 && args.at(1).isString()) {
        if (_actions.onOpenLink) _actions.onOpenLink(args.at(1).toString());
    } else if (first == QLatin1String("send") && args.size() == 1) {
        if (!_sent && _actions.onSend) {
            _sent = true;
            _actions.onSend();
        }
    }
}

void TextAttachmentRichBody::print() {
    if (!_ready || _printing || !_view) return;
    _printing = true;
    _view->page()->runJavaScript(QStringLiteral("window.print()"));
}

void TextAttachmentRichBody::showFailure() {
    if (!onScreen()) return;
    lib_korv_ui::showKorvSnackBar(this, korv_localization::getLocalizedLabel(QStringLiteral("text_reader_tool_failed")),
                                  std::chrono::seconds(3));
}
