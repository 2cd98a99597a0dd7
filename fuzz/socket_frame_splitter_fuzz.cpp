// libFuzzer target for the server link's inbound path: the UTF-8 stream
// decoder and the frame splitter. The input is a byte stream of the link; its
// first byte picks how it is cut into reads. Checks: no crash or sanitizer
// report; decoding the reads one by one gives the text decoding it whole
// gives; every frame is a token or a balanced JSON text; unless the text holds
// "checkin" (whose split after seven characters reads as two tokens by
// design), reading it in pieces yields the same frames and the same
// mismatches as reading it whole; and when unfinished frames are dropped as
// stalled, no JSON frame comes out that reading the text whole does not give
// (nothing nested in a dropped frame passes for a frame).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "library_communication/socket_frame_splitter.h"

namespace {

struct Run {
    QStringList frames;
    // Mismatched brackets are found wherever the reads end (garbage may be
    // reported in pieces, with or without the blanks after it).
    int mismatches = 0;
};

// Each piece arrives after pieceGap; a gap over the stall limit drops any
// unfinished frame that the piece does not complete.
Run feedAll(const QString& text, const QList<qsizetype>& cuts, std::chrono::seconds pieceGap = {}) {
    Run run;
    korv::SteadyPoint now{};
    SocketFrameSplitter splitter(
        [&run](const QString& reason, qsizetype, const QString&) {
            if (reason == QLatin1String("mismatch")) ++run.mismatches;
        },
        std::chrono::seconds(30), [&now] { return now; });
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        run.frames += splitter.feed(QStringView(text).mid(from, cut - from));
        from = cut;
        now += pieceGap;
    }
    run.frames += splitter.feed(QStringView(text).mid(from));
    return run;
}

bool balanced(const QString& frame) {
    if (frame.isEmpty() || (frame[0] != u'{' && frame[0] != u'[')) return false;
    int depth = 0;
    bool inString = false, escape = false;
    for (QChar c : frame) {
        if (inString) {
            if (escape) escape = false;
            else if (c == u'\\') escape = true;
            else if (c == u'"') inString = false;
        } else if (c == u'"') {
            inString = true;
        } else if (c == u'{' || c == u'[') {
            ++depth;
        } else if (c == u'}' || c == u']') {
            --depth;
        }
    }
    return depth == 0 && !inString;
}

QStringList jsonFrames(const QStringList& frames) {
    QStringList out;
    for (const QString& f : frames) {
        if (!SocketFrameSplitter::isToken(f)) out << f;
    }
    return out;
}

// `part` is `whole` with some elements left out, the rest in order.
bool isSubsequence(const QStringList& part, const QStringList& whole) {
    qsizetype at = 0;
    for (const QString& f : part) {
        while (at < whole.size() && whole[at] != f) ++at;
        if (at == whole.size()) return false;
        ++at;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int step = 1 + data[0] % 17;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const QString text = QString::fromUtf8(bytes);

    Utf8StreamDecoder decoder;
    QString decoded;
    for (qsizetype at = 0; at < bytes.size(); at += step) decoded += decoder.decode(bytes.mid(at, step));
    decoded += QString::fromUtf8(QByteArrayView(bytes).last(decoder.heldBack()));
    if (decoded != text) std::abort();

    QList<qsizetype> cuts;
    for (qsizetype p = step; p < text.size(); p += step) cuts << p;
    const Run whole = feedAll(text, {});
    const Run pieces = feedAll(text, cuts);
    const Run stalled = feedAll(text, cuts, std::chrono::seconds(31));

    for (const Run* run : {&pieces, &stalled}) {
        for (const QString& f : run->frames) {
            if (!SocketFrameSplitter::isToken(f) && !balanced(f)) std::abort();
        }
    }
    if (!text.contains(QLatin1String("checkin")) && (whole.frames != pieces.frames || whole.mismatches != pieces.mismatches)) {
        std::abort();
    }
    if (!isSubsequence(jsonFrames(stalled.frames), jsonFrames(whole.frames))) std::abort();
    return 0;
}
