// Reading a page's preview metadata (Open Graph, Twitter card, HTML) with gumbo.
#include <memory>
#include <vector>

#include <gumbo.h>
#include <qcoro/qcorofuture.h>
#include <QtConcurrent/QtConcurrentRun>

#include "common/debug_log.h"
#include "common/lib_korv_data_web.h"

namespace lib_korv_data_web {

namespace {

std::optional<QString> attribute(const GumboElement& element, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&element.attributes, name);
    if (!a) return std::nullopt;
    return QString::fromUtf8(a->value);
}

void appendText(const GumboNode* node, QString& out) {
    std::vector<const GumboNode*> stack{node};
    while (!stack.empty()) {
        const GumboNode* n = stack.back();
        stack.pop_back();
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE ||
            n->type == GUMBO_NODE_CDATA) {
            out += QString::fromUtf8(n->v.text.text);
        } else if (n->type == GUMBO_NODE_ELEMENT || n->type == GUMBO_NODE_TEMPLATE) {
            const GumboVector& children = n->v.element.children;
            for (unsigned i = children.length; i-- > 0;)
                stack.push_back(static_cast<const GumboNode*>(children.data[i]));
        }
    }
}

struct PageFacts {
    QString title;
    QString description;
    QString thumbimage;
    std::optional<QString> titleElementText;
    QStringList imageSources;
};

void applyMetaRules(const GumboElement& meta, PageFacts& facts) {
    const auto property = attribute(meta, "property");
    const auto name = attribute(meta, "name");
    const QString content = attribute(meta, "content").value_or(QString());
    const auto itemprop = attribute(meta, "itemprop");
    // First matching rule wins: the first og:title stays, a later
    // og:description or og:image replaces what came before.
    if (property == QLatin1String("og:title") && facts.title.isEmpty()) {
        facts.title = content;
    } else if (property == QLatin1String("og:description")) {
        facts.description = content;
    } else if (property == QLatin1String("og:image")) {
        facts.thumbimage = content;
    } else if (name == QLatin1String("twitter:title") && facts.title.isEmpty()) {
        facts.title = content;
    } else if (name == QLatin1String("twitter:description") && facts.description.isEmpty()) {
        facts.description = content;
    } else if (name == QLatin1String("twitter:image") && facts.thumbimage.isEmpty()) {
        facts.thumbimage = content;
    } else if (name == QLatin1String("description") && facts.description.isEmpty()) {
        facts.description = content;
    } else if (itemprop && itemprop->contains(QLatin1String("image")) &&
               facts.thumbimage.isEmpty()) {
        facts.thumbimage = content;
    }
}

PageFacts readPage(const QByteArray& utf8) {
    PageFacts facts;
    std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, utf8.constData(),
                                 static_cast<size_t>(utf8.size())),
        [](GumboOutput* o) { gumbo_destroy_output(&kGumboDefaultOptions, o); });
    if (!output) return facts;

    // Document order, without recursion (pages may nest deeply).
    std::vector<const GumboNode*> stack{output->document};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        const GumboVector* children = nullptr;
        if (node->type == GUMBO_NODE_DOCUMENT) {
            children = &node->v.document.children;
        } else if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) {
            const GumboElement& element = node->v.element;
            switch (element.tag) {
                case GUMBO_TAG_META:
                    applyMetaRules(element, facts);
                    break;
                case GUMBO_TAG_TITLE:
                    if (!facts.titleElementText) {
                        QString text;
                        appendText(node, text);
                        facts.titleElementText = text;
                    }
                    break;
                case GUMBO_TAG_IMG:
                    facts.imageSources.append(attribute(element, "src").value_or(QString()));
                    break;
                default:
                    break;
            }
            children = &element.children;
        }
        if (!children) continue;
        for (unsigned i = children->length; i-- > 0;)
            stack.push_back(static_cast<const GumboNode*>(children->data[i]));
    }
    return facts;
}

QString pickImageSource(const QStringList& sources) {
    QStringList present;
    for (const QString& s : sources) {
        if (!s.isEmpty()) present.append(s);
    }
    if (present.isEmpty()) return QString();
    // A site's SVG logo is the best stand-in; else the first absolute image.
    for (auto it = present.crbegin(); it != present.crend(); ++it) {
        if (it->contains(QLatin1String("svg")) || it->contains(QLatin1String("SVG"))) return *it;
    }
    for (const QString& s : present) {
        if (isCompletedUrl(s)) return s;
    }
    return present.last();
}

}  // namespace

ScrapedData HtmlDataExtractor::extractFromHtml(const QString& html, const QString& url) {
    ScrapedData data;
    data.url = url;
    PageFacts facts = readPage(html.toUtf8());
    data.title = facts.title;
    data.description = facts.description;
    data.thumbimage = facts.thumbimage;
    if (data.title.isEmpty() && facts.titleElementText)
        data.title = facts.titleElementText->trimmed();
    if (data.homepage.isEmpty()) data.homepage = extractMainHomepage(url);
    if (data.thumbimage.isEmpty()) data.thumbimage = pickImageSource(facts.imageSources);
    if (!data.thumbimage.isEmpty()) {
        // Relative images are taken from the site's root, not the page's path.
        data.thumbimage = formatURL(data.thumbimage, data.homepage)
                              .replace(QLatin1String("////"), QLatin1String("//"));
    }
    return data;
}

QCoro::Task<ScrapedData> HtmlDataExtractor::extractFromResponse(HttpResponse response,
                                                                QString url) {
    ScrapedData data;
    data.url = url;
    try {
        const QString charset = getCharset(response);
        const QString html = co_await decodeBody(std::move(response.body), charset);
        // Built outside the co_await: g++ 12 destroys captures of a lambda
        // temporary inside a co_await expression twice.
        QFuture<ScrapedData> parsed =
            QtConcurrent::run([html, url] { return extractFromHtml(html, url); });
        data = co_await parsed;
    } catch (const std::exception& e) {
        qaivDebugWEB(QStringLiteral("Extract error: ") + QString::fromUtf8(e.what()));
    }
    co_return data;
}

}  // namespace lib_korv_data_web
