#pragma once
// How random one token looks. The token is cut into words, numbers and
// symbols; pieces a reader could explain (dictionary words, acronyms, numbers,
// hexadecimal runs, pronounceable letter chains under an English letter-pair
// model) count as explained, the rest as noise. Grades: "S" strongly
// unreadable, "M" medium, "H" mixed classes but readable, "" no candidate.
#include <QSet>
#include <QString>
#include <utility>

struct TokenShape {
    qsizetype length = 0;
    int kinds = 0;
    double noise = 0.0;
    QString grade;
    bool operator==(const TokenShape&) const = default;
};

namespace pii_token_shape {

TokenShape classifyToken(const QString& text);
TokenShape classifyTokenUncached(const QString& text);
qsizetype classifyCacheSize();
constexpr qsizetype kClassifyCacheLimit = 8192;

// Non-empty reason when the token is plainly readable (url, path, code, ...).
QString exclusion(const QString& text);
std::pair<int, int> explain(const QString& text);  // (unexplained, total)
int segmentNoise(const QString& word);
bool pieceOk(const QString& piece);
double bigramLogp(const QString& word);
int seqChars(const QString& text);
bool balancedBrackets(const QString& text);
// 0 to 100: how much the token looks like a login ID.
int idLikeness(const QString& text, const QSet<QString>& stopWords);
QString pyFixed(int digits, double value);
double round3(double value);

// Patterns shared with the line-token rules.
bool matchesUrl(const QString& text);
bool matchesHost(const QString& text);
bool matchesEmail(const QString& text);
bool matchesWinPath(const QString& text);

}  // namespace pii_token_shape
