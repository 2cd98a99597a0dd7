#pragma once
// Incremental gzip decoding of a body that arrives in chunks.
#include <memory>

#include <QByteArray>

namespace korv {

class GzipStreamDecoder {
public:
    GzipStreamDecoder();
    ~GzipStreamDecoder();
    GzipStreamDecoder(const GzipStreamDecoder&) = delete;
    GzipStreamDecoder& operator=(const GzipStreamDecoder&) = delete;

    // Decoded bytes of this chunk; throws std::runtime_error on corrupt data.
    QByteArray feed(const QByteArray& chunk);
    // Throws when the stream ended before the gzip trailer.
    void finish() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace korv
