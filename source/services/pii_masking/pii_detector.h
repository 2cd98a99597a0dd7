#pragma once
// Personal-data detection of one text: category processors run in passes over
// the text, their findings are resolved against each other and joined. One
// process-wide detector is built on first use.
#include <memory>
#include <vector>

#include <QList>
#include <QString>

// One finding. Offsets count UTF-16 code units; `end` is exclusive.
struct PiiMatch {
    QString category;  // "EMAIL", "PHONE", "CREDENTIAL", ...
    QString value;     // exactly text[start, end)
    qsizetype start = 0;
    qsizetype end = 0;
    // 1 formatted pass; 2 unformatted pass or number cluster; 3 exact repeat or
    // derived value; 4 repeat by resemblance.
    int detectedStage = 1;

    QString label() const;
    // PiiMatch(PHONE[전화번호], "010-1234-5678", 3-16, stage1)
    QString toString() const;
    bool overlaps(const PiiMatch& o) const { return start < o.end && o.start < end; }
    bool operator==(const PiiMatch&) const = default;
};

// Whether [start, end) overlaps a finding of the list (touching spans do not).
inline bool piiOverlapsAny(qsizetype start, qsizetype end, const QList<PiiMatch>& found) {
    for (const PiiMatch& f : found) {
        if (start < f.end && f.start < end) return true;
    }
    return false;
}

// Token label for masking tokens; a category without a row gives its own name.
QString piiCategoryToTokenLabel(const QString& category);
// Korean label; a category without a row gives its own name.
QString piiCategoryToLabel(const QString& category);
// Localization key for display; a category without a row gives the upper-cased name.
QString piiCategoryDisplayKey(const QString& category);

// One category's rules.
class PiiSubProcessor {
public:
    virtual ~PiiSubProcessor() = default;
    virtual QString category() const = 0;
    virtual int priority() const = 0;
    virtual bool supportsUnformatted() const { return false; }
    virtual QList<PiiMatch> detectFormatted(const QString& text) const = 0;
    // `found` is the detector's list so far: read only.
    virtual QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const {
        Q_UNUSED(text);
        Q_UNUSED(found);
        return {};
    }
};

struct CredentialScore;
class PiiCredentialProcessor;

struct PiiDetection {
    QList<PiiMatch> matches;
    // 0 for an empty text; 100 when a finding is not a credential; otherwise
    // the credential rule's highest score.
    int score = 0;
};

class PiiDetector {
public:
    virtual ~PiiDetector();
    static PiiDetector& instance();
    // Replaces the process-wide detector (not owned); nullptr restores the real one.
    static void setInstance(PiiDetector* detector);

    // Synchronous; never fails. Empty for an empty text, one over 5000 code
    // units, or one that looks like binary data.
    virtual QList<PiiMatch> detect(const QString& text) const;
    virtual PiiDetection detectWithScore(const QString& text);

    // Processors in working order (priority, highest first; stable).
    const std::vector<std::unique_ptr<PiiSubProcessor>>& processors() const { return _processors; }
    int priorityOf(const QString& category) const;

    static constexpr qsizetype kMaxTextLength = 5000;
    static bool isLikelyBinaryContent(const QString& text);
    bool hasCredentialProcessor() const { return _credentials != nullptr; }
    // The credential processor's scores of its latest run (its own list, not a
    // copy); empty without a credential processor. Read right after a detection.
    const QList<CredentialScore>& lastCredentialScores() const;

    // A detector over the given processors (sorted into working order here);
    // the process-wide one is built with all of them.
    explicit PiiDetector(std::vector<std::unique_ptr<PiiSubProcessor>> processors);

protected:
    PiiDetector();

private:
    QList<PiiMatch> _detectClusters(const QString& text, const QList<PiiMatch>& found) const;
    QList<PiiMatch> _resolveOverlaps(const QList<PiiMatch>& findings, const QString& text) const;
    QList<PiiMatch> _mergeAdjacent(const QList<PiiMatch>& findings, const QString& text) const;
    static QList<PiiMatch> _dropUrlHosts(const QList<PiiMatch>& findings, const QString& text);
    PiiMatch _completeAddress(PiiMatch a, const QString& text) const;

    std::vector<std::unique_ptr<PiiSubProcessor>> _processors;
    const PiiCredentialProcessor* _credentials = nullptr;
};
