#include "services/pii_masking/pii_regex.h"

#include <atomic>

#include <QMutex>
#include <QMutexLocker>

#include "common/debug_log.h"

namespace pii_regex {

namespace {

// The ECMAScript WhiteSpace and LineTerminator code points, as class members.
const QString kSpaceMembers =
    QStringLiteral("\\t\\n\\x{0B}\\f\\r \\x{A0}\\x{1680}\\x{2000}-\\x{200A}\\x{2028}\\x{2029}\\x{202F}\\x{205F}"
                   "\\x{3000}\\x{FEFF}");
const QString kLineEnds = QStringLiteral("\\n\\r\\x{2028}\\x{2029}");

bool isHex(QChar c) { return c.isDigit() || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

bool isFoldTrap(QChar c) { return c == u'k' || c == u'K' || c == u's' || c == u'S'; }

// Whether a class body (between its brackets, already translated) may admit a
// letter that PCRE2's caseless matching folds onto U+212A or U+017F.
bool classMayFold(const QString& body) {
    for (qsizetype i = 0; i < body.size(); ++i) {
        const QChar c = body[i];
        if (c == u'\\') {
            ++i;
            continue;
        }
        if (isFoldTrap(c)) return true;
        if (c == u'-' && i > 0 && i + 1 < body.size()) {
            const QChar lo = body[i - 1];
            const QChar hi = body[i + 1];
            for (QChar t : {QChar(u'k'), QChar(u'K'), QChar(u's'), QChar(u'S')}) {
                if (lo <= t && t <= hi) return true;
            }
        }
    }
    return false;
}

std::atomic<int> g_limitStops{0};

QMutex& registryLock() {
    static QMutex lock;
    return lock;
}

QStringList& invalidNames() {
    static QStringList names;
    return names;
}

}  // namespace

QString translateEcmaPattern(const QString& ecma, Flags flags) {
    QString out;
    out.reserve(ecma.size() * 2);
    bool inClass = false;
    bool negated = false;
    QString classBody;
    auto put = [&](const QString& s) {
        if (inClass) {
            classBody += s;
        } else {
            out += s;
        }
    };
    for (qsizetype i = 0; i < ecma.size(); ++i) {
        const QChar c = ecma[i];
        if (c == u'\\' && i + 1 < ecma.size()) {
            const QChar n = ecma[i + 1];
            ++i;
            if (n == u's') {
                put(inClass ? kSpaceMembers : QStringLiteral("[") + kSpaceMembers + QStringLiteral("]"));
            } else if (n == u'S') {
                // Not expressible inside a class; no detector pattern writes it there.
                put(inClass ? QStringLiteral("\\S") : QStringLiteral("[^") + kSpaceMembers + QStringLiteral("]"));
            } else if (n == u'u' && i + 4 < ecma.size() && isHex(ecma[i + 1]) && isHex(ecma[i + 2]) &&
                       isHex(ecma[i + 3]) && isHex(ecma[i + 4])) {
                put(QStringLiteral("\\x{") + ecma.mid(i + 1, 4) + QStringLiteral("}"));
                i += 4;
            } else if (n == u'v') {
                put(QStringLiteral("\\x{0B}"));
            } else {
                put(QStringLiteral("\\") + n);
            }
            continue;
        }
        if (inClass) {
            if (c == u']' && !classBody.isEmpty()) {
                inClass = false;
                const QString cls = (negated ? QStringLiteral("[^") : QStringLiteral("[")) + classBody + u']';
                if (flags.caseInsensitive && classMayFold(classBody)) {
                    // ECMAScript's non-Unicode folding never maps U+212A or U+017F onto ASCII.
                    if (negated) {
                        out += QStringLiteral("(?:(?-i:[\\x{212A}\\x{017F}])|") + cls + u')';
                    } else {
                        out += QStringLiteral("(?:(?-i:(?![\\x{212A}\\x{017F}]))") + cls + u')';
                    }
                } else {
                    out += cls;
                }
                continue;
            }
            classBody += c;
            continue;
        }
        if (c == u'[') {
            inClass = true;
            classBody.clear();
            negated = i + 1 < ecma.size() && ecma[i + 1] == u'^';
            if (negated) ++i;
            // A leading "]" is a literal member in PCRE2 but closes an empty class in ECMAScript;
            // detector patterns never write either.
            continue;
        }
        if (c == u'.') {
            out += QStringLiteral("[^") + kLineEnds + u']';
        } else if (c == u'$') {
            out += flags.multiline ? QStringLiteral("(?=[") + kLineEnds + QStringLiteral("]|\\z)") : QStringLiteral("\\z");
        } else if (c == u'^' && flags.multiline) {
            out += QStringLiteral("(?<![^") + kLineEnds + QStringLiteral("])");
        } else if (flags.caseInsensitive && isFoldTrap(c)) {
            out += QStringLiteral("(?-i:[") + c.toLower() + c.toUpper() + QStringLiteral("])");
        } else {
            out += c;
        }
    }
    return out;
}

Pattern::Pattern(const char* name, const QString& ecma, Flags flags) : _name(QString::fromLatin1(name)) {
    QRegularExpression::PatternOptions options = QRegularExpression::NoPatternOption;
    if (flags.caseInsensitive) options |= QRegularExpression::CaseInsensitiveOption;
    _re = QRegularExpression(translateEcmaPattern(ecma, flags), options);
    _re.optimize();
    if (!_re.isValid()) {
        qaivDebugCHATMSG(QStringLiteral("[PII] pattern does not compile: ") + _name + QStringLiteral(" — ") +
                         _re.errorString());
        const QMutexLocker locker(&registryLock());
        invalidNames() << _name;
    }
}

QRegularExpressionMatch Pattern::first(const QString& text, qsizetype from) const {
    QRegularExpressionMatch m = _re.match(text, from);
    if (!m.isValid()) {
        ++g_limitStops;
        qaivDebugCHATMSG(QStringLiteral("[PII] match stopped by the engine's limit: ") + _name);
    }
    return m;
}

void Pattern::forEach(const QString& text, const std::function<void(const QRegularExpressionMatch&)>& fn) const {
    qsizetype from = 0;
    while (from <= text.size()) {
        const QRegularExpressionMatch m = first(text, from);
        if (!m.hasMatch()) return;
        fn(m);
        qsizetype next = m.capturedEnd(0);
        if (next == m.capturedStart(0)) {
            ++next;
            // Never start inside a surrogate pair: PCRE2 refuses such an offset.
            if (next < text.size() && text[next].isLowSurrogate() && text[next - 1].isHighSurrogate()) ++next;
        }
        from = next;
    }
}

int limitStopCount() { return g_limitStops.load(); }

QStringList invalidPatternNames() {
    const QMutexLocker locker(&registryLock());
    return invalidNames();
}

}  // namespace pii_regex
