#pragma once
// Cuts the decoded text of the server link into frames: JSON objects (and
// arrays) written back to back, and the bare tokens the server sends between
// them. Lengths count UTF-16 code units. Bad text is reported and skipped.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/korv_clock.h"

class SocketFrameSplitter {
public:
    // reason, length of the dropped text, its head (headOf).
    using DropReporter = std::function<void(const QString& reason, qsizetype length, const QString& head)>;
    using NowFn = std::function<korv::SteadyPoint()>;

    // An unfinished tail longer than this is dropped as "overflow".
    static constexpr qsizetype kMaxPending = 0x400000;
    static constexpr qsizetype kHeadLength = 60;

    // now defaults to the process clock.
    explicit SocketFrameSplitter(DropReporter onDrop,
                                 std::chrono::milliseconds stallTimeout = std::chrono::seconds(30),
                                 NowFn now = {});

    // The frames completed by this chunk, in stream order (JSON frames and
    // tokens alike). Never fails.
    QStringList feed(QStringView chunk);

    // The first 60 code units for log lines, never ending inside a surrogate pair.
    static QString headOf(QStringView text);

    static const QStringList& tokens();
    static bool isToken(QStringView text);

    qsizetype pendingLength() const { return _buf.size(); }
    QStringView pending() const { return _buf; }

private:
    // Scan state of the unfinished frame that starts at _scanStart. The scan
    // only balances brackets outside strings; keeping its state across chunks
    // means a frame that arrives in many reads is scanned once in all.
    struct Scan {
        bool active = false;
        qsizetype start = 0;
        qsizetype pos = 0;
        std::vector<char16_t> expected;
        bool inString = false;
        bool escape = false;
    };

    // End (exclusive) of the frame opening at start; -1 unfinished, -2 mismatch.
    qsizetype scanJson(qsizetype start);
    bool isPartialTokenTail(qsizetype pos) const;
    qsizetype matchToken(qsizetype pos) const;
    qsizetype findNextFrameStart(qsizetype pos) const;
    void report(const QString& reason, QStringView text);
    void dropPending();

    DropReporter _onDrop;
    std::chrono::milliseconds _stallTimeout;
    NowFn _now;
    // Decoded text not yet turned into frames.
    QString _buf;
    Scan _scan;
    std::optional<korv::SteadyPoint> _pendingSince;
};
