#pragma once
// A single-subscription stream of byte chunks, producer and consumer in one
// object. Chunks added while nobody listens (or while paused) are buffered and
// delivered in order; an error ends the stream for its listener.
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <variant>

#include <QByteArray>
#include <qcoro/qcorotask.h>

namespace korv {

class ByteStream : public std::enable_shared_from_this<ByteStream> {
public:
    using DataFn = std::function<void(const QByteArray&)>;
    using ErrorFn = std::function<void(std::exception_ptr)>;
    using DoneFn = std::function<void()>;

    static std::shared_ptr<ByteStream> create() { return std::shared_ptr<ByteStream>(new ByteStream()); }
    // A stream that yields the bytes once (nothing when empty), then ends.
    static std::shared_ptr<ByteStream> fromBytes(const QByteArray& bytes);

    // Consumer side. listen() may be called once.
    void listen(DataFn onData, ErrorFn onError, DoneFn onDone);
    void pause();
    void resume();
    // Stops delivery and tells the producer (onCancel). Idempotent.
    void cancel();

    // Producer side.
    void add(const QByteArray& chunk);
    void addError(std::exception_ptr error);
    void close();
    bool isClosed() const { return _closed; }
    bool hasListener() const { return _listening && !_cancelled && !_finished; }
    bool isCancelled() const { return _cancelled; }
    bool isListenedTo() const { return _listening; }

    std::function<void()> onListen;
    std::function<void()> onPause;
    std::function<void()> onResume;
    std::function<void()> onCancel;

private:
    ByteStream() = default;
    void drain();
    void scheduleDrain();

    using Event = std::variant<QByteArray, std::exception_ptr, std::monostate>;  // monostate: done
    std::deque<Event> _events;
    DataFn _onData;
    ErrorFn _onError;
    DoneFn _onDone;
    bool _listening = false;
    bool _paused = false;
    bool _cancelled = false;
    bool _finished = false;  // done or error delivered
    bool _closed = false;    // producer closed (or errored)
    bool _draining = false;
    bool _drainScheduled = false;
};

using ByteStreamPtr = std::shared_ptr<ByteStream>;

// Collects the whole stream; rethrows its error. onChunk, when given, is told
// the size of each chunk as it comes.
QCoro::Task<QByteArray> readAllBytes(ByteStreamPtr stream, std::function<void(qint64)> onChunk = {});

}  // namespace korv
