#pragma once
// A box sink over in-memory pools for the box bubble tests and pictures:
// boxes and responses by code, each handed out as a copy.
#include "library_widgets/bubbles/box/box_bubble_sink.h"

namespace bubbletest {

struct PoolBoxSink : bubbles::box::BoxBubbleSink {
    QList<BoxFacts> pool;
    QList<BoxResponseFacts> responses;

    QList<BoxFacts> pooledBoxes(const QString& code) override {
        QList<BoxFacts> found;
        for (const auto& b : pool)
            if (b.boxcode == code) found << b;
        return found;
    }
    QList<BoxResponseFacts> pooledResponses(const QString& code, const QString& user) override {
        QList<BoxResponseFacts> found;
        for (const auto& r : responses)
            if (r.boxcode == code && (user.isEmpty() || r.usercode == user)) found << r;
        return found;
    }
    std::optional<BoxFacts> copiedParent(const BoxResponseFacts& r) override {
        const auto found = pooledBoxes(r.boxcode);
        return found.isEmpty() ? std::nullopt : std::optional<BoxFacts>(found.first());
    }
};

}  // namespace bubbletest
