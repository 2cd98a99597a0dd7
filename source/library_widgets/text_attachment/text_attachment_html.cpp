#include "library_widgets/text_attachment/text_attachment_html.h"

#include <md4c.h>

#include <cmath>

#include <QList>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QUrl>

#include "common/korv_json.h"
#include "library_widgets/foundation/korv_icons.h"

namespace text_attachment_html_detail {

// One node of the Markdown parse tree: an element with attributes and
// children, or a text.
struct MdNode {
    bool isText = false;
    QString tag;
    QString text;
    QList<std::pair<QString, QString>> attributes;
    QList<MdNode> children;

    QString attribute(const QString& name) const {
        for (const auto& [key, value] : attributes)
            if (key == name) return value;
        return {};
    }
    bool hasAttribute(const QString& name) const {
        for (const auto& entry : attributes)
            if (entry.first == name) return true;
        return false;
    }
};

QString decodeEntity(const QString& entity) {
    static const QMap<QString, QString> named = {
        {QStringLiteral("&amp;"), QStringLiteral("&")},   {QStringLiteral("&lt;"), QStringLiteral("<")},
        {QStringLiteral("&gt;"), QStringLiteral(">")},    {QStringLiteral("&quot;"), QStringLiteral("\"")},
        {QStringLiteral("&apos;"), QStringLiteral("'")},  {QStringLiteral("&nbsp;"), QString(QChar(0xA0))},
        {QStringLiteral("&copy;"), QString(QChar(0xA9))}, {QStringLiteral("&reg;"), QString(QChar(0xAE))},
        {QStringLiteral("&hellip;"), QString(QChar(0x2026))}, {QStringLiteral("&mdash;"), QString(QChar(0x2014))},
        {QStringLiteral("&ndash;"), QString(QChar(0x2013))},
    };
    if (entity.startsWith(QLatin1String("&#"))) {
        bool ok = false;
        const bool hex = entity.size() > 3 && (entity[2] == QLatin1Char('x') || entity[2] == QLatin1Char('X'));
        const QString digits = entity.mid(hex ? 3 : 2, entity.size() - (hex ? 4 : 3));
        const uint code = digits.toUInt(&ok, hex ? 16 : 10);
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return QString(QChar(0xFFFD));
        const char32_t c = code;
        return QString::fromUcs4(&c, 1);
    }
    return named.value(entity, entity);
}

QString attributeText(const MD_ATTRIBUTE& attribute) {
    QString out;
    if (!attribute.text) return out;
    for (int i = 0; attribute.substr_offsets[i] < attribute.size; ++i) {
        const MD_OFFSET begin = attribute.substr_offsets[i];
        const MD_OFFSET end = attribute.substr_offsets[i + 1];
        const QString piece = QString::fromUtf8(attribute.text + begin, static_cast<qsizetype>(end - begin));
        switch (attribute.substr_types[i]) {
            case MD_TEXT_ENTITY: out += decodeEntity(piece); break;
            case MD_TEXT_NULLCHAR: out += QChar(0xFFFD); break;
            default: out += piece; break;
        }
    }
    return out;
}

// Builds the tree from the parser's enter/leave/text calls.
struct TreeBuilder {
    MdNode root;
    QList<MdNode*> stack{&root};

    MdNode& open(const QString& tag) {
        MdNode& parent = *stack.back();
        parent.children.append(MdNode{false, tag, {}, {}, {}});
        MdNode* child = &parent.children.back();
        stack.append(child);
        return *child;
    }
    void close() {
        if (stack.size() > 1) stack.removeLast();
    }
    void addText(const QString& text) {
        MdNode& parent = *stack.back();
        if (!parent.children.isEmpty() && parent.children.back().isText) {
            parent.children.back().text += text;
            return;
        }
        parent.children.append(MdNode{true, {}, text, {}, {}});
    }
    void addElement(const QString& tag) {
        stack.back()->children.append(MdNode{false, tag, {}, {}, {}});
    }
};

int enterBlock(MD_BLOCKTYPE type, void* detail, void* user) {
    auto& b = *static_cast<TreeBuilder*>(user);
    switch (type) {
        case MD_BLOCK_DOC: b.stack.append(b.stack.back()); break;  // the root itself
        case MD_BLOCK_QUOTE: b.open(QStringLiteral("blockquote")); break;
        case MD_BLOCK_UL: b.open(QStringLiteral("ul")); break;
        case MD_BLOCK_OL: {
            MdNode& n = b.open(QStringLiteral("ol"));
            n.attributes.append({QStringLiteral("start"),
                                 QString::number(static_cast<MD_BLOCK_OL_DETAIL*>(detail)->start)});
            break;
        }
        case MD_BLOCK_LI: {
            b.open(QStringLiteral("li"));
            const auto* li = static_cast<MD_BLOCK_LI_DETAIL*>(detail);
            if (li->is_task) {
                b.addElement(QStringLiteral("input"));
                MdNode& input = b.stack.back()->children.back();
                input.attributes.append({QStringLiteral("type"), QStringLiteral("checkbox")});
                if (li->task_mark == 'x' || li->task_mark == 'X')
                    input.attributes.append({QStringLiteral("checked"), QString()});
            }
            break;
        }
        case MD_BLOCK_HR: b.open(QStringLiteral("hr")); break;
        case MD_BLOCK_H:
            b.open(QStringLiteral("h") + QString::number(static_cast<MD_BLOCK_H_DETAIL*>(detail)->level));
            break;
        case MD_BLOCK_CODE: {
            b.open(QStringLiteral("pre"));
            MdNode& code = b.open(QStringLiteral("code"));
            const QString lang = attributeText(static_cast<MD_BLOCK_CODE_DETAIL*>(detail)->lang);
            if (!lang.isEmpty()) code.attributes.append({QStringLiteral("class"), QStringLiteral("language-") + lang});
            break;
        }
        case MD_BLOCK_HTML: b.open(QStringLiteral("div")); break;  // dropped by the whitelist; its text stays text
        case MD_BLOCK_P: b.open(QStringLiteral("p")); break;
        case MD_BLOCK_TABLE: b.open(QStringLiteral("table")); break;
        case MD_BLOCK_THEAD: b.open(QStringLiteral("thead")); break;
        case MD_BLOCK_TBODY: b.open(QStringLiteral("tbody")); break;
        case MD_BLOCK_TR: b.open(QStringLiteral("tr")); break;
        case MD_BLOCK_TH: b.open(QStringLiteral("th")); break;
        case MD_BLOCK_TD: b.open(QStringLiteral("td")); break;
    }
    return 0;
}

int leaveBlock(MD_BLOCKTYPE type, void*, void* user) {
    auto& b = *static_cast<TreeBuilder*>(user);
    b.close();
    if (type == MD_BLOCK_CODE) b.close();  // the pre around the code
    return 0;
}

int enterSpan(MD_SPANTYPE type, void* detail, void* user) {
    auto& b = *static_cast<TreeBuilder*>(user);
    switch (type) {
        case MD_SPAN_EM: b.open(QStringLiteral("em")); break;
        case MD_SPAN_STRONG: b.open(QStringLiteral("strong")); break;
        case MD_SPAN_A: {
            MdNode& a = b.open(QStringLiteral("a"));
            a.attributes.append({QStringLiteral("href"), attributeText(static_cast<MD_SPAN_A_DETAIL*>(detail)->href)});
            break;
        }
        case MD_SPAN_IMG: {
            MdNode& img = b.open(QStringLiteral("img"));
            img.attributes.append({QStringLiteral("src"), attributeText(static_cast<MD_SPAN_IMG_DETAIL*>(detail)->src)});
            break;
        }
        case MD_SPAN_CODE: b.open(QStringLiteral("code")); break;
        case MD_SPAN_DEL: b.open(QStringLiteral("del")); break;
        default: b.open(QStringLiteral("span")); break;
    }
    return 0;
}

int leaveSpan(MD_SPANTYPE, void*, void* user) {
    static_cast<TreeBuilder*>(user)->close();
    return 0;
}

int onText(MD_TEXTTYPE type, const MD_CHAR* text, MD_SIZE size, void* user) {
    auto& b = *static_cast<TreeBuilder*>(user);
    const QString piece = QString::fromUtf8(text, static_cast<qsizetype>(size));
    switch (type) {
        case MD_TEXT_NULLCHAR: b.addText(QString(QChar(0xFFFD))); break;
        case MD_TEXT_BR: b.addElement(QStringLiteral("br")); break;
        case MD_TEXT_SOFTBR: b.addText(QStringLiteral("\n")); break;
        case MD_TEXT_ENTITY: b.addText(decodeEntity(piece)); break;
        default: b.addText(piece); break;  // raw HTML included: it stays literal text
    }
    return 0;
}

const QStringList& allowedTags() {
    static const QStringList tags = {
        QStringLiteral("p"),     QStringLiteral("h1"),    QStringLiteral("h2"),    QStringLiteral("h3"),
        QStringLiteral("h4"),    QStringLiteral("h5"),    QStringLiteral("h6"),    QStringLiteral("pre"),
        QStringLiteral("code"),  QStringLiteral("em"),    QStringLiteral("strong"), QStringLiteral("ul"),
        QStringLiteral("ol"),    QStringLiteral("li"),    QStringLiteral("table"), QStringLiteral("thead"),
        QStringLiteral("tbody"), QStringLiteral("tr"),    QStringLiteral("th"),    QStringLiteral("td"),
        QStringLiteral("a"),     QStringLiteral("blockquote"), QStringLiteral("hr"), QStringLiteral("br"),
        QStringLiteral("del"),   QStringLiteral("sub"),   QStringLiteral("sup")};
    return tags;
}

QString mdPlainText(const MdNode& node) {
    if (node.isText) return node.text;
    QString out;
    for (const MdNode& child : node.children) out += mdPlainText(child);
    return out;
}

bool isWebUrl(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

QString renderNode(const MdNode& node, const QString& emptyImageText) {
    if (node.isText) return TextAttachmentHtml::escape(node.text);
    QString inner;
    for (const MdNode& child : node.children) inner += renderNode(child, emptyImageText);
    const QString& tag = node.tag;
    if (tag == QLatin1String("img")) {
        const QString alt = mdPlainText(node);
        return QStringLiteral("<span class=\"image-placeholder\">") +
               TextAttachmentHtml::escape(alt.isEmpty() ? emptyImageText : alt) +
               QStringLiteral("</span>");
    }
    if (tag == QLatin1String("input")) {
        return QString(QChar(node.hasAttribute(QStringLiteral("checked")) ? 0x2611 : 0x2610)) + QLatin1Char(' ');
    }
    if (!allowedTags().contains(tag)) return inner;
    if (tag == QLatin1String("code") &&
        node.attribute(QStringLiteral("class")).toLower() == QLatin1String("language-mermaid")) {
        return QStringLiteral("<span class=\"mermaid-source\">") + inner + QStringLiteral("</span>");
    }
    QString kept;
    if (tag == QLatin1String("a")) {
        const QUrl url(node.attribute(QStringLiteral("href")), QUrl::StrictMode);
        if (isWebUrl(url))
            kept = QStringLiteral(" href=\"") + TextAttachmentHtml::escape(url.toString(QUrl::FullyEncoded)) +
                   QLatin1Char('"');
    } else if (tag == QLatin1String("ol")) {
        bool ok = false;
        const qlonglong start = node.attribute(QStringLiteral("start")).toLongLong(&ok);
        if (ok && start > 0) kept = QStringLiteral(" start=\"") + QString::number(start) + QLatin1Char('"');
    }
    if (tag == QLatin1String("br") || tag == QLatin1String("hr")) return QLatin1Char('<') + tag + QLatin1Char('>');
    return QLatin1Char('<') + tag + kept + QLatin1Char('>') + inner + QStringLiteral("</") + tag + QLatin1Char('>');
}

QString escapeScript(QString script) {
    static const QRegularExpression closing(QStringLiteral("</script"), QRegularExpression::CaseInsensitiveOption);
    return script.replace(closing, QStringLiteral("<\\/script"));
}

QString charRef(uint code) { return QStringLiteral("&#") + QString::number(code) + QLatin1Char(';'); }

struct ReaderToolButton {
    QString action;
    QString key;
    uint icon = 0;
    bool disabled = false;
    bool menuLabel = false;
};

QString readerToolButton(const ReaderToolButton& b, const QMap<QString, QString>& labels) {
    const QString label = TextAttachmentHtml::escape(labels.value(b.key, b.key));
    QString out = QStringLiteral("<button type=\"button\" data-action=\"") + b.action + QStringLiteral("\" aria-label=\"") +
                  label + QStringLiteral("\" title=\"") + label + QLatin1Char('"');
    if (b.disabled) out += QStringLiteral(" disabled");
    out += QStringLiteral("><span class=\"reader-icon\" aria-hidden=\"true\">") + charRef(b.icon) + QStringLiteral("</span>");
    if (b.menuLabel) out += QStringLiteral("<span class=\"action-label\">") + label + QStringLiteral("</span>");
    return out + QStringLiteral("</button>");
}

QString readerHeader(const TextReaderPageInputs& in, bool markdown) {
    const auto& l = in.labels;
    const auto icon = [](const char* name) { return TextAttachmentHtml::iconCode(name); };
    const QString name = TextAttachmentHtml::escape(in.filename);
    QString h = QStringLiteral("<header class=\"reader-tools\"><div class=\"reader-normal\" role=\"toolbar\">");
    if (in.canClose) h += readerToolButton({QStringLiteral("back"), QStringLiteral("back"), icon("arrow_back")}, l);
    h += QStringLiteral("<span class=\"reader-title\" title=\"") + name + QStringLiteral("\">") + name + QStringLiteral("</span>");
    h += QStringLiteral("<div class=\"reader-primary-actions\">") +
         readerToolButton({QStringLiteral("find"), QStringLiteral("find"), icon("search")}, l) + QStringLiteral("</div>");
    h += QStringLiteral("<div class=\"reader-secondary-actions\" role=\"group\"><div class=\"reader-zoom-group\">") +
         readerToolButton({QStringLiteral("zoomOut"), QStringLiteral("zoom_out"), icon("text_decrease")}, l) +
         QStringLiteral("<button type=\"button\" data-action=\"zoomReset\" title=\"100%\" class=\"zoom-level\">100%</button>") +
         readerToolButton({QStringLiteral("zoomIn"), QStringLiteral("zoom_in"), icon("text_increase")}, l) + QStringLiteral("</div>");
    if (markdown) h += readerToolButton({QStringLiteral("source"), QStringLiteral("source"), icon("code"), false, true}, l);
    h += readerToolButton({QStringLiteral("print"), QStringLiteral("print"), icon("print"), true, true}, l);
    if (in.showSend)
        h += readerToolButton({QStringLiteral("send"), QStringLiteral("send"), icon("forward_to_inbox"), false, true}, l);
    h += QStringLiteral("</div><div class=\"reader-more\">") +
         readerToolButton({QStringLiteral("more"), QStringLiteral("more"), icon("more_vert")}, l) + QStringLiteral("</div></div>");
    const QString find = TextAttachmentHtml::escape(l.value(QStringLiteral("find"), QStringLiteral("find")));
    h += QStringLiteral("<div class=\"reader-search\" role=\"search\" hidden><div class=\"reader-search-pill\">"
                        "<span class=\"reader-icon\" aria-hidden=\"true\">") +
         charRef(icon("search")) + QStringLiteral("</span><input type=\"search\" maxlength=\"256\" aria-label=\"") + find +
         QStringLiteral("\" placeholder=\"") + find + QStringLiteral("\"><span class=\"reader-clear\" hidden>") +
         readerToolButton({QStringLiteral("clear"), QStringLiteral("clear"), icon("clear")}, l) +
         QStringLiteral("</span></div><output aria-live=\"polite\">0</output>") +
         readerToolButton({QStringLiteral("previous"), QStringLiteral("previous"), icon("keyboard_arrow_up")}, l) +
         readerToolButton({QStringLiteral("next"), QStringLiteral("next"), icon("keyboard_arrow_down")}, l) +
         readerToolButton({QStringLiteral("closeSearch"), QStringLiteral("close"), icon("close")}, l) +
         QStringLiteral("</div></header>");
    return h;
}

QString rootRule(const TextReaderPagePalette& p) {
    const auto c = [](const QColor& color) { return TextAttachmentHtml::cssColor(color); };
    const QColor searchPaper = p.dark ? QColor(0x26, 0x27, 0x2B) : QColor(0xF1, 0xF3, 0xF5);
    const QColor searchMuted = p.dark ? QColor(0x9A, 0xA0, 0xA6) : QColor(0x3C, 0x3C, 0x43, 153);
    const QColor searchInk = p.dark ? QColor(0xE9, 0xEA, 0xED) : QColor(0, 0, 0);
    const QColor searchHint = p.dark ? QColor(0x9A, 0xA0, 0xA6) : QColor(0xBA, 0xBA, 0xBA);
    const QList<std::pair<const char*, QString>> props = {
        {"--paper", c(p.surface)},
        {"--ink", c(p.onSurface)},
        {"--line", c(p.divider)},
        {"--wash", c(p.wash.isValid() ? p.wash : p.surface)},
        {"--accent", c(p.primary)},
        {"--toolPaper", c(p.pageBackground)},
        {"--searchPaper", c(searchPaper)},
        {"--searchInk", c(searchInk)},
        {"--searchHint", c(searchHint)},
        {"--searchMuted", c(searchMuted)},
        {"--searchAccent", QStringLiteral("#3897f0ff")},
        {"--hit", QStringLiteral("#3897f01f")},
        {"--activeHit", QStringLiteral("#3897f047")},
        {"--hitRing", QStringLiteral("#3897f0b3")},
        {"--toolHeight", QStringLiteral("40.0px")},
    };
    QString rule = QStringLiteral(":root{");
    for (const auto& [name, value] : props) rule += QLatin1String(name) + QLatin1Char(':') + value + QLatin1Char(';');
    return rule + QStringLiteral("color-scheme:") + (p.dark ? QStringLiteral("dark") : QStringLiteral("light")) +
           QStringLiteral(";}");
}

QString configObject(const TextReaderPageInputs& in) {
    korv::Json labels = korv::Json::object();
    for (auto it = in.labels.cbegin(); it != in.labels.cend(); ++it) labels[it.key().toStdString()] = it.value().toStdString();
    const char32_t source = TextAttachmentHtml::iconCode("code");
    const char32_t rendered = TextAttachmentHtml::iconCode("article");
    korv::Json config = korv::Json::object();
    config["dark"] = in.palette.dark;
    config["diagramFailure"] = in.diagramFailure.toStdString();
    config["labels"] = labels;
    config["showToolbar"] = true;
    config["sourceIcon"] = QString::fromUcs4(&source, 1).toStdString();
    config["renderedIcon"] = QString::fromUcs4(&rendered, 1).toStdString();
    return QString::fromStdString(config.dump()).replace(QLatin1Char('<'), QStringLiteral("\\u003c"));
}

}  // namespace text_attachment_html_detail

using namespace text_attachment_html_detail;

QString TextAttachmentHtml::escape(const QString& text) {
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
            case '&': out += QStringLiteral("&amp;"); break;
            case '<': out += QStringLiteral("&lt;"); break;
            case '>': out += QStringLiteral("&gt;"); break;
            case '"': out += QStringLiteral("&quot;"); break;
            case '\'': out += QStringLiteral("&#39;"); break;
            case '/': out += QStringLiteral("&#47;"); break;
            default: out += ch; break;
        }
    }
    return out;
}

QString TextAttachmentHtml::cssColor(const QColor& color) {
    // Channels as fractions, each to the nearest whole of 255, a half going up.
    const QColor rgb = color.toRgb();
    const auto channel = [](float fraction) { return static_cast<int>(std::floor(fraction * 255.0 + 0.5)); };
    return QStringLiteral("#%1%2%3%4")
        .arg(channel(rgb.redF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.greenF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.blueF()), 2, 16, QLatin1Char('0'))
        .arg(channel(rgb.alphaF()), 2, 16, QLatin1Char('0'))
        .toLower();
}

QString TextAttachmentHtml::newNonce() {
    QByteArray bytes(18, Qt::Uninitialized);
    // The system generator is the platform's secure source.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 18 / 4);
    const quint32 tail = QRandomGenerator::system()->generate();
    bytes[16] = static_cast<char>(tail & 0xFF);
    bytes[17] = static_cast<char>((tail >> 8) & 0xFF);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

uint TextAttachmentHtml::iconCode(const char* name) {
    return lib_korv_ui::materialCodePoint(QString::fromLatin1(name));
}

QString TextAttachmentHtml::content(const QString& text, bool markdown, const QString& emptyImageText) {
    if (!markdown) return QStringLiteral("<pre class=\"plain\">") + escape(text) + QStringLiteral("</pre>");
    TreeBuilder builder;
    MD_PARSER parser{};
    parser.abi_version = 0;
    parser.flags = MD_DIALECT_GITHUB;
    parser.enter_block = enterBlock;
    parser.leave_block = leaveBlock;
    parser.enter_span = enterSpan;
    parser.leave_span = leaveSpan;
    parser.text = onText;
    const QByteArray utf8 = text.toUtf8();
    md_parse(utf8.constData(), static_cast<MD_SIZE>(utf8.size()), &parser, &builder);
    QStringList parts;
    for (const MdNode& node : builder.root.children) parts.append(renderNode(node, emptyImageText));
    return parts.join(QLatin1Char('\n'));
}

QString TextAttachmentHtml::build(const TextAttachmentDocument& document, const TextReaderPageInputs& in) {
    const bool markdown = TextAttachmentDocument::isMarkdown(in.filename);
    const QString nonce = newNonce();
    const QString name = escape(in.filename);
    QString page;
    page.reserve(document.text().size() * 3 + in.iconFont.size() + in.readerScript.size() + in.diagramScript.size() + 8192);
    page += QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                           "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1,maximum-scale=6,user-scalable=yes\">"
                           "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'nonce-") +
            nonce +
            QStringLiteral("'; style-src 'unsafe-inline'; img-src data:; font-src data:; connect-src 'none'; "
                           "base-uri 'none'; form-action 'none'; frame-src 'none'\"><title>") +
            name + QStringLiteral("</title><style>@font-face{font-family:KorvReaderIcons;src:url(data:") + in.iconFontMime +
            QStringLiteral(";base64,") + in.iconFont + QStringLiteral(") format('") + in.iconFontFormat +
            QStringLiteral("');}") + rootRule(in.palette) + in.readerStyles +
            QStringLiteral("</style></head><body class=\"\">") + readerHeader(in, markdown) +
            QStringLiteral("<article id=\"document\"><pre class=\"plain source-screen\">") + escape(document.text()) +
            QStringLiteral("</pre><div class=\"document-rendered\">") + content(document.text(), markdown) +
            QStringLiteral("</div></article><script nonce=\"") + nonce + QStringLiteral("\">") +
            escapeScript(in.diagramScript) + QStringLiteral("</script><script nonce=\"") + nonce +
            QStringLiteral("\">window.readerConfig=") + configObject(in) + QLatin1Char(';') +
            escapeScript(in.readerScript) + QStringLiteral("</script></body></html>");
    return page;
}
