#pragma once
// Account credentials written into chat text. Candidates (a keyword and its
// value, an unreadable token, a password-like token after an ID-like word and
// a separator) are scored by keyword, separator, value shape and context; only
// those scoring 50 or more that are not noise become findings. The scores of
// the latest run stay readable until the next one.
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

struct CredentialScore {
    QString type;  // "PASSWORD" or "ID"
    QString value;
    int score = 0;
    QStringList reasons;
    qsizetype start = 0;
    qsizetype end = 0;

    // CredentialScore(PASSWORD, "Qwer!234", score=65, 10-18, reasons=[...])
    QString toString() const;
    bool operator==(const CredentialScore&) const = default;
};

namespace pii_credential {
// The 131 English words that are no credential value.
const QSet<QString>& stopwords();
}  // namespace pii_credential

class PiiCredentialProcessor : public PiiSubProcessor {
public:
    static constexpr int kThreshold = 50;

    PiiCredentialProcessor();
    QString category() const override { return QStringLiteral("CREDENTIAL"); }
    int priority() const override { return 10; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;

    // Every candidate of the text, also those below the threshold; kept as the
    // latest scores.
    QList<CredentialScore> scoreCredentials(const QString& text) const;
    const QList<CredentialScore>& lastScores() const { return _lastScores; }

    // Scoring rules; each appends its reasons to `reasons`.
    static int scorePasswordValue(const QString& value, QStringList& reasons);
    static int scoreIdValue(const QString& value, QStringList& reasons);
    static int scorePenalty(const QString& value, QStringList& reasons);
    static bool looksLikeJsonFragment(const QString& value);
    static void applyContextSignals(const QString& text, QList<CredentialScore>& scores);
    static bool isCredentialNoise(const QString& value);

    struct ValueMatch {
        QString separator;  // " " when none
        QString value;
        qsizetype offset = 0;
    };
    // The value after a keyword, read from `rest` (the text after the keyword).
    static bool extractValueAfterKeyword(const QString& rest, bool hasParticle, const QString& type, ValueMatch& out);
    static QList<CredentialScore> deduplicateByRange(const QList<CredentialScore>& scores);

private:
    struct Range {
        qsizetype start;
        qsizetype end;
    };
    struct Keyword {
        QString word;
        int weight;
        QString type;
        pii_regex::Pattern pattern;
    };
    QList<Range> _findUrlRanges(const QString& text) const;
    QList<CredentialScore> _detectKeywordValuePairs(const QString& text, const QList<Range>& urls) const;
    QList<CredentialScore> _detectStandaloneValues(const QString& text, const QList<CredentialScore>& existing,
                                                   const QList<Range>& urls) const;

    std::vector<Keyword> _keywords;
    // The one state of the processor: rewritten by every run.
    mutable QList<CredentialScore> _lastScores;
};
