#include "services/pii_masking/pii_line_tokens.h"

#include "services/pii_masking/pii_regex.h"
#include "services/pii_masking/pii_token_shape.h"

namespace pii_line_tokens {

namespace {

const QString kBlankClass =
    QStringLiteral("\\t\\n\\x0b\\x0c\\r\\x1c-\\x1f \\x85\\xa0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000");

pii_regex::Pattern kwRegex(const char* name, const QStringList& words) {
    static const pii_regex::Pattern koStart{"lineTokens.koStart", QStringLiteral("^[가-힣]")};
    QStringList korean;
    QStringList other;
    for (const QString& w : words) {
        (koStart.found(w) ? korean : other) << QRegularExpression::escape(w);
    }
    return pii_regex::Pattern(name, QStringLiteral("^(?:(?:") + other.join(QLatin1Char('|')) + QStringLiteral(")|(?:") +
                                        korean.join(QLatin1Char('|')) + QStringLiteral(")[가-힣]{0,4}[:=]?)$"));
}

QStringList words(const char* list) { return QString::fromUtf8(list).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

struct Patterns {
    pii_regex::Pattern nonWsRun{"lineTokens.nonWsRun", QStringLiteral("[^") + kBlankClass + QStringLiteral("]+")};
    pii_regex::Pattern leadWs{"lineTokens.leadWs", QStringLiteral("^[") + kBlankClass + QStringLiteral("]+")};
    pii_regex::Pattern kwNot{"lineTokens.kwNot", QStringLiteral("^(?:아이디어|암호화|암호문|토큰화|계정과목|유저층|접속사|가입자수)")};
    pii_regex::Pattern purePunct{"lineTokens.purePunct", QStringLiteral("^[^\\w가-힣]+$")};
    pii_regex::Pattern numbering{"lineTokens.numbering", QStringLiteral("^\\(?\\d{1,3}[.)]$")};
    pii_regex::Pattern pw = kwRegex("lineTokens.pw", words("pw pwd password passwd passcode apikey api_key token secret 비번 "
                                                           "비밀번호 패스워드 암호 토큰 시크릿"));
    pii_regex::Pattern pwStrong =
        kwRegex("lineTokens.pwStrong", words("pw pwd password passwd passcode 비번 비밀번호 패스워드 암호"));
    pii_regex::Pattern acct = kwRegex("lineTokens.acct", words("계정 아이디 id account accounts login 로그인 접속 관리자 admin 테스터 "
                                                               "tester testers user username userid 사용자 유저 가입"));
    pii_regex::Pattern acctStrong =
        kwRegex("lineTokens.acctStrong", words("계정 계정명 아이디 account accounts username userid user_id login_id"));
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

bool allAscii(const QString& s) {
    for (QChar c : s) {
        if (c.unicode() >= 128) return false;
    }
    return true;
}

bool hasAsciiLetter(const QString& s) {
    for (QChar c : s) {
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) return true;
    }
    return false;
}

bool startsWithQuote(const QString& s) { return s.startsWith(QLatin1Char('"')) || s.startsWith(QLatin1Char('\'')); }

}  // namespace

const QStringList& roleWords() {
    static const QStringList w = words("admin tester testers user 관리자 테스터");
    return w;
}

std::pair<qsizetype, qsizetype> stripToken(const QString& text) {
    static const QString lead = QStringLiteral("([{<\"'`*");
    static const QString trail = QStringLiteral(")]}>\"'`,;:*.");
    qsizetype s = 0;
    qsizetype e = text.size();
    while (s < e && lead.contains(text[s])) ++s;
    while (e > s && trail.contains(text[e - 1])) --e;
    return {s, e};
}

QList<Tok> lineTokens(const QString& line) {
    QList<Tok> out;
    patterns().nonWsRun.forEach(line, [&](const QRegularExpressionMatch& m) {
        const QString r = m.captured(0);
        const qsizetype p = m.capturedStart(0);
        if (allAscii(r)) {
            const auto [s, e] = stripToken(r);
            out.append(Tok{r, p + s, p + e, r.mid(s, e - s), true});
        } else {
            out.append(Tok{r, p, p + r.size(), r, false});
        }
    });
    return out;
}

QString pyStrip(const QString& text) {
    static const QString chars = QStringLiteral(":=,.()[]{}\"'*`");
    qsizetype s = 0;
    qsizetype e = text.size();
    while (s < e && chars.contains(text[s])) ++s;
    while (e > s && chars.contains(text[e - 1])) --e;
    return text.mid(s, e - s);
}

QString pyLstrip(const QString& text) {
    qsizetype s = 0;
    while (s < text.size() && QStringLiteral("(*[").contains(text[s])) ++s;
    return text.mid(s);
}

QString pyRstrip(const QString& text, const QString& chars) {
    qsizetype e = text.size();
    while (e > 0 && chars.contains(text[e - 1])) --e;
    return text.left(e);
}

bool kwNot(const QString& lowered) { return patterns().kwNot.found(lowered); }

bool acctReMatches(const QString& lowered) { return patterns().acct.found(lowered); }

bool kwHit(const QString& text, KeywordList list) {
    const QString t = pyStrip(text).toLower();
    if (kwNot(t)) return false;
    switch (list) {
        case KeywordList::Password:
            return patterns().pw.found(t);
        case KeywordList::PasswordStrong:
            return patterns().pwStrong.found(t);
        case KeywordList::AccountStrong:
            return patterns().acctStrong.found(t);
        case KeywordList::Account:
            break;
    }
    return patterns().acct.found(t);
}

bool isLabel(const Tok& tok) {
    return tok.ascii && (patterns().purePunct.found(tok.raw) || patterns().numbering.found(tok.raw));
}

bool isKeyLabel(const Tok& tok) { return pyRstrip(tok.raw, kLabelTail).endsWith(QLatin1Char(':')) || startsWithQuote(tok.raw); }

bool codeQuoted(const Tok& tok) { return pyLstrip(tok.raw).startsWith(QLatin1Char('`')); }

bool exclusionUrl(const QString& text) {
    using namespace pii_token_shape;
    if (matchesUrl(text) || matchesHost(text) || matchesEmail(text) || text.contains(QStringLiteral("://"))) return true;
    for (const char* prefix : {"/", "~/", "./", "../"}) {
        if (text.startsWith(QLatin1String(prefix))) return true;
    }
    return matchesWinPath(text);
}

QList<Tok> coreTokens(const QList<Tok>& tokens) {
    QList<Tok> kept;
    for (const Tok& t : tokens) {
        if (t.ascii && exclusionUrl(t.core) && !pii_token_shape::matchesEmail(t.core)) continue;
        kept.append(t);
    }
    int dropped = 0;
    while (dropped < 4 && kept.size() > 2 && !(kept.front().ascii && hasAsciiLetter(kept.front().core))) {
        kept.removeFirst();
        ++dropped;
    }
    return kept;
}

QList<Pair> findPairsLine(int index, const QStringList& lines, const TokensOf& toksOf, const TokensOf& contentOf,
                          const QSet<QString>& stopWords) {
    using pii_token_shape::idLikeness;
    QList<Pair> pairs;
    const QList<Tok>& t = toksOf(index);
    for (const Tok& tok : t) {
        if (tok.raw == QLatin1String("{") || tok.raw == QLatin1String("}") || tok.raw == QLatin1String("};") ||
            tok.raw == QLatin1String("});") || tok.raw.endsWith(QLatin1Char(';'))) {
            return {};
        }
    }
    const QString& line = lines[index];
    const QList<Tok> c = coreTokens(contentOf(index));
    static const QStringList gapSeparators{QStringLiteral("/"), QStringLiteral(":"), QStringLiteral("|"), QStringLiteral("\\"),
                                           QStringLiteral("="), QStringLiteral("->"), QStringLiteral("=>")};
    if (c.size() == 2 && c[0].ascii && c[1].ascii && !codeQuoted(c[0]) && !codeQuoted(c[1])) {
        const Tok& a = c[0];
        const Tok& b = c[1];
        const QString gap = b.start < a.end ? QString() : line.mid(a.end, b.start - a.end);
        const bool tabular = gap.contains(QLatin1Char('\t')) || gap.contains(QStringLiteral("  "));
        bool separatorBetween = false;
        for (const Tok& s : t) {
            if (s.start >= a.end && s.end <= b.start && gapSeparators.contains(s.raw)) separatorBetween = true;
        }
        const bool keyish = pyRstrip(a.raw, kKeyTail).endsWith(QLatin1Char(':')) || startsWithQuote(a.raw);
        if ((!keyish || kwHit(a.raw, KeywordList::Account)) && idLikeness(a.core, stopWords) >= 50) {
            pairs.append(Pair{a, b, separatorBetween || keyish ? QStringLiteral("sep") : QStringLiteral("row"), tabular, index});
        }
    }
    if (c.size() == 1 && c[0].ascii) {
        const Tok& x = c[0];
        const QList<Tok> prevCore = index > 0 ? coreTokens(contentOf(index - 1)) : QList<Tok>();
        if (prevCore.size() == 1) {
            const Tok& y = prevCore[0];
            if (y.ascii && y.raw == y.core && x.raw == x.core && !codeQuoted(x) && idLikeness(y.core, stopWords) >= 50 &&
                pii_token_shape::classifyToken(y.core).grade != QLatin1String("S")) {
                pairs.append(Pair{y, x, QStringLiteral("two-line"), false, index - 1});
            }
        }
        for (QChar sep : QStringLiteral("/|\\=:,")) {
            if (x.core.count(sep) != 1) continue;
            if (exclusionUrl(x.core)) continue;
            const qsizetype at = x.core.indexOf(sep);
            const QString left = x.core.left(at);
            const QString right = x.core.mid(at + 1);
            if (left.isEmpty() || right.isEmpty() || idLikeness(left, stopWords) < 50) continue;
            const Tok l{left, x.start, x.start + left.size(), left, true};
            const Tok r{right, l.end + 1, x.end, right, true};
            pairs.append(Pair{l, r, QStringLiteral("inner-sep"), false, index});
            break;
        }
    }
    const QRegularExpressionMatch lead = patterns().leadWs.first(line);
    const QString trimmedLead = lead.hasMatch() ? line.mid(lead.capturedEnd(0)) : line;
    if (trimmedLead.startsWith(QLatin1Char('|'))) return pairs;
    static const QStringList inlineSeparators{QStringLiteral("/"), QStringLiteral(":"), QStringLiteral("\\"),
                                              QStringLiteral("="), QStringLiteral("->"), QStringLiteral("=>")};
    // Tokens already taken as passwords; a token's text and span identify it on its line.
    QList<Tok> pwToks;
    for (const Pair& p : pairs) pwToks.append(p.pwTok);
    auto taken = [&](const Tok& b) { return pwToks.contains(b); };
    auto quoted = [](const QString& raw) {
        return raw.startsWith(QLatin1Char('"')) || raw.startsWith(QLatin1Char('\'')) || raw.startsWith(QLatin1Char('`'));
    };
    for (qsizetype i = 2; i < t.size(); ++i) {
        const Tok& a = t[i - 2];
        const Tok& s = t[i - 1];
        const Tok& b = t[i];
        if (!inlineSeparators.contains(s.raw) || !a.ascii || !b.ascii || taken(b) || quoted(a.raw) || quoted(b.raw)) continue;
        if (idLikeness(a.core, stopWords) < 50) continue;
        pairs.append(Pair{a, b, QStringLiteral("inline-sep"), false, index});
        pwToks.append(b);
    }
    return pairs;
}

}  // namespace pii_line_tokens
