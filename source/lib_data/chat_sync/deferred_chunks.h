#pragma once
// Processes a long list in chunks of at most 100 items (and, with a budget,
// of at most that much time), flushing each 100 processed items as one batch
// and yielding between chunks, so the event loop stays responsive.
#include <functional>
#include <optional>

#include <QList>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

template <class T>
struct DeferredChunkHooks {
    std::function<QCoro::Task<void>()> startGate;                  // awaited first; may be empty
    std::function<void(const QString&)> onGateError;               // a failing gate does not stop the run
    std::function<QCoro::Task<QList<T>>()> load;
    std::function<void(T&)> process;
    std::function<QCoro::Task<void>(QList<T>)> flush;
    std::function<bool()> keepGoing;
    std::function<QCoro::Task<void>(qsizetype index, qsizetype total)> progress;
    std::function<QCoro::Task<void>()> yield;
    std::optional<korv::Micros> sliceBudget;  // none or below 1 µs: unlimited
};

// Answers the number of items processed.
template <class T>
QCoro::Task<qsizetype> runDeferredChunks(DeferredChunkHooks<T> h) {
    if (h.startGate) {
        try {
            co_await h.startGate();
        } catch (const std::exception& e) {
            if (h.onGateError) h.onGateError(QString::fromUtf8(e.what()));
        } catch (...) {
            if (h.onGateError) h.onGateError(QStringLiteral("unknown error"));
        }
    }
    QList<T> items = co_await h.load();
    if (items.isEmpty()) co_return 0;
    const qsizetype total = items.size();
    const bool budgeted = h.sliceBudget && *h.sliceBudget >= korv::Micros(1);
    QList<T> pending;
    qsizetype index = 0;
    while (index < total) {
        if (h.progress) co_await h.progress(index, total);
        if (h.keepGoing && !h.keepGoing()) co_return index;
        const qsizetype room = 100 - pending.size();
        const qsizetype end = std::min(total, index + std::max<qsizetype>(room, 1));
        const korv::SteadyPoint chunkStart = korv::steadyNow();
        while (index < end) {
            h.process(items[index]);
            pending.append(items[index]);
            ++index;
            if (budgeted && korv::steadyNow() - chunkStart >= *h.sliceBudget) break;
        }
        if (pending.size() >= 100 || index >= total) {
            if (h.keepGoing && !h.keepGoing()) co_return index;
            QList<T> batch = pending;
            pending.clear();
            if (h.flush) co_await h.flush(std::move(batch));
        }
        if (h.yield) co_await h.yield();
    }
    co_return index;
}
