#include "services/pii_masking/pii_token_shape.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include <QHash>
#include <QStringList>

#include "services/pii_masking/pii_regex.h"

namespace pii_token_shape {

namespace {

// Letter-pair costs of English words (scripts/gen_letter_pair_table.py): row =
// previous letter or 26 for the start, column = next letter or 26 for the end,
// entry = -2 log2 p as one base-36 digit.
constexpr char kBigramQ[] =
    "n989gdahakd696mak685ccdgcfc69hg6knj6gp5hh6kz79e7jlzdzd6zco6tz68z79pn5zi8d79rzzdoaaghb5hch6hnafg9ipa9jagfzeo39ea6bddgeki9b7fch559gdecfk77ioq67nj5oz6zl6nz7c97zozbzb8jqm6ka98qp9fbakz8aiazjzdo35fji4gmi5lncde5ipab99zfzaz8ac8a7balkog9a48cia78hanhvag4zzz5zzz7zzzzz4zzzzz4zzzzzf9dig3fid5kg9eaceze6fdzezbz66gfc5fhk5re6fh7fpj9b9fkm7r858jm5gsl5zsg9e67oj9o9mmzez88g887c4g8icfhcahhg76deimgk7bbaaedaibld88599j6997aafehd6ijj5jl87qk7ii68z69a9zjzezamrrjmgrrhrrarrmroorr0rijrra6dbb5fdg6kddbc7dlb79aehzbp7bjak8ik98oeccebagk86apezez27hdl5gk94opbgh8iz88aaqfzbi69a9a9cao9nh785e9q667mhqhkgh6zzn2zpz4zzzzz7zzjmndhzzfzh5dic5gi85zeag96fz98fhzjzhj98j7z6jja5zzhzla5jjj6adhbbz7bdbd9geg9lkcbccazc8dhzeizh17kzk2zzz5zkajz9hzzzzfijzc7b89789aaa9eea8aa7g8689cbihhz";
static_assert(sizeof(kBigramQ) == 730, "27 x 27 entries");

const std::vector<int>& bigramTable() {
    static const std::vector<int> table = [] {
        std::vector<int> t;
        t.reserve(729);
        for (int i = 0; i < 729; ++i) {
            const char c = kBigramQ[i];
            t.push_back(c <= '9' ? c - '0' : c - 'a' + 10);
        }
        return t;
    }();
    return table;
}

QSet<QString> wordSet(const char* words) {
    QSet<QString> set;
    for (const QString& w : QString::fromLatin1(words).split(QLatin1Char(' '), Qt::SkipEmptyParts)) set.insert(w);
    return set;
}

const QSet<QString>& twoLetterWords() {
    static const QSet<QString> s = wordSet(
        "ai am an as at be by cd ci cm cn co db do dr em en eu ex fn fx gb go hd he hz id if in io ip is it ja jp js kb kg km "
        "ko kr mb me ml mm mr ms my nd no of ok on or os pc pm pr pt px py qa rd re rx sh so st tb th to ts tv tx ui uk up us "
        "ux vi vm vs we wp ws");
    return s;
}

const QSet<QString>& acronyms() {
    static const QSet<QString> s = wordSet(
        "aab ack acl api apk ascii aws cdn cli cmd cors cpu crm csrf css csv dns docx dom env eof erp err ftp gcp gif gps gpt "
        "gpu hex html http https imap imei ios ipa jpeg jpg json jwt kyc ldap llm lte mac mcp md5 mms nack nfc nlp npm oauth "
        "ocr ord otp pdf pii pin pip png ram rbac rgb rrn rtx sdk sha sms smtp sql ssd ssh ssl sso svg tcp tls ttl udp uri url "
        "usb utf uuid vpn xlsx xml xss");
    return s;
}

const QSet<QString>& commonWords() {
    static const QSet<QString> s = wordSet(
        "ack add age ago air all and any apns app apr are args arm arr art ask async attr attrs aug auth authn authz avg bad "
        "bag bed bg big bit box boy btn btns buf bufs but buy can car cfg cls cmp cms cnt col cols conf crud ctrl ctx cup cut "
        "day dbg dec dev dict did die dog dry dst ear eat ecdsa egg egov emoji end epki errs eye far fat fcm feb few fit fly "
        "fmt for fri fun gas gbps gcm get god gql grpc gui gun gzip had has her hhmm hhmmss him his hit hmac hot how hsl html "
        "http ice idx ill img imgs impl its jan job jpeg json jsx jul jun jwks kakao kbps key kid kwargs kyc law lay leg let "
        "lib libs lie lip log lot low lru man map mar max may mbps mcu mem mfa mgr min mix mmdd mom mon msg msgs mysql nav net "
        "new nh not nov now nsfw num nums obj objs ocr oct off oil old one our out own pay pen pet pkce pkg pop pos prefs prod "
        "ptr put pwd raw red ref refs req reqs res resp rev rgba rnd row rpc rsa rtc run sad saml sat say scss sdk sea see sep "
        "seq set sex sfu she sit six sky sns son src srv std stg str stt sum sun svc svr sync tax tbl tea ten the thu tie tip "
        "tmp toe too top totp toy try tsx tts tue two txn qaiv use usr uuids vad val vals van ver via war was way web wed who "
        "win won wow wss xlsx yaml yes yet you yyyy yyyymmdd zip zoo");
    return s;
}

const QSet<QString>& codeWords() {
    static const QSet<QString> s = wordSet(
        "abstract async await bugfix chore class const def develop docs enum export extends feature final fix from fun "
        "function heads hotfix implements import int interface let main master mission new origin override package private "
        "protected public refs release return static string struct test type val var void wip");
    return s;
}

bool isPwSymbol(QChar c) { return QStringLiteral("!@#$%^&*?~+=").contains(c); }
bool isLowerC(QChar c) { return c >= u'a' && c <= u'z'; }
bool isUpperC(QChar c) { return c >= u'A' && c <= u'Z'; }
bool isDigitC(QChar c) { return c >= u'0' && c <= u'9'; }
bool isAlnumC(QChar c) { return isLowerC(c) || isUpperC(c) || isDigitC(c); }

QString codeMarkSource() {
    const QStringList alternatives{
        QStringLiteral(R"(\\[dswbDSWBnrtuxAZ])"),
        QStringLiteral("=>"),
        QStringLiteral(">="),
        QStringLiteral("<="),
        QStringLiteral("=="),
        QStringLiteral("!="),
        QStringLiteral(R"(\+=)"),
        QStringLiteral("-="),
        QStringLiteral("&&"),
        QStringLiteral(R"(\|\|)"),
        QStringLiteral("::"),
        QStringLiteral("->"),
        QStringLiteral("</"),
        QStringLiteral("/>"),
        QStringLiteral("<br"),
        QStringLiteral(R"(\.join\()"),
        QStringLiteral(R"(^[fr]["'])"),
        QStringLiteral(R"(^[A-Za-z_$][\w$]*(?:\.[A-Za-z_$][\w$]*)*[(\[])"),
        QStringLiteral(R"(\[['"])"),
        QStringLiteral(R"(%[A-Za-z].*%[A-Za-z])"),
        QStringLiteral(R"(\$[a-z][A-Za-z]{2,})"),
        QStringLiteral("a-z"),
        QStringLiteral("A-Z"),
        QStringLiteral("0-9"),
        QStringLiteral(R"(\]\{)"),
        QStringLiteral(R"(\]\*)"),
        QStringLiteral(R"(\]\+)"),
        QStringLiteral(R"(\(\?)"),
        QStringLiteral(R"(\)\?)"),
        QStringLiteral(R"(\)\*)"),
        QStringLiteral(R"(\)\+)"),
        QStringLiteral(R"(\\\\)"),
        QStringLiteral(R"(\\/)"),
        QStringLiteral(R"(\\\|)"),
        QStringLiteral(R"(\]\()"),
        QStringLiteral(R"([`'"][/|,][`'"])"),
        QStringLiteral(R"(\{[\w.]+\})"),
        QStringLiteral(R"(\[[\w.'"]+\])"),
        QStringLiteral(R"(\([\w.,'" ]*\))"),
        QStringLiteral(R"(\{["'])"),
        QStringLiteral(R"(["']:)"),
        QStringLiteral(R"(=["'])"),
        QStringLiteral(R"(\.[A-Za-z_]\w*\()"),
    };
    return alternatives.join(QLatin1Char('|'));
}

struct Patterns {
    using P = pii_regex::Pattern;
    P anyLetter{"shape.anyLetter", QStringLiteral("[A-Za-z]")};
    P anyDigit{"shape.anyDigit", QStringLiteral("\\d")};
    P url{"shape.url", QStringLiteral(R"(^(?:[a-zA-Z][a-zA-Z0-9+.\-]*://|www\.|data:|mailto:))"), {true, false}};
    P host{"shape.host",
           QStringLiteral(R"(^(?:[a-z0-9-]+\.)+(?:com|net|org|kr|io|ly|co|me|dev|app|ai|jp|cn|us|uk|de|fr|edu|gov|mil|int|info|biz|xyz|site|online|tech|cloud|page|so|gg|tv|to|sh|link|im|in|vn|kh|uz|mn|ru|eu|asia|store|shop|blog|email|local|localhost|test|example)(?::\d{1,5})?(?:[/?#].*)?$)")};
    P email{"shape.email", QStringLiteral(R"(^[^@\s]+@[^@\s]+\.[A-Za-z]{2,}$)")};
    P hex{"shape.hex", QStringLiteral("^(?:0x)?[0-9a-fA-F]+$")};
    P uuid{"shape.uuid", QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$")};
    P version{"shape.version", QStringLiteral(R"(^[\^~<>=]*v?\d+(?:\.\d+)+(?:[+\-][0-9A-Za-z.\-]+)?$)"), {true, false}};
    P datetime{"shape.datetime",
               QStringLiteral(R"(^\d{4}-\d{2}-\d{2}(?:[T ]\d{2}:\d{2}(?::\d{2}(?:\.\d+)?)?(?:Z|[+\-]\d{2}:?\d{2})?)?$)")};
    P winPath{"shape.winPath", QStringLiteral(R"(^[A-Za-z]:\\)")};
    P queryString{"shape.queryString", QStringLiteral(R"(^\?\w+=)")};
    P fileExt{"shape.fileExt",
              QStringLiteral(R"(\.(?:png|jpe?g|gif|webp|svg|pdf|zip|apk|ipa|aab|dmg|md|py|dart|js|ts|jsx|tsx|json|ya?ml|toml|txt|csv|xlsx?|docx?|pptx?|mp[34]|mov|log|sh|html?|css|sql|lock|env|java|kt|swift|go|rs|rb|php|h|m|mm|c|cc|cpp|hpp|gradle|plist|xcconfig|xib|storyboard|arb|properties|ini|conf|cfg|bat|ps1|xml|dll|exe|so|dylib|sys)(?::\d+(?:[-~]\d+)?)?$)"),
              {true, false}};
    P symbolLine{"shape.symbolLine", QStringLiteral(R"(^[A-Za-z_$][\w.$]*:\d+(?:[-~]\d+)?$)")};
    P metric{"shape.metric", QStringLiteral(R"(^[A-Za-z_][\w.]*=[~\d.,]+%?$|^~?\d[\d,.]*[A-Za-z]{1,4}$)")};
    P templ{"shape.template", QStringLiteral(R"(\$\{|\{\{|%[sd]\b|^\$[A-Z_]{2,}$)")};
    P codeMark{"shape.codeMark", codeMarkSource()};
    P shaLike{"shape.shaLike", QStringLiteral("^[0-9a-fA-F]{7,}$")};
    P idShape{"shape.idShape", QStringLiteral(R"(^[A-Za-z0-9][A-Za-z0-9._\-@+]{1,63}$)")};
    P digitsId{"shape.digitsId", QStringLiteral(R"(^\d{4,12}$)")};
    P idMarks{"shape.idMarks", QStringLiteral(R"([\d._\-@+])")};
    P explainSplit{"shape.explainSplit", QStringLiteral("[-_./:=,;&`]")};
    P hexLiteral{"shape.hexLiteral", QStringLiteral(R"(0x[0-9A-Fa-f]{2,}|#[0-9A-Fa-f]{3,8}\b)")};
    P atom{"shape.atom", QStringLiteral(R"([A-Z]+(?=[A-Z][a-z])|[A-Z]?[a-z]+|[A-Z]+|\d+|[^A-Za-z\d])")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

QHash<QString, TokenShape>& classifyCache() {
    static QHash<QString, TokenShape> cache;
    return cache;
}

bool allDigits(const QString& s) {
    if (s.isEmpty()) return false;
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return isDigitC(c); });
}

bool allLetters(const QString& s) {
    if (s.isEmpty()) return false;
    return std::all_of(s.cbegin(), s.cend(), [](QChar c) { return isLowerC(c) || isUpperC(c); });
}

bool hasLower(const QString& s) {
    return std::any_of(s.cbegin(), s.cend(), [](QChar c) { return isLowerC(c); });
}

}  // namespace

bool matchesUrl(const QString& text) { return patterns().url.found(text); }
bool matchesHost(const QString& text) { return patterns().host.found(text); }
bool matchesEmail(const QString& text) { return patterns().email.found(text); }
bool matchesWinPath(const QString& text) { return patterns().winPath.found(text); }

bool balancedBrackets(const QString& text) {
    QString stack;
    int closed = 0;
    for (QChar c : text) {
        if (c == u'(') {
            stack += QLatin1Char(')');
        } else if (c == u'[') {
            stack += QLatin1Char(']');
        } else if (c == u'{') {
            stack += QLatin1Char('}');
        } else if (c == u')' || c == u']' || c == u'}') {
            if (stack.isEmpty()) return false;
            const QChar top = stack.back();
            stack.chop(1);
            if (top != c) return false;
            ++closed;
        }
    }
    return closed > 0 && stack.isEmpty();
}

QString exclusion(const QString& text) {
    const Patterns& p = patterns();
    const qsizetype n = text.size();
    if (n < 8) return QStringLiteral("short");
    if (n > 128) return QStringLiteral("long");
    if (!p.anyLetter.found(text)) return QStringLiteral("no-letter");
    if (p.url.found(text) || p.host.found(text) || text.contains(QStringLiteral("://"))) return QStringLiteral("url");
    if (p.email.found(text)) return QStringLiteral("email");
    if (p.hex.found(text)) return QStringLiteral("hex");
    if (p.uuid.found(text)) return QStringLiteral("uuid");
    if (p.version.found(text)) return QStringLiteral("version");
    if (p.datetime.found(text)) return QStringLiteral("datetime");
    for (const char* prefix : {"/", "~/", "./", "../"}) {
        if (text.startsWith(QLatin1String(prefix))) return QStringLiteral("path");
    }
    if (p.winPath.found(text) || text.count(QLatin1Char('/')) >= 2) return QStringLiteral("path");
    if (p.queryString.found(text)) return QStringLiteral("url");
    if (p.fileExt.found(text) || p.symbolLine.found(text)) return QStringLiteral("filename");
    if (p.metric.found(text)) return QStringLiteral("metric");
    if (p.templ.found(text)) return QStringLiteral("template");
    if (p.codeMark.found(text) || balancedBrackets(text)) return QStringLiteral("code");
    QSet<QChar> others;
    qsizetype otherCount = 0;
    for (QChar c : text) {
        if (!isAlnumC(c)) {
            ++otherCount;
            others.insert(c);
        }
    }
    if (otherCount * 2 >= n && others.size() <= 2) return QStringLiteral("punct-pattern");
    return {};
}

double bigramLogp(const QString& word) {
    for (QChar c : word) {
        if (!isLowerC(c)) return -99.0;
    }
    const auto& q = bigramTable();
    double sum = 0.0;
    int prev = 26;
    for (QChar c : word) {
        const int idx = c.unicode() - u'a';
        sum -= q[prev * 27 + idx] / 2.0;
        prev = idx;
    }
    sum -= q[prev * 27 + 26] / 2.0;
    return sum / static_cast<double>(word.size() + 1);
}

bool pieceOk(const QString& piece) {
    if (acronyms().contains(piece) || commonWords().contains(piece)) return true;
    if (piece.size() == 2) return twoLetterWords().contains(piece);
    if (piece.size() <= 3) return false;
    return bigramLogp(piece) >= (piece.size() <= 5 ? -4.5 : -4.8);
}

int segmentNoise(const QString& word) {
    const qsizetype n = word.size();
    std::vector<int> best(n + 1, 0);
    for (qsizetype i = 1; i <= n; ++i) {
        best[i] = best[i - 1] + 1;
        for (qsizetype j = std::max<qsizetype>(0, i - 12); j <= i - 2; ++j) {
            if (best[j] < best[i] && pieceOk(word.mid(j, i - j))) best[i] = best[j];
        }
    }
    return best[n];
}

int seqChars(const QString& text) {
    if (text.isEmpty()) return 0;
    int result = 0;
    int run = 1;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char16_t prev = text[i - 1].unicode();
        if (c == prev || c == prev + 1) {
            ++run;
        } else {
            if (run >= 4) result += run;
            run = 1;
        }
    }
    if (run >= 4) result += run;
    return result;
}

std::pair<int, int> explain(const QString& text) {
    const Patterns& p = patterns();
    int unexplained = 0;
    int total = 0;
    QStringList parts;
    qsizetype from = 0;
    p.explainSplit.forEach(text, [&](const QRegularExpressionMatch& m) {
        parts << text.mid(from, m.capturedStart(0) - from);
        from = m.capturedEnd(0);
    });
    parts << text.mid(from);
    parts.removeAll(QString());
    const qsizetype partCount = parts.size();
    for (QString part : parts) {
        const qsizetype n = part.size();
        if ((n >= 6 || (partCount >= 2 && n >= 4 && p.anyDigit.found(part))) && p.hex.found(part)) {
            total += static_cast<int>(n);
            continue;
        }
        QString rest;
        qsizetype literalUnits = 0;
        qsizetype at = 0;
        p.hexLiteral.forEach(part, [&](const QRegularExpressionMatch& m) {
            literalUnits += m.capturedLength(0);
            rest += part.mid(at, m.capturedStart(0) - at);
            at = m.capturedEnd(0);
        });
        if (literalUnits > 0) {
            total += static_cast<int>(literalUnits);
            rest += part.mid(at);
            part = rest;
            if (part.isEmpty()) continue;
        }
        QStringList atoms;
        p.atom.forEach(part, [&](const QRegularExpressionMatch& m) { atoms << m.captured(0); });
        const bool single = atoms.size() == 1;
        for (qsizetype i = 0; i < atoms.size(); ++i) {
            const QString& a = atoms[i];
            const int m = static_cast<int>(a.size());
            const QString w = a.toLower();
            const bool first = i == 0;
            const bool last = i == atoms.size() - 1;
            const QString next = last ? QString() : atoms[i + 1];
            const QString prev = first ? QString() : atoms[i - 1];
            total += m;
            bool explained = false;
            bool done = false;
            if (allDigits(a)) {
                explained = m >= 2 || first || last;
            } else if (allLetters(a) && m == 1) {
                explained = single || (first && !next.isEmpty() && (isUpperC(next[0]) || isDigitC(next[0]))) ||
                            (last && allDigits(prev) && prev.size() >= 2);
            } else if (allLetters(a) && m == 2) {
                explained = twoLetterWords().contains(w) || acronyms().contains(w) || (single && !hasLower(a));
            } else if (allLetters(a)) {
                const bool recognised = acronyms().contains(w) || commonWords().contains(w) || bigramLogp(w) >= -5.0 ||
                                        (single && !hasLower(a) && m <= 6);
                if (recognised) {
                    explained = true;
                } else if (m >= 6) {
                    int e = segmentNoise(w);
                    if (static_cast<double>(m - e) / static_cast<double>(m) < 0.7) e = m;
                    unexplained += std::min(e, m - seqChars(w));
                    done = true;
                }
            }
            if (!explained && !done) unexplained += m - (m < 4 ? 0 : seqChars(a));
        }
    }
    return {unexplained, total};
}

QString pyFixed(int digits, double value) {
    char buf[512];
    const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, digits);
    QString out = QString::fromLatin1(buf, res.ptr - buf);
    if (out.startsWith(QLatin1Char('-'))) {
        bool allZero = true;
        for (qsizetype i = 1; i < out.size(); ++i) {
            if (out[i] != u'0' && out[i] != u'.') allZero = false;
        }
        if (allZero) out.remove(0, 1);
    }
    return out;
}

double round3(double value) { return pyFixed(3, value).toDouble(); }

TokenShape classifyTokenUncached(const QString& text) {
    if (!exclusion(text).isEmpty()) return TokenShape{text.size(), 0, 0.0, QString()};
    bool lower = false, upper = false, digit = false, symbol = false, pwSymbol = false;
    for (QChar c : text) {
        if (isLowerC(c)) {
            lower = true;
        } else if (isUpperC(c)) {
            upper = true;
        } else if (isDigitC(c)) {
            digit = true;
        } else {
            symbol = true;
        }
        if (isPwSymbol(c)) pwSymbol = true;
    }
    const int kinds = int(lower) + int(upper) + int(digit) + int(symbol);
    const auto [unexplained, total] = explain(text);
    const double ratio = total >= 1 ? static_cast<double>(unexplained) / static_cast<double>(total) : 0.0;
    const qsizetype n = text.size();
    QString grade;
    if ((n >= 16 && kinds >= 3 && ratio >= 0.6) || (n >= 12 && kinds == 4 && ratio >= 0.6) ||
        (n >= 24 && kinds >= 2 && ratio >= 0.7)) {
        grade = QStringLiteral("S");
    } else if (kinds >= 2 && ratio >= 0.5) {
        grade = QStringLiteral("M");
    } else if (((lower || upper) && digit && pwSymbol) || (lower && upper && digit)) {
        grade = QStringLiteral("H");
    }
    return TokenShape{n, kinds, round3(ratio), grade};
}

TokenShape classifyToken(const QString& text) {
    auto& cache = classifyCache();
    const auto it = cache.constFind(text);
    if (it != cache.cend()) return *it;
    const TokenShape shape = classifyTokenUncached(text);
    if (cache.size() >= kClassifyCacheLimit) cache.clear();
    cache.insert(text, shape);
    return shape;
}

qsizetype classifyCacheSize() { return classifyCache().size(); }

int idLikeness(const QString& text, const QSet<QString>& stopWords) {
    const Patterns& p = patterns();
    if (p.email.found(text)) return 100;
    if (p.digitsId.found(text)) return 55;
    if (!p.idShape.found(text)) return 0;
    if (!p.anyLetter.found(text)) return 0;
    const QString lower = text.toLower();
    if (stopWords.contains(lower) || codeWords().contains(lower)) return 0;
    if (p.shaLike.found(text) || p.hex.found(text) || p.version.found(text) || p.url.found(text) || p.fileExt.found(text) ||
        p.codeMark.found(text)) {
        return 0;
    }
    return (p.idMarks.found(text) ? 70 : 50) + (text == lower ? 10 : 0);
}

}  // namespace pii_token_shape
