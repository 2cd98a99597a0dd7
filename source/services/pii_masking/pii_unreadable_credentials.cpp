#include "services/pii_masking/pii_unreadable_credentials.h"

#include <map>
#include <optional>

#include <QSet>

#include "services/pii_masking/pii_regex.h"
#include "services/pii_masking/pii_token_shape.h"
#include "services/pii_masking/processors/pii_credential_processor.h"

namespace pii_unreadable {

using pii_line_tokens::KeywordList;
using pii_line_tokens::Pair;
using pii_line_tokens::Tok;
using Span = std::pair<qsizetype, qsizetype>;

namespace {

const QString kBlank = QStringLiteral("\\t\\n\\x0b\\x0c\\r\\x1c-\\x1f \\x85\\xa0\\u1680\\u2000-\\u200a\\u2028\\u2029\\u202f\\u205f\\u3000");

struct Patterns {
    pii_regex::Pattern fastBail{"unreadable.fastBail", QStringLiteral("[A-Za-z][!-~]{7}|[!-~]{7}[A-Za-z]")};
    pii_regex::Pattern run{"unreadable.run", QStringLiteral("[!-~]+")};
    // Non-ASCII is written out as a range, so the class reads the same without a Unicode mode.
    pii_regex::Pattern urlUserinfo{"unreadable.urlUserinfo",
                                   QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://([^") + kBlank +
                                       QStringLiteral(":/@\\u0080-\\uffff]+):([^") + kBlank +
                                       QStringLiteral("@/\\u0080-\\uffff]+)@[^") + kBlank + QStringLiteral("/]+")};
};

const Patterns& patterns() {
    static const Patterns p;
    return p;
}

QString pairLabel(const QString& kind) {
    if (kind == QLatin1String("row")) return QStringLiteral("같은 줄 아이디 짝 +50");
    if (kind == QLatin1String("sep")) return QStringLiteral("구분자 짝 +50");
    if (kind == QLatin1String("inner-sep")) return QStringLiteral("구분자 짝(붙여 씀) +50");
    if (kind == QLatin1String("two-line")) return QStringLiteral("두 줄 아이디 짝 +45");
    if (kind == QLatin1String("inline-sep")) return QStringLiteral("줄 안 구분자 짝 +45");
    return {};
}

bool startsQuoteOrTick(const QString& raw) {
    return raw.startsWith(QLatin1Char('"')) || raw.startsWith(QLatin1Char('\'')) || raw.startsWith(QLatin1Char('`'));
}

bool isFiller(const QString& lowered) {
    static const QSet<QString> words{QStringLiteral("is"), QStringLiteral("was"), QStringLiteral("will"), QStringLiteral("be"),
                                     QStringLiteral("="),  QStringLiteral(":"),   QStringLiteral("-"),    QStringLiteral("->"),
                                     QStringLiteral("=>"), QStringLiteral("my"),  QStringLiteral("the"),  QStringLiteral("your")};
    return words.contains(lowered);
}

bool isRole(const QString& raw) { return pii_line_tokens::roleWords().contains(pii_line_tokens::pyStrip(raw).toLower()); }

bool pwKw(const QString& raw) { return pii_line_tokens::kwHit(raw, KeywordList::Password); }
bool acctKwHit(const QString& raw) { return pii_line_tokens::kwHit(raw, KeywordList::Account); }

// The state of one call.
class Run {
public:
    Run(const QString& text, const QList<Span>& claimed) : _text(text), _given(claimed) {
        for (const QString& w : pii_credential::stopwords()) _stopWords.insert(w.toLower());
        _lines = text.split(QLatin1Char('\n'));
        qsizetype offset = 0;
        for (const QString& l : _lines) {
            _offsets.append(offset);
            offset += l.size() + 1;
        }
    }

    QList<UnreadableHit> go();

private:
    const QList<Tok>& toks(int i) {
        auto it = _toks.find(i);
        if (it == _toks.end()) it = _toks.emplace(i, pii_line_tokens::lineTokens(_lines[i])).first;
        return it->second;
    }
    const QList<Tok>& contentOf(int i) {
        auto it = _content.find(i);
        if (it == _content.end()) {
            QList<Tok> c;
            for (const Tok& t : toks(i)) {
                if (!pii_line_tokens::isLabel(t)) c.append(t);
            }
            it = _content.emplace(i, c).first;
        }
        return it->second;
    }
    const QList<Tok>& coreOf(int i) {
        auto it = _core.find(i);
        if (it == _core.end()) it = _core.emplace(i, pii_line_tokens::coreTokens(contentOf(i))).first;
        return it->second;
    }
    bool acctKw(int i, bool strong = false) {
        const auto key = std::make_pair(i, strong);
        auto it = _acct.find(key);
        if (it == _acct.end()) {
            bool hit = false;
            for (const Tok& t : toks(i)) {
                if (pii_line_tokens::kwHit(t.raw, strong ? KeywordList::AccountStrong : KeywordList::Account)) hit = true;
            }
            it = _acct.emplace(key, hit).first;
        }
        return it->second;
    }
    // The caller's shorter (or identical) find inside a new span does not
    // block it; a span this pass claimed always does.
    bool free(qsizetype s, qsizetype e) const {
        for (const Span& c : _given) {
            if (s < c.second && c.first < e && !(c.first >= s && c.second <= e)) return false;
        }
        for (const Span& c : _claimed) {
            if (s < c.second && c.first < e) return false;
        }
        return true;
    }
    void add(const QString& value, qsizetype s, qsizetype e, const char* type, int score, const QStringList& reasons) {
        _hits.append(UnreadableHit{value, s, e, QString::fromLatin1(type), score, reasons});
        _claimed.append({s, e});
    }
    void urlCredentials();
    void line(int i);
    std::optional<Tok> idInLine(const QList<Tok>& q, const Tok& pw);

    const QString& _text;
    QList<Span> _given;    // the caller's spans
    QList<Span> _claimed;  // spans of this pass's hits
    QSet<QString> _stopWords;
    QStringList _lines;
    QList<qsizetype> _offsets;
    std::map<int, QList<Tok>> _toks;
    std::map<int, QList<Tok>> _content;
    std::map<int, QList<Tok>> _core;
    std::map<std::pair<int, bool>, bool> _acct;
    std::map<int, QList<int>> _candidates;
    std::map<int, QList<Pair>> _pairs;
    QSet<int> _marked;
    QList<UnreadableHit> _hits;
};

void Run::urlCredentials() {
    if (!_text.contains(QStringLiteral("://"))) return;
    patterns().urlUserinfo.forEach(_text, [&](const QRegularExpressionMatch& m) {
        const QString t = m.captured(0);
        const qsizetype at = m.capturedStart(0);
        const qsizetype u = t.indexOf(QStringLiteral("://")) + 3;
        const qsizetype c = t.indexOf(QLatin1Char(':'), u);
        const qsizetype w = c + 1;
        const qsizetype a = t.indexOf(QLatin1Char('@'), w);
        const struct {
            qsizetype s, e;
            const char* type;
        } parts[] = {{w, a, "PASSWORD"}, {u, c, "ID"}};
        for (const auto& p : parts) {
            if (free(at + p.s, at + p.e)) {
                add(t.mid(p.s, p.e - p.s), at + p.s, at + p.e, p.type, 80, {QStringLiteral("URL 안 자격증명(사용자:비번@호스트) +80")});
            }
        }
    });
}

std::optional<Tok> Run::idInLine(const QList<Tok>& q, const Tok& pw) {
    for (qsizetype k = 0; k + 1 < q.size(); ++k) {
        const QString key = pii_line_tokens::pyStrip(q[k].raw).toLower();
        if (!pii_line_tokens::acctReMatches(key) || pii_line_tokens::kwNot(key)) continue;
        std::optional<Tok> result;
        for (qsizetype r = k + 1; r <= k + 3 && r < q.size(); ++r) {
            const Tok& t = q[r];
            if (t == pw) break;
            if (t.ascii && (isFiller(t.core.toLower()) || pii_line_tokens::isLabel(t))) continue;
            if (isRole(t.raw)) {
                result = t;
                break;
            }
            if (pwKw(t.raw) || acctKwHit(t.raw)) continue;
            result = t;
            break;
        }
        if (result && result->ascii && pii_token_shape::idLikeness(result->core, _stopWords) >= 50) return result;
    }
    return std::nullopt;
}

void Run::line(int i) {
    using pii_token_shape::classifyToken;
    using pii_token_shape::idLikeness;
    const QList<Tok> q = toks(i);
    const qsizetype base = _offsets[i];
    const bool strongAcct = acctKw(i, true);
    bool nearAcct = strongAcct || acctKw(i);
    for (int k = std::max(0, i - 3); !nearAcct && k <= std::min<int>(i + 2, _lines.size() - 1); ++k) {
        if (k != i && acctKw(k)) nearAcct = true;
    }
    const QList<Pair> pairs = _pairs.count(i) ? _pairs[i] : QList<Pair>();
    auto pairOf = [&](const Tok& tok) -> std::optional<Pair> {
        std::optional<Pair> found;
        for (const Pair& p : pairs) {
            if (p.pwTok == tok) found = p;
        }
        return found;
    };
    bool blockRows = false;
    for (const auto& [other, list] : _pairs) {
        if (other != i && std::abs(other - i) <= 6) blockRows = true;
    }
    bool pwOnLine = false;
    for (const Tok& t : q) {
        if (pwKw(t.raw)) pwOnLine = true;
    }

    struct Cand {
        Tok tok;
        std::optional<qsizetype> index;
        std::optional<Pair> pair;
    };
    QList<Cand> cands;
    for (int k : _candidates[i]) {
        if (q[k].ascii) {
            cands.append(Cand{q[k], k, std::nullopt});
        } else {
            for (const Tok& sub : subCandidates(q[k])) cands.append(Cand{sub, k, std::nullopt});
        }
    }
    for (const Pair& p : pairs) {
        if (p.kind == QLatin1String("inner-sep")) cands.append(Cand{p.pwTok, std::nullopt, p});
    }

    for (const Cand& c : cands) {
        const Tok& tok = c.tok;
        const TokenShape shape = classifyToken(tok.core);
        if (shape.grade.isEmpty() || !free(base + tok.start, base + tok.end)) continue;
        const bool sm = shape.grade == QLatin1String("S") || shape.grade == QLatin1String("M");
        int e = 0;
        QStringList reasons{QStringLiteral("판독 불가 문자열 %1등급 (길이 %2, 종류 %3, 설명불가 %4)")
                                .arg(shape.grade)
                                .arg(shape.length)
                                .arg(shape.kinds)
                                .arg(pii_token_shape::pyFixed(2, shape.noise))};
        std::optional<Pair> pair = c.pair ? c.pair : pairOf(tok);
        if (pair) {
            if (pair->kind == QLatin1String("two-line")) {
                e = 45;
            } else if (pair->kind == QLatin1String("inline-sep")) {
                e = shape.grade == QLatin1String("S") ? 45 : 25;
            } else {
                e = 50;
            }
            reasons << pairLabel(pair->kind);
            if (pair->tabular) {
                reasons << QStringLiteral("열 간격(표 모양) +10");
                e += 10;
            }
            if (blockRows) {
                reasons << QStringLiteral("표 반복 +15");
                e += 15;
            }
        }
        if (!pair && sm && c.index) {
            const QList<Tok>& core = coreOf(i);
            if (core.size() == 3 || core.size() == 4) {
                bool allAscii = true;
                bool idBeside = false;
                for (const Tok& t : core) {
                    if (!t.ascii) allAscii = false;
                    if (!(t == tok) && !pii_line_tokens::isKeyLabel(t) && idLikeness(t.core, _stopWords) >= 70) idBeside = true;
                }
                if (allAscii && idBeside) {
                    reasons << QStringLiteral("짧은 계정 줄(이메일·아이디 동반) +45");
                    e += 45;
                }
            }
        }
        if (!pair && sm && c.index && *c.index > 0) {
            const Tok& prev = q[*c.index - 1];
            const bool ruledOut = prev.raw.endsWith(QLatin1Char(',')) || prev.raw.endsWith(QLatin1Char(';')) ||
                                  pii_line_tokens::pyLstrip(prev.raw).startsWith(QLatin1Char('`')) ||
                                  pii_line_tokens::pyLstrip(tok.raw).startsWith(QLatin1Char('`')) || startsQuoteOrTick(tok.raw);
            const bool fits = prev.ascii &&
                              !pii_line_tokens::pyRstrip(prev.raw, pii_line_tokens::kLabelTail).endsWith(QLatin1Char(':')) &&
                              !prev.raw.startsWith(QLatin1Char('"')) && !prev.raw.startsWith(QLatin1Char('\'')) &&
                              (isRole(prev.raw) || !(pwKw(prev.raw) || acctKwHit(prev.raw)));
            if (!ruledOut && fits) {
                if (pii_token_shape::matchesEmail(prev.core)) {
                    pair = Pair{prev, tok, QStringLiteral("adjacent"), false, i};
                    reasons << QStringLiteral("바로 앞 이메일 짝 +45");
                    e += 45;
                } else if (idLikeness(prev.core, _stopWords) >= 70) {
                    pair = Pair{prev, tok, QStringLiteral("adjacent"), false, i};
                    reasons << QStringLiteral("바로 앞 아이디형 +25");
                    e += 25;
                }
            }
        }
        bool near = false;
        if (c.index) {
            for (qsizetype k = std::max<qsizetype>(0, *c.index - 3); k < *c.index; ++k) {
                if (pwKw(q[k].raw)) near = true;
            }
        }
        if (near) {
            reasons << QStringLiteral("비번 키워드 근접 +40");
            e += 40;
        } else if (pwOnLine) {
            reasons << QStringLiteral("비번 키워드 같은 줄 +20");
            e += 20;
        }
        if (strongAcct) {
            reasons << QStringLiteral("계정 키워드 같은 줄 +40");
            e += 40;
        } else if (nearAcct) {
            reasons << QStringLiteral("계정 관련 낱말(같은 줄 넓은 낱말·앞뒤 줄) +15");
            e += 15;
        }
        bool pass = shape.grade == QLatin1String("S");
        if (shape.grade == QLatin1String("M")) pass = e >= 40;
        if (shape.grade == QLatin1String("H")) {
            bool strongBefore = false;
            if (c.index) {
                for (qsizetype k = std::max<qsizetype>(0, *c.index - 2); k < *c.index; ++k) {
                    if (pii_line_tokens::kwHit(q[k].raw, KeywordList::PasswordStrong)) strongBefore = true;
                }
            }
            const bool pairHelps = pair && (pair->kind == QLatin1String("sep") ||
                                            (pair->kind == QLatin1String("row") && pair->tabular));
            pass = strongBefore || (e >= 60 && (near || pairHelps));
        }
        if (!pass) continue;
        const int score = (shape.grade == QLatin1String("S") ? 70 : 55) + std::min(e, 30);
        add(tok.core, base + tok.start, base + tok.end, "PASSWORD", score, reasons);
        if (sm) _marked.insert(i);
        std::optional<Tok> idTok;
        qsizetype idBase = base;
        if (pair) {
            idTok = pair->idTok;
            idBase = _offsets[pair->line];
        } else {
            idTok = idInLine(q, tok);
        }
        if (idTok && free(idBase + idTok->start, idBase + idTok->end)) {
            add(idTok->core, idBase + idTok->start, idBase + idTok->end, "ID", 60,
                {QStringLiteral("짝 아이디 (판독 불가 비번 동반) +60")});
        }
    }

    if (!_marked.contains(i)) return;
    const QList<Tok>& core = coreOf(i);
    if (core.size() < 2 || core.size() > 4) return;
    for (const Tok& t : core) {
        if (!t.ascii) return;
    }
    for (const Tok& t : core) {
        if (!free(base + t.start, base + t.end)) continue;
        if (pii_line_tokens::pyLstrip(t.raw).startsWith(QLatin1Char('`'))) continue;
        if (pii_line_tokens::pyRstrip(t.raw, pii_line_tokens::kLabelTail).endsWith(QLatin1Char(':'))) continue;
        if (t.raw.startsWith(QLatin1Char('"')) || t.raw.startsWith(QLatin1Char('\''))) continue;
        if (!isRole(t.raw) && (pwKw(t.raw) || acctKwHit(t.raw))) continue;
        if (idLikeness(t.core, _stopWords) < (core.size() == 2 ? 50 : 70)) continue;
        add(t.core, base + t.start, base + t.end, "ID", 60, {QStringLiteral("같은 줄 계정 정보(비번 동반) +60")});
    }
}

QList<UnreadableHit> Run::go() {
    if (!patterns().fastBail.found(_text)) return {};
    for (int j = 0; j < _lines.size(); ++j) {
        if (_lines[j].size() < 8) continue;
        const QList<Tok>& q = toks(j);
        for (int k = 0; k < q.size(); ++k) {
            const Tok& t = q[k];
            bool candidate = false;
            if (t.ascii) {
                if (t.core.size() >= 8) {
                    candidate = !pii_token_shape::classifyToken(t.core).grade.isEmpty();
                    for (QChar sep : QStringLiteral("/|\\=:,")) {
                        if (t.core.contains(sep)) candidate = true;
                    }
                }
            } else if (patterns().run.found(t.raw)) {
                for (const Tok& sub : subCandidates(t)) {
                    if (!pii_token_shape::classifyToken(sub.core).grade.isEmpty()) candidate = true;
                }
            }
            if (candidate) _candidates[j].append(k);
        }
    }
    urlCredentials();
    if (_candidates.empty()) return _hits;
    for (const auto& [i, positions] : _candidates) {
        const QList<Pair> found = pii_line_tokens::findPairsLine(
            i, _lines, [this](int n) -> const QList<Tok>& { return toks(n); },
            [this](int n) -> const QList<Tok>& { return contentOf(n); }, _stopWords);
        if (!found.isEmpty()) _pairs[i] = found;
    }
    QList<int> order;
    for (const auto& [i, positions] : _candidates) order.append(i);
    for (int i : order) line(i);
    return _hits;
}

}  // namespace

QList<Tok> subCandidates(const Tok& tok) {
    QList<Tok> out;
    patterns().run.forEach(tok.raw, [&](const QRegularExpressionMatch& m) {
        const QString r = m.captured(0);
        const auto [s, e] = pii_line_tokens::stripToken(r);
        if (e - s < 8) return;
        const qsizetype p = m.capturedStart(0);
        const QString piece = r.mid(s, e - s);
        out.append(Tok{piece, tok.start + p + s, tok.start + p + e, piece, true});
    });
    return out;
}

}  // namespace pii_unreadable

QList<UnreadableHit> detectUnreadableCredentials(const QString& text, const QList<std::pair<qsizetype, qsizetype>>& claimed) {
    pii_unreadable::Run run(text, claimed);
    return run.go();
}
