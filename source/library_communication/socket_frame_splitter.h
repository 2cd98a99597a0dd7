#pragma once
// Cuts the decoded text of the server link into frames: JSON objects (and
// arrays) written back to back, and the bare tokens the server sends between
// them. Lengths count UTF-16 code units. Bad text is reported and skipped.
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>

#include "common/korv_clock.h"

// Decodes the link's byte stream read by read. A read that ends inside a
// multi-byte sequence keeps that incomplete tail for the next read, so only
// whole sequences are decoded: the text is the same however the stream was
// cut, and malformed bytes become replacement characters without costing the
// bytes after them anything.
class Utf8StreamDecoder {
public:
    QString decode(QByteArrayView bytes);
    // Bytes of an unfinished sequence waiting for the next read (at most 3).
    qsizetype heldBack() const { return _tail.size(); }

private:
    QByteArray _tail;
};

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
    // The rest of a dropped frame is being skipped.
    bool discarding() const { return _discard.has_value(); }

private:
    // The brackets still open in a JSON text and whether a string (or an
    // escape in it) is open: enough to find where the text closes, without
    // validating it.
    struct Brackets {
        enum class Stop { closed, mismatch, open };
        // closed: `at` is one past the bracket that closed the text;
        // mismatch: `at` is the closer that does not match; open: the text
        // goes on past the scanned data (`at` is its end).
        struct Result {
            Stop stop;
            qsizetype at;
        };
        Result scan(const char16_t* data, qsizetype from, qsizetype to);

        std::vector<char16_t> expected;
        bool inString = false;
        bool escape = false;
    };
    // The unfinished frame that starts at start, scanned up to pos; keeping
    // its state across chunks means a frame that arrives in many reads is
    // scanned once in all.
    struct Scan {
        bool active = false;
        qsizetype start = 0;
        qsizetype pos = 0;
        Brackets brackets;
    };
    // The rest of a frame dropped unfinished: skipped with its brackets and
    // strings counted until it closes, so that nothing nested in it is taken
    // for a frame of its own.
    struct Discard {
        QString reason;
        Brackets brackets;
        qsizetype length = 0;
        QString head;
    };

    Brackets::Result scanJson(qsizetype start);
    bool isPartialTokenTail(qsizetype pos) const;
    qsizetype matchToken(qsizetype pos) const;
    qsizetype findNextFrameStart(qsizetype pos) const;
    void report(const QString& reason, QStringView text);
    void report(const QString& reason, qsizetype length, QStringView head);
    // Drops the pending text; the rest of an unfinished frame is skipped.
    void dropPending(const QString& reason);
    // Skips what the chunk holds of a dropped frame; returns the text after it.
    QStringView skipDiscarded(QStringView chunk);

    DropReporter _onDrop;
    std::chrono::milliseconds _stallTimeout;
    NowFn _now;
    // Decoded text not yet turned into frames.
    QString _buf;
    Scan _scan;
    std::optional<Discard> _discard;
    std::optional<korv::SteadyPoint> _pendingSince;
};
