#include "services/pii_masking/processors/pii_credential_processor.h"

#include <algorithm>

#include "services/pii_masking/pii_unreadable_credentials.h"

namespace pii_credential {

const QSet<QString>& stopwords() {
    static const QSet<QString> words = [] {
        const char* list =
            "a an the in on at to of by as or if for and but not nor so up do is am are was were be been it its he she we me my "
            "you your no yes ok all any can may has had will did get got set let new old our out off own use used using with "
            "from into this that then than them they their what when who how why here there each every both some most also "
            "just only very more much such over after before about between true false null none void done changed updated "
            "reset applied confirmed modified created deleted removed added fixed sent received shared saved started stopped "
            "opened closed enabled disabled allowed blocked login logout signin signup logged please thanks hello";
        QSet<QString> set;
        for (const QString& w : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts)) set.insert(w);
        return set;
    }();
    return words;
}

}  // namespace pii_credential

namespace pii_credential_detail {

struct Patterns {
    pii_regex::Pattern url{"credential.url", QStringLiteral("https?://\\S+")};
    pii_regex::Pattern korean{"credential.korean", QStringLiteral("[가-힣]")};
    pii_regex::Pattern koreanOnly{"credential.koreanOnly", QStringLiteral("^[가-힣]+$")};
    pii_regex::Pattern trailPunct{"credential.trailPunct", QStringLiteral("[.,!?…~。、]+$")};
    pii_regex::Pattern natLangForm{"credential.natLangForm", QStringLiteral("^[a-zA-Z가-힣]+$")};
    pii_regex::Pattern latinAlnum{"credential.latinAlnum", QStringLiteral("[a-zA-Z0-9]")};
    pii_regex::Pattern pwShape{"credential.pwShape", QStringLiteral("[0-9!@#$%^&]")};
    pii_regex::Pattern idShape{"credential.idShape", QStringLiteral("^[a-zA-Z0-9._\\-@]{4,30}$")};
    pii_regex::Pattern nonSpace{"credential.nonSpace", QStringLiteral("\\S+")};
    pii_regex::Pattern space{"credential.space", QStringLiteral("\\s")};
    pii_regex::Pattern digitOnly{"credential.digitOnly", QStringLiteral("^[0-9]+$")};
    pii_regex::Pattern validIdChars{"credential.validIdChars", QStringLiteral("^[a-zA-Z0-9._\\-@]+$")};
    pii_regex::Pattern codeIdentifier{"credential.codeIdentifier",
                                      QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*\\s*[:=]{1,2}\\s*[a-zA-Z0-9_.\\-+]+$")};
    pii_regex::Pattern timeUnit{"credential.timeUnit", QStringLiteral("^\\d+(\\.\\d+)?\\s*(ms|us|ns|s|m|h)$"), {true, false}};
    pii_regex::Pattern keyTimeUnit{"credential.keyTimeUnit",
                                   QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*\\s*[:=]\\s*\\d+\\s*(ms|us|ns|s|m|h)$"),
                                   {true, false}};
    pii_regex::Pattern functionCall{"credential.functionCall", QStringLiteral("^[a-zA-Z_][a-zA-Z0-9_]*\\s*\\([^)]*\\)\\s*:?\\s*$")};
    pii_regex::Pattern isoTime{"credential.isoTime", QStringLiteral("^\\d{1,2}:\\d{2}:\\d{2}(\\.\\d+)?Z?[,}]?$")};
    pii_regex::Pattern jsonColon{"credential.jsonColon", QStringLiteral("\":\\s*[{\\[\\d\"]")};
    pii_regex::Pattern urlScheme{"credential.urlScheme", QStringLiteral("https?://")};
    pii_regex::Pattern versionLike{"credential.versionLike", QStringLiteral("^v?\\d+\\.\\d+(?:\\.\\d+)?(?:[_+]\\d+)?$")};
    pii_regex::Pattern standaloneVersion{"credential.standaloneVersion",
                                         QStringLiteral("^v?\\d+(\\.\\d+)+\\.?(\\+\\d+)?\\.?$"), {true, false}};
    pii_regex::Pattern idBefore{"credential.idBefore", QStringLiteral("[a-zA-Z0-9._\\-@+]+\\s*[:=/|\\\\]\\s*$")};
    pii_regex::Pattern pairId{"credential.pairId", QStringLiteral("([a-zA-Z0-9._\\-@+]+)\\s*([:=/|\\\\])\\s*$")};
    pii_regex::Pattern hash{"credential.hash", QStringLiteral("^[0-9a-fA-F]{6,40}$")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

constexpr char kStandaloneSignal[] = "인접 줄 스캔 (키워드 없음)";

bool isStandalone(const CredentialScore& s) { return s.reasons.contains(QString::fromUtf8(kStandaloneSignal)); }

bool isStrongSpecial(QChar c) { return QStringLiteral("!@#$%^&").contains(c); }
bool isWeakSpecial(QChar c) { return QStringLiteral("-_=+[]{}|;:,.<>?/~`\\*").contains(c); }
bool isIdSpecial(QChar c) { return QStringLiteral("!@#$%^&*()+-=[]{}|;:,.<>?/~`\\").contains(c); }
bool isAsciiLetter(QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

struct Shape {
    bool alpha = false, digit = false, upper = false, lower = false, strong = false, idSpecial = false;
    int strongCount = 0, weakCount = 0;
};

Shape shapeOf(const QString& v) {
    Shape s;
    for (QChar c : v) {
        if (isAsciiLetter(c)) s.alpha = true;
        if (isAsciiDigit(c)) s.digit = true;
        if (c >= u'A' && c <= u'Z') s.upper = true;
        if (c >= u'a' && c <= u'z') s.lower = true;
        if (isStrongSpecial(c)) {
            s.strong = true;
            ++s.strongCount;
        }
        if (isWeakSpecial(c)) ++s.weakCount;
        if (isIdSpecial(c)) s.idSpecial = true;
    }
    return s;
}

bool insideAny(qsizetype start, qsizetype end, const auto& ranges) {
    for (const auto& r : ranges) {
        if (r.start <= start && r.end >= end) return true;
    }
    return false;
}

CredentialScore raised(const CredentialScore& s, int bonus, const QString& signal) {
    CredentialScore r = s;
    r.score += bonus;
    r.reasons.append(signal);
    return r;
}

QString stripEdges(const QString& raw, const QString& chars, qsizetype& lead) {
    qsizetype a = 0;
    qsizetype b = raw.size();
    while (a < b && chars.contains(raw[a])) ++a;
    while (b > a && chars.contains(raw[b - 1])) --b;
    lead = a;
    return raw.mid(a, b - a);
}

}  // namespace pii_credential_detail

QString CredentialScore::toString() const {
    return QStringLiteral("CredentialScore(%1, \"%2\", score=%3, %4-%5, signals=[%6])")
        .arg(type, value, QString::number(score), QString::number(start), QString::number(end),
             reasons.join(QStringLiteral(", ")));
}

PiiCredentialProcessor::PiiCredentialProcessor() {
    pii_credential_detail::patterns();
    struct Row {
        const char* word;
        int weight;
        const char* type;
    };
    static const Row rows[] = {
        {"pw", 40, "PASSWORD"},      {"password", 40, "PASSWORD"}, {"passwd", 40, "PASSWORD"}, {"passcode", 40, "PASSWORD"},
        {"pass", 30, "PASSWORD"},    {"비번", 40, "PASSWORD"},     {"비밀번호", 40, "PASSWORD"}, {"id", 30, "ID"},
        {"account", 30, "ID"},       {"username", 30, "ID"},       {"userid", 30, "ID"},       {"user_id", 30, "ID"},
        {"login_id", 30, "ID"},      {"admin", 30, "ID"},          {"nickname", 25, "ID"},     {"아이디", 30, "ID"},
        {"계정", 30, "ID"},          {"계정명", 30, "ID"},         {"사용자명", 30, "ID"},     {"유저", 25, "ID"},
        {"유저명", 30, "ID"},        {"닉네임", 25, "ID"},         {"관리자", 30, "ID"},
    };
    const QString particles = QStringLiteral("(?:는|은|이|가|을|를|의|도|에|로|으로)");
    for (const Row& r : rows) {
        const QString word = QString::fromUtf8(r.word);
        const QString escaped = QRegularExpression::escape(word);
        const bool korean = pii_credential_detail::patterns().korean.found(word);
        const QString source = korean ? escaped + particles + QLatin1Char('?')
                                      : QStringLiteral("(?<![a-zA-Z])") + escaped + QStringLiteral("(?![a-zA-Z])(?:\\s*") +
                                            particles + QStringLiteral(")?");
        _keywords.push_back(Keyword{word, r.weight, QString::fromLatin1(r.type),
                                    pii_regex::Pattern("credential.keyword", source, {!korean, false})});
    }
}

int PiiCredentialProcessor::scorePasswordValue(const QString& value, QStringList& reasons) {
    const auto s = pii_credential_detail::shapeOf(value);
    int points = 0;
    if (s.strongCount > 0) {
        points += 25;
        reasons << QStringLiteral("강한 특수문자 %1개 +25").arg(s.strongCount);
    } else if (s.weakCount > 0) {
        points += 5;
        reasons << QStringLiteral("약한 특수문자 %1개 +5").arg(s.weakCount);
    }
    if (s.strongCount > 0 && s.strongCount + s.weakCount >= 2) {
        points += 10;
        reasons << QStringLiteral("특수문자 2개이상(강한포함) +10");
    }
    if (s.alpha && s.digit) {
        points += 10;
        reasons << QStringLiteral("영문+숫자 혼합 +10");
    }
    if (s.upper && s.lower) {
        points += 10;
        reasons << QStringLiteral("대소문자 혼합 +10");
    }
    if (value.size() >= 6 && value.size() <= 30) {
        points += 5;
        reasons << QStringLiteral("길이 %1자 +5").arg(value.size());
    }
    if (s.alpha && s.digit && s.strong && !pii_credential_detail::patterns().space.found(value) && value.size() >= 6) {
        points += 10;
        reasons << QStringLiteral("비밀번호 형태 충족 (영문+숫자+강한특수) +10");
    }
    return points;
}

int PiiCredentialProcessor::scoreIdValue(const QString& value, QStringList& reasons) {
    if (!pii_credential_detail::patterns().validIdChars.found(value)) {
        reasons << QStringLiteral("비영문 문자 포함 -50");
        return -50;
    }
    const auto s = pii_credential_detail::shapeOf(value);
    int points = 0;
    if (s.lower && s.digit && !s.idSpecial) {
        points += 10;
        reasons << QStringLiteral("영문소문자+숫자 +10");
    }
    if (value.contains(QLatin1Char('_'))) {
        points += 5;
        reasons << QStringLiteral("언더스코어 포함 +5");
    }
    if (value.size() >= 4 && value.size() <= 20) {
        points += 5;
        reasons << QStringLiteral("길이 %1자 +5").arg(value.size());
    }
    if (value.contains(QLatin1Char('@')) && value.contains(QLatin1Char('.'))) {
        points += 10;
        reasons << QStringLiteral("이메일 형태 +10");
    }
    if (s.lower && !s.digit && !s.idSpecial && value.size() >= 4 && value.size() <= 30) {
        points += 10;
        reasons << QStringLiteral("영문 아이디 +10");
    }
    return points;
}

bool PiiCredentialProcessor::looksLikeJsonFragment(const QString& value) {
    return value.contains(QStringLiteral("\":\"")) || value.contains(QStringLiteral("\",\"")) ||
           pii_credential_detail::patterns().jsonColon.found(value);
}

int PiiCredentialProcessor::scorePenalty(const QString& value, QStringList& reasons) {
    const auto& p = pii_credential_detail::patterns();
    int points = 0;
    const qsizetype n = value.size();
    if (p.koreanOnly.found(value)) {
        points -= 30;
        reasons << QStringLiteral("한글만 -30");
    }
    if (pii_credential::stopwords().contains(value.toLower())) {
        points -= 30;
        reasons << QStringLiteral("불용어 \"%1\" -30").arg(value);
    }
    if (p.digitOnly.found(value)) {
        points -= 10;
        reasons << QStringLiteral("숫자만 -10");
    }
    if (n < 4) {
        points -= 20;
        reasons << QStringLiteral("짧음(%1자) -20").arg(n);
    }
    if (n < 3) {
        points -= 20;
        reasons << QStringLiteral("극히 짧음(%1자) 추가 -20").arg(n);
    }
    if (n > 40) {
        points -= 10;
        reasons << QStringLiteral("김(%1자) -10").arg(n);
    }
    if (p.space.found(value)) {
        points -= 15;
        reasons << QStringLiteral("공백포함 -15");
    }
    if (p.codeIdentifier.found(value)) {
        points -= 50;
        reasons << QStringLiteral("코드 식별자 패턴 -50");
    }
    if (p.timeUnit.found(value) || p.keyTimeUnit.found(value)) {
        points -= 50;
        reasons << QStringLiteral("시간 단위 패턴 -50");
    }
    if (p.functionCall.found(value)) {
        points -= 50;
        reasons << QStringLiteral("함수 호출 패턴 -50");
    }
    if (p.isoTime.found(value)) {
        points -= 50;
        reasons << QStringLiteral("ISO 시각 -50");
    }
    if (looksLikeJsonFragment(value)) {
        points -= 50;
        reasons << QStringLiteral("JSON 파편 -50");
    }
    return points;
}

void PiiCredentialProcessor::applyContextSignals(const QString& text, QList<CredentialScore>& scores) {
    if (scores.isEmpty()) return;
    bool hasId = false;
    bool hasPw = false;
    for (const CredentialScore& s : scores) {
        if (s.type == QLatin1String("ID")) hasId = true;
        if (s.type == QLatin1String("PASSWORD")) hasPw = true;
    }
    if (hasId && hasPw) {
        for (CredentialScore& s : scores) {
            const int bonus = pii_credential_detail::isStandalone(s) ? 10 : 20;
            s = pii_credential_detail::raised(s, bonus, QStringLiteral("id+pw 쌍 +%1").arg(bonus));
        }
    }
    if (pii_credential_detail::patterns().urlScheme.found(text)) {
        for (CredentialScore& s : scores) {
            const int bonus = pii_credential_detail::isStandalone(s) ? 7 : 15;
            s = pii_credential_detail::raised(s, bonus, QStringLiteral("URL 동반 +%1").arg(bonus));
        }
    }
    struct Context {
        const char* word;
        int weight;
    };
    static const Context contexts[] = {{"login", 20}, {"signin", 20}, {"로그인", 20}, {"접속", 20}, {"가입", 10}};
    static const std::vector<pii_regex::Pattern> latin = [] {
        std::vector<pii_regex::Pattern> v;
        v.emplace_back("credential.context", QStringLiteral("(?<![a-zA-Z])login(?![a-zA-Z])"));
        v.emplace_back("credential.context", QStringLiteral("(?<![a-zA-Z])signin(?![a-zA-Z])"));
        return v;
    }();
    const QString lower = text.toLower();
    for (int i = 0; i < 5; ++i) {
        const QString word = QString::fromUtf8(contexts[i].word);
        const bool found = i < 2 ? latin[i].found(lower) : lower.contains(word);
        if (!found) continue;
        for (CredentialScore& s : scores) {
            const int bonus = pii_credential_detail::isStandalone(s) ? contexts[i].weight / 2 : contexts[i].weight;
            s = pii_credential_detail::raised(s, bonus, QStringLiteral("맥락 \"%1\" +%2").arg(word).arg(bonus));
        }
        break;
    }
}

bool PiiCredentialProcessor::isCredentialNoise(const QString& value) {
    if (value.isEmpty()) return true;
    static const char* const buildNotes[] = {"APK:",     "IPA:",  "AAB:",    "Branch:", "Build:", "iOS:", "Android:", "macOS:",
                                             "Windows:", "Path:", "server:", "Server:", "DMG:",   "NDK:", "SDK:"};
    for (const char* p : buildNotes) {
        if (value.startsWith(QLatin1String(p))) return true;
    }
    static const char* const paths[] = {"~/",     "/Users/", "/home/",   "/var/",     "/etc/",     "/tmp/",    "/usr/",
                                        "/opt/",  "C:\\",    "D:\\",     "file://",   "./",        "../",      "http://",
                                        "https://", "ftp://", "feature/", "hotfix/",   "release/",  "bugfix/",  "refs/"};
    for (const char* p : paths) {
        if (value.startsWith(QLatin1String(p))) return true;
    }
    if (value.count(QLatin1Char('/')) >= 2) return true;
    if (pii_credential_detail::patterns().versionLike.found(value)) return true;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c.isHighSurrogate() && i + 1 < value.size() && value[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.unicode() == 0xFFFD || (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')) return true;
    }
    return false;
}

bool PiiCredentialProcessor::extractValueAfterKeyword(const QString& rest, bool hasParticle, const QString& type, ValueMatch& out) {
    const qsizetype window = std::min<qsizetype>(rest.size(), 100);
    static const QString skippable = QStringLiteral(" \t\n\r:=()|[]/\\,;");
    static const QString separators = QStringLiteral(":=()/|\\");
    qsizetype i = 0;
    QString separator;
    while (i < window && skippable.contains(rest[i])) {
        if (separator.isEmpty() && separators.contains(rest[i])) separator = rest[i];
        ++i;
    }
    if (i >= window) return false;
    if (hasParticle && separator.isEmpty()) return false;
    static const QString stops = QStringLiteral(" \t\n\r,;()");
    qsizetype e = i;
    while (e < window && !stops.contains(rest[e])) ++e;
    qsizetype lead = 0;
    const QString value = pii_credential_detail::stripEdges(rest.mid(i, e - i), QStringLiteral("()[]:,.;'\""), lead);
    if (value.isEmpty()) return false;
    if (type == QLatin1String("PASSWORD")) {
        if (value.size() < 6 || !pii_credential_detail::patterns().pwShape.found(value)) return false;
    } else {
        if (value.size() < 4 || !pii_credential_detail::patterns().idShape.found(value) ||
            pii_credential::stopwords().contains(value.toLower())) {
            return false;
        }
    }
    out = ValueMatch{separator.isEmpty() ? QStringLiteral(" ") : separator, value, i + lead};
    return true;
}

QList<CredentialScore> PiiCredentialProcessor::deduplicateByRange(const QList<CredentialScore>& scores) {
    if (scores.size() < 2) return scores;
    QList<CredentialScore> sorted = scores;
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    QList<CredentialScore> kept;
    for (const CredentialScore& s : sorted) {
        qsizetype rival = -1;
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (s.start < kept[i].end && kept[i].start < s.end) {
                rival = i;
                break;
            }
        }
        if (rival < 0) {
            kept.append(s);
        } else if (s.score > kept[rival].score) {
            kept[rival] = s;
        }
    }
    return kept;
}

QList<PiiCredentialProcessor::Range> PiiCredentialProcessor::_findUrlRanges(const QString& text) const {
    QList<Range> out;
    pii_credential_detail::patterns().url.forEach(
        text, [&](const QRegularExpressionMatch& m) { out.append(Range{m.capturedStart(0), m.capturedEnd(0)}); });
    return out;
}

QList<CredentialScore> PiiCredentialProcessor::_detectKeywordValuePairs(const QString& text, const QList<Range>& urls) const {
    const auto& p = pii_credential_detail::patterns();
    QList<CredentialScore> out;
    for (const Keyword& kw : _keywords) {
        kw.pattern.forEach(text, [&](const QRegularExpressionMatch& m) {
            const qsizetype ms = m.capturedStart(0);
            const qsizetype me = m.capturedEnd(0);
            if (pii_credential_detail::insideAny(ms, me, urls)) return;
            const bool hasParticle = m.capturedLength(0) > kw.word.size();
            ValueMatch vm;
            if (!extractValueAfterKeyword(text.mid(me), hasParticle, kw.type, vm)) return;
            const qsizetype vs = me + vm.offset;
            const qsizetype ve = vs + vm.value.size();
            if (pii_credential_detail::insideAny(vs, ve, urls)) return;
            QString form = vm.value;
            const QRegularExpressionMatch trail = p.trailPunct.first(vm.value);
            if (trail.hasMatch()) {
                const QString remainder = vm.value.left(trail.capturedStart(0));
                if (p.natLangForm.found(remainder)) form = remainder;
            }
            if (!p.latinAlnum.found(form)) return;
            if (hasParticle && p.koreanOnly.found(form)) return;
            CredentialScore s{kw.type, vm.value, kw.weight, {QStringLiteral("키워드 \"%1\" +%2").arg(kw.word).arg(kw.weight)}, vs, ve};
            if (hasParticle) {
                s.score += 5;
                s.reasons << QStringLiteral("토픽조사 +5");
            }
            int bonus = 0;
            if (vm.separator == QLatin1String(":") || vm.separator == QLatin1String("=") || vm.separator == QLatin1String("(")) {
                bonus = 10;
            } else if (vm.separator == QLatin1String("/")) {
                bonus = 5;
            }
            if (bonus > 0) {
                s.score += bonus;
                s.reasons << QStringLiteral("구분자 \"%1\" +%2").arg(vm.separator).arg(bonus);
            }
            s.score += kw.type == QLatin1String("PASSWORD") ? scorePasswordValue(form, s.reasons) : scoreIdValue(form, s.reasons);
            s.score += scorePenalty(form, s.reasons);
            out.append(s);
        });
    }
    return deduplicateByRange(out);
}

QList<CredentialScore> PiiCredentialProcessor::_detectStandaloneValues(const QString& text, const QList<CredentialScore>& existing,
                                                                       const QList<Range>& urls) const {
    const auto& p = pii_credential_detail::patterns();
    QList<CredentialScore> out;
    const auto shape = pii_credential_detail::shapeOf(text);
    if (!shape.alpha || (!shape.digit && !shape.strong)) return out;
    QList<Range> strong;
    for (const CredentialScore& s : existing) {
        if (s.score >= kThreshold) strong.append(Range{s.start, s.end});
    }
    qsizetype lineStart = 0;
    for (const QStringView line : QStringView(text).split(u'\n')) {
        const qsizetype offset = lineStart;
        lineStart += line.size() + 1;
        if (line.trimmed().size() < 6) continue;
        p.nonSpace.forEach(line.toString(), [&](const QRegularExpressionMatch& m) {
            const QString tok = m.captured(0);
            const qsizetype ts = offset + m.capturedStart(0);
            const qsizetype te = offset + m.capturedEnd(0);
            if (tok.size() < 6) return;
            for (const Range& r : strong) {
                if (ts < r.end && r.start < te) return;
            }
            if (pii_credential_detail::insideAny(ts, te, urls)) return;
            const auto ts_shape = pii_credential_detail::shapeOf(tok);
            if (!ts_shape.alpha || (!ts_shape.digit && !ts_shape.strong)) return;
            if (p.standaloneVersion.found(tok)) return;
            const qsizetype from = std::max<qsizetype>(0, ts - 50);
            if (!p.idBefore.found(text.mid(from, ts - from))) return;
            QString bare = tok;
            for (QChar c : QStringLiteral("()[]:,.;'\"")) bare.remove(c);
            if (p.hash.found(bare)) return;
            for (QChar c : QStringLiteral("()[]")) {
                if (tok.contains(c)) return;
            }
            CredentialScore s{QStringLiteral("PASSWORD"), tok, 40,
                              {QString::fromUtf8(pii_credential_detail::kStandaloneSignal),
                               QStringLiteral("자율 PW cutoff (영자+숫자/특수 6+) +40")},
                              ts, te};
            s.score += scorePasswordValue(tok, s.reasons);
            s.score += scorePenalty(tok, s.reasons);
            if (s.score <= 0) return;
            out.append(s);
            const QRegularExpressionMatch id = p.pairId.first(text.left(ts));
            if (!id.hasMatch()) return;
            const QString idValue = id.captured(1);
            const qsizetype is = id.capturedStart(0);
            const qsizetype ie = is + idValue.size();
            if (idValue.size() < 3 || idValue.size() > 30 || pii_credential::stopwords().contains(idValue.toLower())) return;
            for (const CredentialScore& o : out) {
                if (is < o.end && o.start < ie) return;
            }
            out.append(CredentialScore{QStringLiteral("ID"), idValue, 60, {QStringLiteral("페어 ID (구분자+PW 동반) +60")}, is, ie});
        });
    }
    return out;
}

QList<CredentialScore> PiiCredentialProcessor::scoreCredentials(const QString& text) const {
    const QList<Range> urls = _findUrlRanges(text);
    QList<CredentialScore> scores = _detectKeywordValuePairs(text, urls);
    QList<std::pair<qsizetype, qsizetype>> covered;
    for (const CredentialScore& s : scores) {
        if (s.score >= kThreshold) covered.append({s.start, s.end});
    }
    for (const UnreadableHit& h : detectUnreadableCredentials(text, covered)) {
        scores.append(CredentialScore{h.type, h.value, h.score, h.reasons, h.start, h.end});
    }
    scores += _detectStandaloneValues(text, scores, urls);
    applyContextSignals(text, scores);
    _lastScores = scores;
    return scores;
}

QList<PiiMatch> PiiCredentialProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    for (const CredentialScore& s : scoreCredentials(text)) {
        if (s.score >= kThreshold && !isCredentialNoise(s.value)) out.append(PiiMatch{category(), s.value, s.start, s.end, 1});
    }
    return out;
}
