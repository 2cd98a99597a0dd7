// The rich reader's web page on a real display: the Markdown and diagram
// fixtures render to a non-blank page, the page's requests reach the host
// once each, and a page whose script never comes up offers the source.
// Off a display each test runs itself again under Xvfb (the web engine's
// sandbox off for that child only); screenshots land in
// build/<preset>/widget_snapshots/.
#include <gtest/gtest.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QPushButton>
#include <QSet>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWebEngineView>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/text_attachment/text_attachment_rich_body.h"
#include "library_widgets/text_attachment/text_attachment_viewer.h"
#include "services/multi_window/window_language_sync.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

namespace {

using korvtest::waitUntil;

bool onDisplay() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

// Runs the current test in a child process on a virtual display.
void runUnderDisplay() {
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    if (xvfb.isEmpty()) GTEST_SKIP() << "xvfb-run is not installed";
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    env.insert(QStringLiteral("QTWEBENGINE_CHROMIUM_FLAGS"), QStringLiteral("--disable-gpu"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(xvfb, {QStringLiteral("-a"), QStringLiteral("-s"), QStringLiteral("-screen 0 1280x1000x24"),
                       QCoreApplication::applicationFilePath(),
                       QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(info->test_suite_name()),
                                                                  QLatin1String(info->name()))});
    ASSERT_TRUE(child.waitForFinished(240000));
    const QByteArray output = child.readAll();
    ASSERT_EQ(child.exitCode(), 0) << output.toStdString();
    ASSERT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

QString fixture(const char* name) { return QStringLiteral(KORV_SOURCE_DIR "/tests/library_widgets/text_reader_web/fixtures/") + QLatin1String(name); }

struct Ink {
    int colours = 0;
    double inkShare = 0;  // pixels away from the page background
};

Ink inkOf(const QImage& image) {
    const QImage img = image.convertToFormat(QImage::Format_RGB32);
    if (img.isNull()) return {};
    const QRgb background = img.pixel(img.width() - 2, img.height() - 2);
    QSet<QRgb> colours;
    qint64 ink = 0;
    for (int y = 0; y < img.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            colours.insert(line[x]);
            if (line[x] != background) ++ink;
        }
    }
    return {static_cast<int>(colours.size()), double(ink) / (double(img.width()) * img.height())};
}

QVariant evaluate(QWebEngineView* view, const QString& script) {
    QVariant result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value;
        done = true;
    });
    EXPECT_TRUE(waitUntil([&] { return done; }, std::chrono::seconds(20)));
    return result;
}

class ReaderWebPageTest : public ::testing::Test {
protected:
    void SetUp() override { qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); }
    void TearDown() override {
        TextAttachmentRichBody::setBootTimeoutForTesting(std::nullopt);
        TextAttachmentRichBody::setReaderScriptForTesting(std::nullopt);
    }
};

TEST_F(ReaderWebPageTest, MarkdownAndDiagramFixturesRenderToAFilledPage) {
    if (!onDisplay()) return runUnderDisplay();
    for (const char* name : {"guide.md", "diagram.md"}) {
        SCOPED_TRACE(name);
        const QString path = fixture(name);
        TextAttachmentViewer viewer(QLatin1String(name), [path]() { return readTextAttachmentBytes(path); });
        viewer.resize(760, 900);
        viewer.show();
        ASSERT_TRUE(waitUntil([&] {
            auto* body = viewer.findChild<TextAttachmentRichBody*>();
            return body && (body->isReady() || body->hasFailed());
        }, std::chrono::seconds(90)));
        auto* body = viewer.findChild<TextAttachmentRichBody*>();
        ASSERT_TRUE(body->isReady());
        QWebEngineView* view = body->webView();

        // The document's rendered form is the one shown, its parts in place.
        const QString shape = evaluate(view, QStringLiteral(
            "[document.querySelector('.document-rendered').hidden,"
            " document.querySelector('.source-screen').hidden,"
            " document.querySelectorAll('.document-rendered table td').length,"
            " document.querySelectorAll('.mermaid-source').length,"
            " document.querySelector('[data-action=print]').disabled].join()")).toString();
        if (QLatin1String(name) == QLatin1String("guide.md")) EXPECT_EQ(shape, QStringLiteral("false,true,9,0,false"));
        else EXPECT_EQ(shape, QStringLiteral("false,true,0,1,false"));

        Ink ink;
        QImage shot;
        EXPECT_TRUE(waitUntil([&] {
            shot = view->grab().toImage();
            ink = inkOf(shot);
            return ink.colours >= 16 && ink.inkShare > 0.02;
        }, std::chrono::seconds(30))) << "colours " << ink.colours << " ink " << ink.inkShare;
        shot.save(korvtest::widgetSnapshotDir() + QStringLiteral("/text_reader_") +
                  QString::fromLatin1(name).section(QLatin1Char('.'), 0, 0) + QStringLiteral(".png"));
    }
}

TEST_F(ReaderWebPageTest, PageRequestsActOnceAndAPageThatNeverComesUpOffersTheSource) {
    if (!onDisplay()) return runUnderDisplay();
    int sends = 0;
    int closes = 0;
    QStringList links;
    TextAttachmentRichBody::Actions actions;
    actions.onSend = [&] { ++sends; };
    actions.onClose = [&] { ++closes; };
    actions.onOpenLink = [&](const QString& link) { links << link; };
    TextAttachmentRichBody body(QStringLiteral("note.md"),
                                TextAttachmentDocument::decode("See [site](https://example.com/a) now.\n"), actions);
    body.resize(700, 600);
    body.show();
    ASSERT_TRUE(waitUntil([&] { return body.isReady() || body.hasFailed(); }, std::chrono::seconds(90)));
    ASSERT_TRUE(body.isReady());

    // Malformed requests do nothing.
    body.handlePageRequest(QJsonArray{QStringLiteral("link"), 5});
    body.handlePageRequest(QJsonArray{QStringLiteral("link"), QStringLiteral("a"), QStringLiteral("b")});
    body.handlePageRequest(QJsonArray{QStringLiteral("unknown")});
    // The user's clicks, through the reader script and the bridge.
    evaluate(body.webView(), QStringLiteral(
        "document.querySelector('.document-rendered a').click();"
        "document.querySelector('[data-action=send]').click();"
        "document.querySelector('[data-action=send]').click();"
        "document.querySelector('[data-action=back]').click();"
        "document.querySelector('[data-action=back]').click(); true"));
    ASSERT_TRUE(waitUntil([&] { return closes >= 1; }));
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(links, QStringList{QStringLiteral("https://example.com/a")});
    // The page never navigated away.
    EXPECT_EQ(body.webView()->url(), QUrl(QStringLiteral("korv-reader://reader/page")));

    // A language switch reaches the toolbar without rebuilding the page.
    evaluate(body.webView(), QStringLiteral("window.scrollMarker = 42; true"));
    korv_localization::applyForcedLanguage(QStringLiteral("ko"));
    emit WindowLanguageSync::instance().languageChanged(QStringLiteral("ko"));
    const QString korean = korv_localization::getLocalizedLabel(QStringLiteral("text_reader_find"));
    EXPECT_TRUE(waitUntil([&] {
        return evaluate(body.webView(), QStringLiteral("document.querySelector('[data-action=find]').title")).toString() ==
               korean;
    }));
    EXPECT_EQ(evaluate(body.webView(), QStringLiteral("window.scrollMarker")).toInt(), 42);
    korv_localization::applyForcedLanguage(std::nullopt);

    // A reader script that never settles: the notice, then the plain source.
    TextAttachmentRichBody::setReaderScriptForTesting(QStringLiteral("window.readerReady=new Promise(function(){});"));
    TextAttachmentRichBody::setBootTimeoutForTesting(std::chrono::milliseconds(1500));
    const QString path = fixture("guide.md");
    TextAttachmentViewer viewer(QStringLiteral("guide.md"), [path]() { return readTextAttachmentBytes(path); });
    viewer.resize(700, 600);
    viewer.show();
    ASSERT_TRUE(waitUntil([&] {
        auto* rich = viewer.findChild<TextAttachmentRichBody*>();
        return rich && rich->hasFailed();
    }, std::chrono::seconds(90)));
    auto* source = viewer.findChild<QPushButton*>(QStringLiteral("text-reader-show-source"));
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isVisible());
    viewer.grab().save(korvtest::widgetSnapshotDir() + QStringLiteral("/text_reader_failure_notice.png"));
    source->click();
    ASSERT_TRUE(waitUntil([&] { return viewer.page() == TextAttachmentViewer::Page::plainText; }));
    EXPECT_TRUE(viewer.showSource());
}

}  // namespace
