// The reader page: the whitelist Markdown renderer, escaping of everything
// from outside, the scripts that cannot be closed early, and the nonce.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "library_widgets/text_attachment/text_attachment_html.h"

namespace {

TextAttachmentDocument documentOf(const QString& text) { return TextAttachmentDocument::decode(text.toUtf8()); }

TextReaderPageInputs inputsFor(const QString& filename) {
    TextReaderPageInputs in;
    in.filename = filename;
    in.iconFont = QStringLiteral("AAAA");
    in.readerScript = QStringLiteral("window.x=1;");
    in.readerStyles = QStringLiteral("body{}");
    in.palette.surface = QColor(0xFF, 0xFF, 0xFF);
    in.palette.onSurface = QColor(0, 0, 0);
    in.palette.divider = QColor(0xDD, 0xDD, 0xDD);
    in.palette.primary = QColor(0x38, 0x97, 0xF0);
    in.palette.pageBackground = QColor(0xF5, 0xF5, 0xF5);
    in.labels = {{QStringLiteral("find"), QStringLiteral("Find")}, {QStringLiteral("send"), QStringLiteral("Send")}};
    return in;
}

struct MarkdownCase {
    const char* name;
    const char* markdown;
    const char* mustHave;
    const char* mustNotHave;
};

TEST(ReaderPageHtml, MarkdownRendersOnlyWhitelistedMarkup) {
    const MarkdownCase cases[] = {
        {"raw html is text", "<script>alert(1)</script>\n\nhi <b>x</b>", "&lt;script&gt;alert(1)&lt;&#47;script&gt;",
         "<script"},
        {"inline html is text", "a <img src=x onerror=alert(1)> b", "&lt;img src=x onerror=alert(1)&gt;", "<img"},
        {"image is a placeholder", "![the alt](http://example.com/a.png)",
         "<span class=\"image-placeholder\">the alt</span>", "example.com"},
        {"ticked task", "- [x] done", "\u2611 done", "<input"},
        {"open task", "- [ ] todo", "\u2610 todo", "checked"},
        {"ordered list keeps start 3", "3. three\n4. four", "<ol start=\"3\">", "<ol>"},
        {"ordered list from 0 drops start", "0. zero\n1. one", "<ol><li>zero", "start="},
        {"javascript link keeps only text", "[x](javascript:alert(1))", "<a>x</a>", "javascript"},
        {"mail link keeps only text", "[m](mailto:a@b.c)", "<a>m</a>", "mailto"},
        {"relative link keeps only text", "[r](/etc/passwd)", "<a>r</a>", "passwd"},
        {"web link keeps its target", "[w](https://example.com/p?q=1)",
         "<a href=\"https:&#47;&#47;example.com&#47;p?q=1\">w</a>", "target="},
        {"code block without language class", "```cpp\nint a<b;\n```", "<pre><code>int a&lt;b;\n</code></pre>", "class="},
        {"diagram fence", "```mermaid\ngraph TD; A-->B\n```",
         "<pre><span class=\"mermaid-source\">graph TD; A--&gt;B\n</span></pre>", "<code"},
        {"table cells carry no attributes", "| a | b |\n|:--|--:|\n| 1 | 2 |",
         "<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody></table>",
         "align"},
        {"heading and emphasis", "# T\n\n*e* **s** ~~d~~", "<h1>T</h1>\n<p><em>e</em> <strong>s</strong> <del>d</del></p>",
         "<span"},
    };
    for (const auto& c : cases) {
        const QString html = TextAttachmentHtml::content(QString::fromUtf8(c.markdown), true);
        EXPECT_TRUE(html.contains(QString::fromUtf8(c.mustHave))) << c.name << ": " << html.toStdString();
        EXPECT_FALSE(html.contains(QString::fromUtf8(c.mustNotHave))) << c.name << ": " << html.toStdString();
    }
    // An image without alternative text takes the caller's label.
    EXPECT_EQ(TextAttachmentHtml::content(QStringLiteral("![](a.png)"), true, QStringLiteral("Image")),
              QStringLiteral("<p><span class=\"image-placeholder\">Image</span></p>"));
}

TEST(ReaderPageHtml, PlainTextIsTheSameEscapedTextInBothForms) {
    const QString text = QStringLiteral("a < b & \"c\" 'd' </pre>");
    const QString rendered = TextAttachmentHtml::content(text, false);
    EXPECT_EQ(rendered, QStringLiteral("<pre class=\"plain\">a &lt; b &amp; &quot;c&quot; &#39;d&#39; &lt;&#47;pre&gt;</pre>"));
    const QString page = TextAttachmentHtml::build(documentOf(text), inputsFor(QStringLiteral("notes.txt")));
    EXPECT_TRUE(page.contains(QStringLiteral("<pre class=\"plain source-screen\">a &lt; b &amp; &quot;c&quot; &#39;d&#39; &lt;&#47;pre&gt;</pre>"
                                             "<div class=\"document-rendered\">") + rendered));
    // No source switch for a plain file.
    EXPECT_FALSE(page.contains(QStringLiteral("data-action=\"source\"")));
}

TEST(ReaderPageHtml, PageEscapesTheNameAndCannotBeBrokenOutOf) {
    TextReaderPageInputs in = inputsFor(QStringLiteral("a\"b&c/'d.md"));
    in.readerScript = QStringLiteral("var s='</SCRIPT><img>';");
    in.diagramScript = QStringLiteral("var m='</script >';");
    in.diagramFailure = QStringLiteral("</script><b>");
    in.showSend = true;
    in.canClose = true;
    const QString page = TextAttachmentHtml::build(documentOf(QStringLiteral("# Hi </script> there")), in);

    const QString escapedName = QStringLiteral("a&quot;b&amp;c&#47;&#39;d.md");
    EXPECT_TRUE(page.contains(QStringLiteral("<title>") + escapedName + QStringLiteral("</title>")));
    EXPECT_TRUE(page.contains(QStringLiteral("<span class=\"reader-title\" title=\"") + escapedName +
                              QStringLiteral("\">") + escapedName + QStringLiteral("</span>")));
    // Exactly the two script elements of the page close a script.
    EXPECT_EQ(page.count(QRegularExpression(QStringLiteral("</script"), QRegularExpression::CaseInsensitiveOption)), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("var s='<\\/script><img>';")));
    EXPECT_TRUE(page.contains(QStringLiteral("var m='<\\/script >';")));
    // The configuration object: its members in order, "<" escaped.
    const QRegularExpression config(QStringLiteral(
        "window\\.readerConfig=\\{\"dark\":false,\"diagramFailure\":\"\\\\u003c/script>\\\\u003cb>\",\"labels\":\\{.*\\},"
        "\"showToolbar\":true,\"sourceIcon\":\".\",\"renderedIcon\":\".\"\\};var s="));
    EXPECT_TRUE(config.match(page).hasMatch()) << page.right(400).toStdString();
    // Back, source and send are there when asked; print starts disabled.
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"back\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"source\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"send\" aria-label=\"Send\" title=\"Send\">")));
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"print\" aria-label=\"print\" title=\"print\" disabled>")));
    // A label missing from the map reads as its key.
    EXPECT_TRUE(page.contains(QStringLiteral("data-action=\"zoomIn\" aria-label=\"zoom_in\"")));

    const QString without = TextAttachmentHtml::build(documentOf(QStringLiteral("x")), inputsFor(QStringLiteral("x.md")));
    EXPECT_FALSE(without.contains(QStringLiteral("data-action=\"back\"")));
    EXPECT_FALSE(without.contains(QStringLiteral("data-action=\"send\"")));
}

TEST(ReaderPageHtml, EveryPageHasItsOwnNonceUnderAStrictPolicy) {
    const TextAttachmentDocument doc = documentOf(QStringLiteral("text"));
    const QRegularExpression nonceAt(QStringLiteral("script-src 'nonce-([A-Za-z0-9_-]{24})';"));
    const auto m1 = nonceAt.match(TextAttachmentHtml::build(doc, inputsFor(QStringLiteral("a.txt"))));
    const auto m2 = nonceAt.match(TextAttachmentHtml::build(doc, inputsFor(QStringLiteral("a.txt"))));
    ASSERT_TRUE(m1.hasMatch());
    ASSERT_TRUE(m2.hasMatch());
    EXPECT_NE(m1.captured(1), m2.captured(1));
    const QString page = TextAttachmentHtml::build(doc, inputsFor(QStringLiteral("a.txt")));
    const QString nonce = nonceAt.match(page).captured(1);
    EXPECT_EQ(page.count(QStringLiteral("<script nonce=\"") + nonce + QStringLiteral("\">")), 2);
    EXPECT_TRUE(page.contains(QStringLiteral("default-src 'none'; script-src 'nonce-") + nonce +
                              QStringLiteral("'; style-src 'unsafe-inline'; img-src data:; font-src data:; "
                                             "connect-src 'none'; base-uri 'none'; form-action 'none'; frame-src 'none'")));
}

TEST(ReaderPageHtml, ColoursAreWrittenWithTheirAlpha) {
    EXPECT_EQ(TextAttachmentHtml::cssColor(QColor(0x38, 0x97, 0xF0)), QStringLiteral("#3897f0ff"));
    EXPECT_EQ(TextAttachmentHtml::cssColor(QColor(0x3C, 0x3C, 0x43, 153)), QStringLiteral("#3c3c4399"));
    QColor half;
    half.setRgbF(1.0f, 0.5f, 0.0f, 0.12f);
    EXPECT_EQ(TextAttachmentHtml::cssColor(half), QStringLiteral("#ff80001f"));
    TextReaderPageInputs dark = inputsFor(QStringLiteral("a.txt"));
    dark.palette.dark = true;
    const QString page = TextAttachmentHtml::build(documentOf(QStringLiteral("x")), dark);
    EXPECT_TRUE(page.contains(QStringLiteral("--searchPaper:#26272bff;")));
    EXPECT_TRUE(page.contains(QStringLiteral("--wash:#ffffffff;")));  // no container colour: the surface
    EXPECT_TRUE(page.contains(QStringLiteral("--toolHeight:40.0px;color-scheme:dark;}")));
}

}  // namespace
