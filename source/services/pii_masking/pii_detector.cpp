#include "services/pii_masking/pii_detector.h"

namespace {
PiiDetector* g_override = nullptr;
}

PiiDetector& PiiDetector::instance() {
    if (g_override) return *g_override;
    static PiiDetector detector;
    return detector;
}

void PiiDetector::setInstance(PiiDetector* detector) { g_override = detector; }

PiiDetection PiiDetector::detectWithScore(const QString&) {
    // No category rules are installed yet: nothing matches.
    return {};
}
