#include "services/pii_masking/pii_context_detector.h"

PiiContextDetector& PiiContextDetector::instance() {
    static auto* detector = new PiiContextDetector();
    return *detector;
}

QList<ChatMessagePtr> PiiContextDetector::analyzeBatch(const QList<ChatMessagePtr>&) { return {}; }
