#pragma once
// Tokens of one line, credential keywords, and ID-password pairs on a line
// (two content tokens, a token glued at one separator, an ID alone on the line
// above, or an inline separator between two tokens).
#include <functional>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace pii_line_tokens {

struct Tok {
    QString raw;
    qsizetype start = 0;  // bounds of `core` within the line
    qsizetype end = 0;
    QString core;
    bool ascii = false;
    bool operator==(const Tok&) const = default;
};

struct Pair {
    Tok idTok;
    Tok pwTok;
    QString kind;  // "row", "sep", "inner-sep", "two-line", "inline-sep", "adjacent"
    bool tabular = false;
    int line = 0;
};

enum class KeywordList { Password, PasswordStrong, Account, AccountStrong };

QList<Tok> lineTokens(const QString& line);
std::pair<qsizetype, qsizetype> stripToken(const QString& text);
QString pyStrip(const QString& text);
QString pyLstrip(const QString& text);
QString pyRstrip(const QString& text, const QString& chars);
inline const QString kLabelTail = QStringLiteral("*_`,");
inline const QString kKeyTail = QStringLiteral("*_`");

bool kwHit(const QString& text, KeywordList list);
bool kwNot(const QString& lowered);
// `_acctRe` alone (the broad account words), on an already stripped, lowered text.
bool acctReMatches(const QString& lowered);
bool isLabel(const Tok& tok);
bool isKeyLabel(const Tok& tok);
bool codeQuoted(const Tok& tok);
bool exclusionUrl(const QString& text);
QList<Tok> coreTokens(const QList<Tok>& tokens);
const QStringList& roleWords();

using TokensOf = std::function<const QList<Tok>&(int)>;
QList<Pair> findPairsLine(int index, const QStringList& lines, const TokensOf& toksOf, const TokensOf& contentOf,
                          const QSet<QString>& stopWords);

}  // namespace pii_line_tokens
