// libFuzzer target for the socket frame splitter. The input is a byte stream
// of the server link; its first byte picks how it is cut into reads. Checks:
// no crash or sanitizer report; every frame is a token or a balanced JSON
// text; and, unless the text holds "checkin" (whose split after seven
// characters reads as two tokens by design), reading it in pieces yields the
// same frames and the same mismatches as reading it whole.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include <QStringDecoder>

#include "library_communication/socket_frame_splitter.h"

namespace {

struct Run {
    QStringList frames;
    // Mismatched brackets are found wherever the reads end (garbage may be
    // reported in pieces, with or without the blanks after it).
    int mismatches = 0;
};

Run feedAll(const QString& text, const QList<qsizetype>& cuts) {
    Run run;
    korv::SteadyPoint now{};
    SocketFrameSplitter splitter(
        [&run](const QString& reason, qsizetype length, const QString&) {
            if (reason == QLatin1String("mismatch")) ++run.mismatches;
        },
        std::chrono::seconds(30), [&now] { return now; });
    qsizetype from = 0;
    for (qsizetype cut : cuts) {
        run.frames += splitter.feed(QStringView(text).mid(from, cut - from));
        from = cut;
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int step = 1 + data[0] % 17;
    const QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);

    QList<qsizetype> cuts;
    for (qsizetype p = step; p < text.size(); p += step) cuts << p;
    const Run whole = feedAll(text, {});
    const Run pieces = feedAll(text, cuts);

    for (const QString& f : pieces.frames) {
        if (!SocketFrameSplitter::isToken(f) && !balanced(f)) std::abort();
    }
    if (!text.contains(QLatin1String("checkin")) && (whole.frames != pieces.frames || whole.mismatches != pieces.mismatches)) {
        std::abort();
    }
    return 0;
}
