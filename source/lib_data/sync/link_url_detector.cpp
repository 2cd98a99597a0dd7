#include "lib_data/sync/link_url_detector.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace {

const QRegularExpression& topLevelDomainPattern() {
    static const QRegularExpression re(
        QStringLiteral("^(?:xn--[a-z0-9\\-]{2,}|[A-Za-z\\x{00A1}-\\x{FFFF}]{2,24})$"));
    return re;
}

const QRegularExpression& hostLabelPattern() {
    static const QRegularExpression re(
        QStringLiteral("^[A-Za-z0-9\\x{00A1}-\\x{FFFF}](?:[A-Za-z0-9\\-_\\x{00A1}-\\x{FFFF}]*[A-Za-"
                       "z0-9\\x{00A1}-\\x{FFFF}])?$"));
    return re;
}

// Unicode white space, as the message texts use it (no-break and ideographic spaces too).
const QRegularExpression& tokenSeparatorPattern() {
    static const QRegularExpression re(QStringLiteral("\\s+|\\n+|\\r+|,|\\. "),
                                       QRegularExpression::UseUnicodePropertiesOption);
    return re;
}

const QRegularExpression& invalidPercentEscapePattern() {
    static const QRegularExpression re(QStringLiteral("%(?![0-9a-fA-F]{2})"));
    return re;
}

const QRegularExpression& forbiddenFileNameCharPattern() {
    static const QRegularExpression re(QStringLiteral("[\\\\/\\x00-\\x1f\\x7f<>:\"|?*]"));
    return re;
}

const QRegularExpression& codeHostingFilePathPattern() {
    static const QRegularExpression re(QStringLiteral("/(blob|tree|src)/"));
    return re;
}

const QRegularExpression& numericHostPattern() {
    static const QRegularExpression re(QStringLiteral("^[0-9.]+$"));
    return re;
}

const QString kLeadingWrap = QStringLiteral("(<[{\"'\u2018\u201C\u300C\u300E");
const QString kTrailingWrap = QStringLiteral(")>]}\"'\u2019\u201D\u300D\u300F.,;:!?");

bool isDigits(QStringView s) {
    if (s.isEmpty()) return false;
    for (QChar c : s) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    }
    return true;
}

std::optional<ChatUrlAttachmentKind> kindForExtension(const QString& extension) {
    static const QHash<QString, ChatUrlAttachmentKind> table = [] {
        QHash<QString, ChatUrlAttachmentKind> t;
        const auto add = [&t](ChatUrlAttachmentKind kind, const char* list) {
            for (const QString& e : QString::fromLatin1(list).split(QLatin1Char(' ')))
                t.insert(e, kind);
        };
        add(ChatUrlAttachmentKind::image, "png jpg jpeg gif webp bmp");
        add(ChatUrlAttachmentKind::document,
            "pdf doc docx ppt pptx xls xlsx hwp hwpx odt ods odp txt md csv tsv rtf json xml yaml "
            "yml log epub");
        add(ChatUrlAttachmentKind::archive, "zip 7z rar tar gz bz2 xz");
        add(ChatUrlAttachmentKind::executable,
            "exe msi dmg pkg apk deb rpm appimage bat cmd ps1 sh");
        return t;
    }();
    const auto it = table.constFind(extension.toLower());
    if (it == table.cend()) return std::nullopt;
    return *it;
}

// Path segments as URI parsers give them: no leading empty segment for the
// root slash, an empty last one for a trailing slash.
QStringList encodedPathSegments(const QUrl& url) {
    QString path = url.path(QUrl::FullyEncoded);
    if (path.isEmpty() || path == QLatin1String("/")) return {};
    if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
    return path.split(QLatin1Char('/'));
}

}  // namespace

QString ChatUrlAttachment::_trimPunctuation(const QString& link) {
    if (link.contains(QLatin1Char('?')) || link.contains(QLatin1Char('#'))) return link;
    QString out = link;
    while (!out.isEmpty()) {
        const QChar last = out.back();
        if (last == QLatin1Char('.') || last == QLatin1Char(',') || last == QLatin1Char(';') ||
            last == QLatin1Char('!')) {
            out.chop(1);
            continue;
        }
        QChar open;
        if (last == QLatin1Char(')'))
            open = QLatin1Char('(');
        else if (last == QLatin1Char(']'))
            open = QLatin1Char('[');
        else if (last == QLatin1Char('}'))
            open = QLatin1Char('{');
        if (!open.isNull() && out.count(last) > out.count(open)) {
            out.chop(1);
            continue;
        }
        break;
    }
    return out;
}

bool ChatUrlAttachment::isLocalAddress(const QString& link) {
    QString text = link;
    if (text.startsWith(QLatin1String("www."), Qt::CaseInsensitive))
        text.prepend(QLatin1String("https://"));
    const QUrl url(text);
    QString host = url.isValid() ? url.host().toLower() : QString();
    if (host.endsWith(QLatin1Char('.'))) host.chop(1);
    if (host.isEmpty()) return false;
    if (!host.contains(QLatin1Char('.'))) return true;
    if (host.contains(QLatin1Char(':'))) return true;
    if (numericHostPattern().match(host).hasMatch()) return true;
    static const char* const suffixes[] = {".local",    ".localhost", ".localdomain",
                                           ".internal", ".lan",       ".home"};
    for (const char* s : suffixes) {
        if (host.endsWith(QLatin1String(s))) return true;
    }
    return false;
}

bool ChatUrlAttachment::_isWebFilePage(const QUrl& url) {
    static const QSet<QString> hosts{
        QStringLiteral("github.com"),    QStringLiteral("www.github.com"),
        QStringLiteral("gitlab.com"),    QStringLiteral("www.gitlab.com"),
        QStringLiteral("bitbucket.org"), QStringLiteral("codeberg.org")};
    return hosts.contains(url.host().toLower()) &&
           codeHostingFilePathPattern().match(url.path(QUrl::FullyEncoded)).hasMatch();
}

std::optional<ChatUrlAttachment> ChatUrlAttachment::parse(const QString& link) {
    QString file = _trimPunctuation(link);
    static const QRegularExpression scheme(QStringLiteral("^https?"),
                                           QRegularExpression::CaseInsensitiveOption);
    if (const auto m = scheme.match(file); m.hasMatch())
        file.replace(0, m.capturedLength(), m.captured().toLower());

    if (invalidPercentEscapePattern().match(file).hasMatch()) return std::nullopt;
    const QUrl url(file, QUrl::StrictMode);
    if (!url.isValid()) return std::nullopt;
    const QString s = url.scheme().toLower();
    if (s != QLatin1String("http") && s != QLatin1String("https")) return std::nullopt;
    if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    const QStringList segments = encodedPathSegments(url);
    if (path.endsWith(QLatin1Char('/')) || segments.isEmpty()) return std::nullopt;
    if (isLocalAddress(file) || _isWebFilePage(url)) return std::nullopt;

    const QString name = QUrl::fromPercentEncoding(segments.last().toUtf8());
    if (!name.contains(QLatin1Char('.')) || name.startsWith(QLatin1Char('.')) ||
        name.size() > 240 || name != name.trimmed() ||
        forbiddenFileNameCharPattern().match(name).hasMatch()) {
        return std::nullopt;
    }
    const auto kind = kindForExtension(name.mid(name.lastIndexOf(QLatin1Char('.')) + 1));
    if (!kind) return std::nullopt;
    return ChatUrlAttachment{file, name, *kind};
}

QList<ChatUrlAttachment> ChatUrlAttachment::scan(const QString& text) {
    static const QRegularExpression link(QStringLiteral("https?://[^\\s<>\"']+"),
                                         QRegularExpression::CaseInsensitiveOption);
    constexpr qsizetype kMaxFileLinks = 16;
    QList<ChatUrlAttachment> found;
    QSet<QString> seen;
    for (auto it = link.globalMatch(text); it.hasNext() && found.size() < kMaxFileLinks;) {
        auto attachment = parse(it.next().captured());
        if (!attachment || seen.contains(attachment->file)) continue;
        seen.insert(attachment->file);
        found.append(std::move(*attachment));
    }
    return found;
}

namespace link_url_detector {

QString trimLinkTokenPunctuation(const QString& token) {
    qsizetype from = 0;
    qsizetype to = token.size();
    while (from < to && kLeadingWrap.contains(token.at(from))) ++from;
    while (to > from && kTrailingWrap.contains(token.at(to - 1))) --to;
    return token.mid(from, to - from);
}

bool _isPlausibleHost(const QString& host) {
    if (host.isEmpty() || host.contains(QLatin1Char('=')) || host.contains(QLatin1Char('&')) ||
        host.contains(QLatin1Char(' ')) || host.contains(QLatin1Char('%'))) {
        return false;
    }
    const QStringList labels = host.split(QLatin1Char('.'));
    if (labels.size() < 2) return false;
    bool allNumeric = true;
    for (const QString& label : labels) {
        if (label.isEmpty()) return false;
        allNumeric = allNumeric && isDigits(label);
    }
    if (allNumeric) return labels.size() == 4;
    for (const QString& label : labels) {
        if (!hostLabelPattern().match(label).hasMatch()) return false;
    }
    return topLevelDomainPattern().match(labels.last()).hasMatch();
}

bool isLinkPreviewCandidate(const QString& token) {
    const QString trimmed = trimLinkTokenPunctuation(token);
    if (trimmed.isEmpty()) return false;
    const QString lower = trimmed.toLower();
    qsizetype hostStart = -1;
    if (lower.startsWith(QLatin1String("www."))) {
        hostStart = 0;
    } else {
        for (const char* prefix : {"http://", "https://", "ftp://"}) {
            if (lower.startsWith(QLatin1String(prefix))) {
                hostStart = static_cast<qsizetype>(qstrlen(prefix));
                break;
            }
        }
    }
    if (hostStart < 0) return false;
    QString rest = trimmed.mid(hostStart);
    for (QChar cut : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype i = rest.indexOf(cut);
        if (i >= 0) rest.truncate(i);
    }
    if (const qsizetype at = rest.lastIndexOf(QLatin1Char('@')); at >= 0) rest = rest.mid(at + 1);
    if (const qsizetype colon = rest.indexOf(QLatin1Char(':')); colon >= 0) {
        if (!isDigits(QStringView(rest).mid(colon + 1))) return false;
        return _isPlausibleHost(rest.left(colon));
    }
    return _isPlausibleHost(rest);
}

QStringList detectLinkPreviewUrls(const QString& text) {
    QStringList out;
    for (const QString& token : text.split(tokenSeparatorPattern(), Qt::SkipEmptyParts)) {
        if (!isLinkPreviewCandidate(token)) continue;
        const QString link = trimLinkTokenPunctuation(token);
        if (ChatUrlAttachment::parse(link) || ChatUrlAttachment::isLocalAddress(link)) continue;
        if (!out.contains(link)) out.append(link);
    }
    return out;
}

LinkPreviewSelection selectLinkPreviewTargets(const QString& text, bool lineIsLow) {
    LinkPreviewSelection selection;
    if (text.size() > kLinkPreviewTextLimit) {
        selection.tooLong = true;
        return selection;
    }
    if (lineIsLow) {
        selection.lowLine = true;
        return selection;
    }
    const QStringList found = detectLinkPreviewUrls(text);
    selection.totalCount = static_cast<int>(found.size());
    selection.urls = found.mid(0, kLinkPreviewCap);
    return selection;
}

}  // namespace link_url_detector
