#include "platform/gzip_stream.h"

#include <stdexcept>

#include <zlib.h>

namespace korv {

struct GzipStreamDecoder::State {
    z_stream zs{};
    bool ended = false;
    bool ok = false;
    bool sawInput = false;
};

GzipStreamDecoder::GzipStreamDecoder() : _state(std::make_unique<State>()) {
    _state->ok = inflateInit2(&_state->zs, 15 + 16) == Z_OK;
}

GzipStreamDecoder::~GzipStreamDecoder() {
    if (_state->ok) inflateEnd(&_state->zs);
}

QByteArray GzipStreamDecoder::feed(const QByteArray& chunk) {
    if (!_state->ok) throw std::runtime_error("gzip decoder unavailable");
    QByteArray out;
    if (_state->ended || chunk.isEmpty()) return out;
    _state->sawInput = true;
    z_stream& zs = _state->zs;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk.constData()));
    zs.avail_in = static_cast<uInt>(chunk.size());
    char buffer[32 * 1024];
    do {
        zs.next_out = reinterpret_cast<Bytef*>(buffer);
        zs.avail_out = sizeof(buffer);
        const int rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) throw std::runtime_error("Filter error, bad data");
        out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - zs.avail_out));
        if (rc == Z_STREAM_END) _state->ended = true;
        if (rc == Z_BUF_ERROR) break;
    } while ((zs.avail_in > 0 || zs.avail_out == 0) && !_state->ended);
    return out;
}

void GzipStreamDecoder::finish() const {
    // No bytes at all is an empty body (a 204 may still name its encoding).
    if (_state->sawInput && !_state->ended) throw std::runtime_error("Filter error, bad data: gzip stream ended early");
}

}  // namespace korv
