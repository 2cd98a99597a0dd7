#pragma once
// Personal-data detection of one text. The detector's rules grow with the
// masking feature; a process-wide instance is made on first use.
#include <QList>
#include <QString>

struct PiiMatch {
    QString category;  // "EMAIL", "PHONE", "CREDENTIAL", ...
    QString value;
};

struct PiiDetection {
    QList<PiiMatch> matches;
    // 0 for an empty text; 200 when a match is not a credential; otherwise
    // the credential rule's highest score.
    int score = 0;
};

class PiiDetector {
public:
    virtual ~PiiDetector() = default;
    static PiiDetector& instance();
    // Replaces the process-wide detector (not owned); nullptr restores it.
    static void setInstance(PiiDetector* detector);

    // Synchronous; never fails.
    virtual PiiDetection detectWithScore(const QString& text);
};
