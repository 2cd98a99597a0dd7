#pragma once
// Incremental decoding of a body's content codings (gzip, deflate, br, zstd)
// as the body arrives in chunks, with a bound on how far it may inflate.
#include <algorithm>
#include <memory>
#include <vector>

#include <QByteArray>

namespace korv {

// How far a compressed body may inflate: up to the larger of floorBytes and
// ratio times the compressed bytes received so far. Bodies streamed to a file
// are not bounded.
struct DecodeLimit {
    qint64 floorBytes = 10LL * 1024 * 1024;
    qint64 ratio = 40;
    bool bounded = true;

    static DecodeLimit unbounded() {
        DecodeLimit l;
        l.bounded = false;
        return l;
    }
    qint64 allowedFor(qint64 wireBytes) const { return std::max(floorBytes, ratio * wireBytes); }
};

class ContentDecoder {
public:
    // The codings of a Content-Encoding value, undone last applied first;
    // "identity" and empty entries pass bytes through. Throws
    // std::invalid_argument for a coding it does not know.
    explicit ContentDecoder(const QByteArray& contentEncoding, DecodeLimit limit = {});
    ~ContentDecoder();
    ContentDecoder(const ContentDecoder&) = delete;
    ContentDecoder& operator=(const ContentDecoder&) = delete;

    // Whether every coding of the value is one we decode.
    static bool supports(const QByteArray& contentEncoding);

    // Decoded bytes of this chunk. Throws std::runtime_error on corrupt data
    // and http::DecodedSizeLimitException past the limit.
    QByteArray feed(const QByteArray& chunk);
    // Throws when a coded stream ended early (no input at all is an empty body).
    void finish();

    // Output past this many bytes is dropped instead; capped() tells it happened.
    void setOutputCap(qint64 cap) { _outputCap = cap; }
    bool capped() const { return _capped; }
    qint64 wireBytes() const { return _wireBytes; }

    struct Stage;

private:
    void emitOut(QByteArray& out, const char* data, qint64 size);

    std::vector<std::unique_ptr<Stage>> _stages;  // applied in this order
    DecodeLimit _limit;
    qint64 _wireBytes = 0;
    qint64 _decoded = 0;
    qint64 _outputCap = -1;
    bool _capped = false;
};

}  // namespace korv
