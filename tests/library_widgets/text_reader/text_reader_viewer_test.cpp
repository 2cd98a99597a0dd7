// The reader's viewer, plain page, opening and tool window, offscreen. The
// rich (web) reader is stood in for by a marker widget here; the web page
// itself is tested under a display in text_reader_web.
#include <gtest/gtest.h>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextBrowser>
#include <QToolButton>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/shell/korv_launchers.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "services/multi_window/auxiliary_window.h"
#include "support/log_capture.h"
#include "support/scripted_dialogs.h"
#include "support/started_task.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"

namespace {

using korvtest::waitUntil;
using Page = TextAttachmentViewer::Page;

class RecordingOpener : public UrlOpener {
public:
    bool canOpen(const QUrl&) override { return true; }
    bool open(const QUrl& url, Mode) override {
        opened << url;
        return answer;
    }
    QList<QUrl> opened;
    bool answer = true;
};

class TextReaderViewerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TextAttachmentViewer::setRichFactoryForTesting(
            [this](TextAttachmentViewer* viewer, const QString&, const TextAttachmentDocument& document) -> QWidget* {
                richTexts << document.text();
                auto* marker = new QLabel(QStringLiteral("rich"), viewer);
                marker->setObjectName(QStringLiteral("rich-stand-in"));
                return marker;
            });
        UrlOpener::setInstance(&urls);
        dialogs = korvtest::ScriptedDialogs::install();
    }
    void TearDown() override {
        TextAttachmentViewer::setRichFactoryForTesting({});
        text_attachment_viewer::setWindowLauncherForTesting({});
        UrlOpener::setInstance(nullptr);
        korvtest::ScriptedDialogs::uninstall();
    }

    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = dir.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }

    std::unique_ptr<TextAttachmentViewer> showViewer(const QString& name, const QString& path,
                                                     std::function<void()> onSend = {}) {
        auto viewer = std::make_unique<TextAttachmentViewer>(
            name, [path]() { return readTextAttachmentBytes(path); }, std::move(onSend));
        viewer->resize(600, 800);
        viewer->show();
        EXPECT_TRUE(waitUntil([&] { return viewer->page() != Page::loading; }));
        return viewer;
    }

    korvtest::TempDir dir;
    RecordingOpener urls;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
    QStringList richTexts;
};

TEST_F(TextReaderViewerTest, TheRichReaderTakesTextsUpToItsLimitAndThePlainPageTheRest) {
    // Lines of 64 units, exactly the limit in all.
    const QString exact = (QString(63, QLatin1Char('a')) + QLatin1Char('\n')).repeated(TextAttachmentViewer::kRichLimit / 64);
    auto atLimit = showViewer(QStringLiteral("a.txt"), write(QStringLiteral("a.txt"), exact.toUtf8()));
    EXPECT_EQ(atLimit->page(), Page::rich);
    ASSERT_EQ(richTexts.size(), 1);
    EXPECT_EQ(richTexts.first().size(), TextAttachmentViewer::kRichLimit);

    // One unit more: the plain page with the whole text, no note for a plain file.
    auto over = showViewer(QStringLiteral("b.log"), write(QStringLiteral("b.log"), (exact + QLatin1Char('b')).toUtf8()));
    EXPECT_EQ(over->page(), Page::plainChunks);
    auto* text = over->findChild<QPlainTextEdit*>(QStringLiteral("text-reader-text"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->toPlainText().size(), TextAttachmentViewer::kRichLimit + 1);
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(over->findChild<QLabel*>(QStringLiteral("text-reader-large-note")), nullptr);

    // A long Markdown file is shown as source with the note above it.
    auto longMd = showViewer(QStringLiteral("c.md"), write(QStringLiteral("c.md"), (exact + QLatin1Char('#')).toUtf8()));
    EXPECT_EQ(longMd->page(), Page::plainChunks);
    auto* note = longMd->findChild<QLabel*>(QStringLiteral("text-reader-large-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->text().isEmpty());

    // An empty file opens in the rich reader with an empty document.
    auto empty = showViewer(QStringLiteral("e.txt"), write(QStringLiteral("e.txt"), QByteArray()));
    EXPECT_EQ(empty->page(), Page::rich);
    EXPECT_EQ(richTexts.last(), QString());
}

TEST_F(TextReaderViewerTest, FailuresShowTheirLabelAndNoTextReachesTheLog) {
    korvtest::LogCapture log;
    struct Case {
        const char* name;
        QByteArray bytes;
        bool create;
        const char* key;
    };
    const Case cases[] = {
        {"bad.txt", QByteArray("secret-line\x01", 12), true, "text_reader_encoding"},
        {"big.txt", QByteArray(TextAttachmentDocument::kMaxBytes + 1, 'a'), true, "text_reader_too_large"},
        {"gone.txt", QByteArray(), false, "text_reader_failed"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromLatin1(c.name);
        const QString path = c.create ? write(name, c.bytes) : dir.file(name);
        auto viewer = showViewer(name, path);
        EXPECT_EQ(viewer->page(), Page::failed) << c.name;
        EXPECT_EQ(viewer->failureKey(), QLatin1String(c.key)) << c.name;
        auto* notice = viewer->findChild<QLabel*>(QStringLiteral("text-reader-failure"));
        ASSERT_NE(notice, nullptr) << c.name;
        EXPECT_EQ(notice->text(), korv_localization::getLocalizedLabel(QLatin1String(c.key))) << c.name;
    }
    auto ok = showViewer(QStringLiteral("ok.txt"), write(QStringLiteral("ok.txt"), "private-words"));
    EXPECT_EQ(ok->page(), Page::rich);
    EXPECT_EQ(log.count(QStringLiteral("secret-line")), 0);
    EXPECT_EQ(log.count(QStringLiteral("private-words")), 0);
}

TEST_F(TextReaderViewerTest, LeavingTheRichReaderShowsTheSourceAndMarkdownCanSwitchBack) {
    const QByteArray md = "# Title\n\nSee [site](https://example.com/x) and [mail](mailto:a@b.c).\n\n![](pic.png)\n";
    auto viewer = showViewer(QStringLiteral("notes.md"), write(QStringLiteral("notes.md"), md));
    ASSERT_EQ(viewer->page(), Page::rich);
    viewer->switchToSource();
    EXPECT_EQ(viewer->page(), Page::plainText);
    auto* source = viewer->findChild<QPlainTextEdit*>(QStringLiteral("text-reader-text"));
    ASSERT_NE(source, nullptr);
    EXPECT_EQ(source->toPlainText(), QString::fromUtf8(md));

    auto* toggle = viewer->findChild<QToolButton*>(QStringLiteral("text-reader-toggle"));
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip(), korv_localization::getLocalizedLabel(QStringLiteral("text_reader_rendered")));
    toggle->click();
    ASSERT_TRUE(waitUntil([&] { return viewer->page() == Page::plainRendered; }));
    auto* rendered = viewer->findChild<QTextBrowser*>(QStringLiteral("text-reader-rendered"));
    ASSERT_NE(rendered, nullptr);
    EXPECT_TRUE(rendered->toPlainText().contains(QStringLiteral("Title")));
    EXPECT_TRUE(rendered->toPlainText().contains(korv_localization::getLocalizedLabel(QStringLiteral("text_reader_image"))));
    EXPECT_FALSE(rendered->toHtml().contains(QStringLiteral("pic.png")));
    korvtest::renderOnBackground(*viewer).save(korvtest::widgetSnapshotDir() +
                                               QStringLiteral("/text_reader_plain_rendered.png"));
    // The rich reader never comes back for this viewer.
    EXPECT_EQ(richTexts.size(), 1);

    // Links: only http(s) with a host go to the browser; a refused one says so.
    viewer->openLink(QStringLiteral("mailto:a@b.c"));
    viewer->openLink(QStringLiteral("https:///nohost"));
    viewer->openLink(QStringLiteral("/relative"));
    EXPECT_TRUE(urls.opened.isEmpty());
    urls.answer = false;
    viewer->openLink(QStringLiteral("https://example.com/x"));
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened.first(), QUrl(QStringLiteral("https://example.com/x")));
    ASSERT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).size(), 1u);
    EXPECT_EQ(dialogs->ofKind(lib_korv_ui::DialogKind::snackBar).front()->request.text,
              korv_localization::getLocalizedLabel(QStringLiteral("text_reader_link_failed")));
}

TEST_F(TextReaderViewerTest, OpeningTriesTheToolWindowAndFallsBackToAPage) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    const QString path = write(QStringLiteral("list.csv"), "a,b\n1,2\n");

    // An unsupported file is left to the system at once.
    int launches = 0;
    std::optional<AuxiliaryWindowSpec> launched;
    text_attachment_viewer::setWindowLauncherForTesting([&](AuxiliaryWindowSpec spec) -> QCoro::Task<int> {
        ++launches;
        launched = spec;
        co_return 7;
    });
    EXPECT_FALSE(korvtest::runTask(text_attachment_viewer::openTextAttachment(&window, QStringLiteral("a.pdf"), path)));
    EXPECT_EQ(launches, 0);

    // The window is asked with the absolute path as identity and payload.
    EXPECT_TRUE(korvtest::runTask(text_attachment_viewer::openTextAttachment(&window, QStringLiteral("list.csv"), path)));
    ASSERT_TRUE(launched.has_value());
    EXPECT_EQ(launched->kind, QStringLiteral("text_attachment"));
    EXPECT_EQ(launched->identity, path);
    EXPECT_EQ(launched->title, QStringLiteral("list.csv"));
    EXPECT_EQ(launched->payload, (korv::Json{{"filename", "list.csv"}, {"path", path.toStdString()}}));
    EXPECT_EQ(launched->aspectRatio, std::optional<double>(0.75));
    EXPECT_EQ(window.findChild<TextAttachmentViewer*>(), nullptr);

    // The window fails: the page opens over the calling window; back leaves it.
    text_attachment_viewer::setWindowLauncherForTesting([&](AuxiliaryWindowSpec) -> QCoro::Task<int> {
        ++launches;
        throw AuxiliaryFormatError("window refused");
        co_return 0;
    });
    auto opening = korv::startDetached(text_attachment_viewer::openTextAttachment(&window, QStringLiteral("list.csv"), path));
    ASSERT_TRUE(waitUntil([&] { return window.findChild<TextAttachmentViewer*>() != nullptr; }));
    auto* page = window.findChild<TextAttachmentViewer*>();
    EXPECT_EQ(page->parentWidget()->geometry(), window.rect());
    ASSERT_TRUE(waitUntil([&] { return page->page() == Page::rich; }));
    EXPECT_FALSE(opening->isCompleted());
    QMetaObject::invokeMethod(page, [page] { page->switchToSource(); });
    ASSERT_TRUE(waitUntil([&] { return page->findChild<QToolButton*>(QStringLiteral("text-reader-back")) != nullptr; }));
    page->findChild<QToolButton*>(QStringLiteral("text-reader-back"))->click();
    ASSERT_TRUE(waitUntil([&] { return opening->isCompleted(); }));
    EXPECT_TRUE(std::get<1>(opening->result()));
}

TEST_F(TextReaderViewerTest, ASendActionSkipsTheWindowAndRunsOnceOnlyWhenSent) {
    QWidget window;
    window.resize(800, 600);
    window.show();
    int launches = 0;
    text_attachment_viewer::setWindowLauncherForTesting([&](AuxiliaryWindowSpec) -> QCoro::Task<int> {
        ++launches;
        co_return 1;
    });
    QByteArray lines;
    while (lines.size() <= TextAttachmentViewer::kRichLimit) lines += "2026-03-02 09:00:01 gate opened for the bus\n";
    const QString path = write(QStringLiteral("big.log"), lines);  // over the limit: the plain page
    for (const bool send : {true, false}) {
        int sent = 0;
        auto opening = korv::startDetached(text_attachment_viewer::openTextAttachment(
            &window, QStringLiteral("big.log"), path, [&sent] { ++sent; }));
        ASSERT_TRUE(waitUntil([&] {
            auto* v = window.findChild<TextAttachmentViewer*>();
            return v && v->page() == Page::plainChunks;
        }));
        auto* viewer = window.findChild<TextAttachmentViewer*>();
        if (send) {
            auto* button = viewer->findChild<QToolButton*>(QStringLiteral("text-reader-send"));
            ASSERT_NE(button, nullptr);
            button->click();
            button->click();
        } else {
            viewer->findChild<QToolButton*>(QStringLiteral("text-reader-back"))->click();
        }
        ASSERT_TRUE(waitUntil([&] { return opening->isCompleted(); }));
        EXPECT_EQ(sent, send ? 1 : 0);
        ASSERT_TRUE(waitUntil([&] { return window.findChild<TextAttachmentViewer*>() == nullptr; }));
    }
    EXPECT_EQ(launches, 0);
}

TEST_F(TextReaderViewerTest, TheToolWindowTakesOnlyASupportedFileByItsAbsolutePath) {
    const QString path = write(QStringLiteral("cfg.ini"), "[a]\nb=1\n");
    const auto specWith = [](korv::Json payload) {
        AuxiliaryWindowSpec spec;
        spec.kind = QStringLiteral("text_attachment");
        spec.payload = std::move(payload);
        return spec;
    };
    const korv::Json refused[] = {
        korv::Json{{"filename", "cfg.ini"}, {"path", "relative/cfg.ini"}},
        korv::Json{{"filename", "cfg.exe"}, {"path", path.toStdString()}},
        korv::Json{{"filename", 3}, {"path", path.toStdString()}},
        korv::Json{{"filename", "cfg.ini"}},
        korv::Json::object(),
    };
    for (const korv::Json& payload : refused) {
        try {
            delete text_attachment_viewer::buildTextAttachmentTool(specWith(payload));
            ADD_FAILURE() << payload.dump();
        } catch (const AuxiliaryFormatError& e) {
            EXPECT_STREQ(e.what(), "invalid_text_attachment_window");
        }
    }
    std::unique_ptr<QWidget> tool(
        text_attachment_viewer::buildTextAttachmentTool(specWith(korv::Json{{"filename", "cfg.ini"}, {"path", path.toStdString()}})));
    auto* viewer = qobject_cast<TextAttachmentViewer*>(tool.get());
    ASSERT_NE(viewer, nullptr);
    viewer->show();
    ASSERT_TRUE(waitUntil([&] { return viewer->page() == Page::rich; }));
    EXPECT_EQ(richTexts.last(), QStringLiteral("[a]\nb=1\n"));
}

}  // namespace
