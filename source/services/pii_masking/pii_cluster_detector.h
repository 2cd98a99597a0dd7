#pragma once
// Number clusters: runs of ASCII digits broken by at most three other
// characters, offered as bare digits (dates and times blanked out) to the
// processors' unformatted passes; the first processor that recognises them
// claims the whole run.
#include <memory>
#include <vector>

#include <QList>
#include <QString>

#include "services/pii_masking/pii_detector.h"

struct NumberCluster {
    qsizetype start = 0;
    qsizetype end = 0;
    QString raw;     // text[start, end)
    QString digits;  // the digits of `raw` left once dates and times are blanked
    QString toString() const;
};

struct ClusterDetectResult {
    QList<PiiMatch> matches;
};

struct DetectionCompareReport {
    QList<PiiMatch> onlyV1;
    QList<PiiMatch> onlyV2;
    QList<PiiMatch> both;
    QList<PiiMatch> merged;  // all of the first list, then onlyV2
    QString toString() const;
};

class PiiClusterDetectorV2 {
public:
    PiiClusterDetectorV2();

    static constexpr int maxGap = 3;
    static constexpr int minDigits = 7;

    QList<NumberCluster> extractClusters(const QString& text) const;
    ClusterDetectResult detect(const QString& text) const;
    static DetectionCompareReport compare(const QList<PiiMatch>& v1Matches, const QList<PiiMatch>& v2Matches);

    // Working order: priority, highest first, stable over creation order.
    const std::vector<std::shared_ptr<const PiiSubProcessor>>& processors() const { return _processors; }

private:
    void _addCluster(const QString& text, qsizetype start, qsizetype end, QList<NumberCluster>& out) const;

    // Processors keep no state between calls, so every detector shares one set.
    std::vector<std::shared_ptr<const PiiSubProcessor>> _processors;
};
