#include "platform/content_decoder.h"

#include <functional>
#include <stdexcept>

#include <brotli/decode.h>
#include <zlib.h>
#include <zstd.h>

#include "platform/net_errors.h"

namespace korv {

using Sink = std::function<void(const char*, qint64)>;

struct ContentDecoder::Stage {
    virtual ~Stage() = default;
    // Hands decoded blocks to sink as they come; bytes after the coded
    // stream's end are ignored.
    virtual void feed(const char* data, qint64 size, const Sink& sink) = 0;
    // The coded stream ended properly, or never started.
    virtual bool complete() const = 0;
};

namespace {

constexpr qint64 kBlock = 64 * 1024;

// The output cap was reached: decoding stops mid-chunk.
struct CapReached {};

class GzipStage final : public ContentDecoder::Stage {
public:
    GzipStage() {
        // 15 + 32: a gzip or a zlib header, as the data says.
        if (inflateInit2(&_zs, 15 + 32) != Z_OK) throw std::runtime_error("gzip decoder unavailable");
    }
    ~GzipStage() override { inflateEnd(&_zs); }

    void feed(const char* data, qint64 size, const Sink& sink) override {
        if (_ended || size == 0) return;
        _sawInput = true;
        _zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data));
        _zs.avail_in = static_cast<uInt>(size);
        char buffer[kBlock];
        do {
            _zs.next_out = reinterpret_cast<Bytef*>(buffer);
            _zs.avail_out = sizeof(buffer);
            const int rc = inflate(&_zs, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("Filter error, bad data");
            const qint64 produced = static_cast<qint64>(sizeof(buffer) - _zs.avail_out);
            if (produced > 0) sink(buffer, produced);
            if (rc == Z_STREAM_END) {
                _ended = true;
                return;
            }
            if (rc == Z_BUF_ERROR) return;
        } while (_zs.avail_in > 0 || _zs.avail_out == 0);
    }
    bool complete() const override { return !_sawInput || _ended; }

private:
    z_stream _zs{};
    bool _sawInput = false;
    bool _ended = false;
};

class BrotliStage final : public ContentDecoder::Stage {
public:
    BrotliStage() : _state(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr)) {
        if (!_state) throw std::runtime_error("brotli decoder unavailable");
    }
    ~BrotliStage() override { BrotliDecoderDestroyInstance(_state); }

    void feed(const char* data, qint64 size, const Sink& sink) override {
        if (_ended || size == 0) return;
        _sawInput = true;
        size_t availIn = static_cast<size_t>(size);
        auto nextIn = reinterpret_cast<const uint8_t*>(data);
        uint8_t buffer[kBlock];
        for (;;) {
            size_t availOut = sizeof(buffer);
            uint8_t* nextOut = buffer;
            const BrotliDecoderResult rc =
                BrotliDecoderDecompressStream(_state, &availIn, &nextIn, &availOut, &nextOut, nullptr);
            const qint64 produced = static_cast<qint64>(sizeof(buffer) - availOut);
            if (produced > 0) sink(reinterpret_cast<const char*>(buffer), produced);
            if (rc == BROTLI_DECODER_RESULT_SUCCESS) {
                _ended = true;
                return;
            }
            if (rc == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return;
            if (rc != BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) throw std::runtime_error("Filter error, bad brotli data");
        }
    }
    bool complete() const override { return !_sawInput || _ended; }

private:
    BrotliDecoderState* _state;
    bool _sawInput = false;
    bool _ended = false;
};

class ZstdStage final : public ContentDecoder::Stage {
public:
    ZstdStage() : _stream(ZSTD_createDStream()) {
        if (!_stream) throw std::runtime_error("zstd decoder unavailable");
    }
    ~ZstdStage() override { ZSTD_freeDStream(_stream); }

    void feed(const char* data, qint64 size, const Sink& sink) override {
        if (size == 0) return;
        _sawInput = true;
        ZSTD_inBuffer in{data, static_cast<size_t>(size), 0};
        char buffer[kBlock];
        for (;;) {
            ZSTD_outBuffer out{buffer, sizeof(buffer), 0};
            const size_t rc = ZSTD_decompressStream(_stream, &out, &in);
            if (ZSTD_isError(rc)) throw std::runtime_error("Filter error, bad zstd data");
            if (out.pos > 0) sink(buffer, static_cast<qint64>(out.pos));
            _frameDone = rc == 0;
            if (_frameDone) {
                // Another frame may follow; without input, calling again would start waiting for one.
                if (in.pos == in.size) return;
                continue;
            }
            // A full output buffer may hold back more; otherwise stop once the input is used.
            if (in.pos == in.size && out.pos < out.size) return;
        }
    }
    bool complete() const override { return !_sawInput || _frameDone; }

private:
    ZSTD_DStream* _stream;
    bool _sawInput = false;
    bool _frameDone = false;
};

std::unique_ptr<ContentDecoder::Stage> stageFor(const QByteArray& coding) {
    if (coding == "gzip" || coding == "x-gzip" || coding == "deflate") return std::make_unique<GzipStage>();
    if (coding == "br") return std::make_unique<BrotliStage>();
    if (coding == "zstd") return std::make_unique<ZstdStage>();
    return nullptr;
}

QList<QByteArray> codingsOf(const QByteArray& contentEncoding) {
    QList<QByteArray> out;
    for (const QByteArray& part : contentEncoding.toLower().split(',')) {
        const QByteArray coding = part.trimmed();
        if (!coding.isEmpty() && coding != "identity") out.append(coding);
    }
    return out;
}

}  // namespace

ContentDecoder::ContentDecoder(const QByteArray& contentEncoding, DecodeLimit limit) : _limit(limit) {
    const QList<QByteArray> codings = codingsOf(contentEncoding);
    // The last coding applied is the first one to undo.
    for (auto it = codings.crbegin(); it != codings.crend(); ++it) {
        auto stage = stageFor(*it);
        if (!stage) throw std::invalid_argument("unsupported content-encoding: " + it->toStdString());
        _stages.push_back(std::move(stage));
    }
}

ContentDecoder::~ContentDecoder() = default;

bool ContentDecoder::supports(const QByteArray& contentEncoding) {
    static const QList<QByteArray> known{"gzip", "x-gzip", "deflate", "br", "zstd"};
    for (const QByteArray& coding : codingsOf(contentEncoding)) {
        if (!known.contains(coding)) return false;
    }
    return true;
}

void ContentDecoder::emitOut(QByteArray& out, const char* data, qint64 size) {
    if (_outputCap >= 0 && _decoded + size > _outputCap) {
        size = _outputCap - _decoded;
        _capped = true;
    }
    _decoded += size;
    if (_limit.bounded && _decoded > _limit.allowedFor(_wireBytes)) {
        throw http::DecodedSizeLimitException(_limit.allowedFor(_wireBytes), _wireBytes);
    }
    out.append(data, static_cast<qsizetype>(size));
    if (_capped) throw CapReached{};
}

QByteArray ContentDecoder::feed(const QByteArray& chunk) {
    QByteArray out;
    if (_capped || chunk.isEmpty()) return out;
    _wireBytes += chunk.size();
    // Each stage passes its output block by block to the next, so that no
    // stage holds more than a block of a body that inflates a lot.
    std::function<void(size_t, const char*, qint64)> push = [&](size_t index, const char* data, qint64 size) {
        if (index == _stages.size()) {
            emitOut(out, data, size);
            return;
        }
        _stages[index]->feed(data, size, [&](const char* d, qint64 n) { push(index + 1, d, n); });
    };
    try {
        push(0, chunk.constData(), chunk.size());
    } catch (const CapReached&) {
        // The cap was met: what came before it is the body.
    }
    return out;
}

void ContentDecoder::finish() {
    if (_capped) return;  // cut on purpose
    for (const auto& stage : _stages) {
        if (!stage->complete()) throw std::runtime_error("Filter error, bad data: stream ended early");
    }
}

}  // namespace korv
