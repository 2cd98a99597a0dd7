#include "platform/byte_stream.h"

#include "platform/async.h"

namespace korv {

std::shared_ptr<ByteStream> ByteStream::fromBytes(const QByteArray& bytes) {
    auto s = create();
    if (!bytes.isEmpty()) s->add(bytes);
    s->close();
    return s;
}

void ByteStream::listen(DataFn onData, ErrorFn onError, DoneFn onDone) {
    if (_listening) return;
    _listening = true;
    _onData = std::move(onData);
    _onError = std::move(onError);
    _onDone = std::move(onDone);
    if (onListen) {
        auto fn = std::move(onListen);
        onListen = nullptr;
        fn();
    }
    scheduleDrain();
}

void ByteStream::pause() {
    if (_paused || _cancelled || _finished) return;
    _paused = true;
    if (onPause) {
        auto fn = onPause;
        fn();
    }
}

void ByteStream::resume() {
    if (!_paused || _cancelled || _finished) return;
    _paused = false;
    if (onResume) {
        auto fn = onResume;
        fn();
    }
    scheduleDrain();
}

void ByteStream::cancel() {
    if (_cancelled || _finished) return;
    _cancelled = true;
    _events.clear();
    _onData = nullptr;
    _onError = nullptr;
    _onDone = nullptr;
    if (onCancel) {
        auto fn = std::move(onCancel);
        onCancel = nullptr;
        fn();
    }
}

void ByteStream::add(const QByteArray& chunk) {
    if (_closed || _cancelled) return;
    _events.emplace_back(chunk);
    drain();
}

void ByteStream::addError(std::exception_ptr error) {
    if (_closed || _cancelled) return;
    _closed = true;
    _events.emplace_back(std::move(error));
    drain();
}

void ByteStream::close() {
    if (_closed || _cancelled) return;
    _closed = true;
    _events.emplace_back(std::monostate{});
    drain();
}

void ByteStream::scheduleDrain() {
    if (_drainScheduled) return;
    _drainScheduled = true;
    postMicrotask([self = shared_from_this()] {
        self->_drainScheduled = false;
        self->drain();
    });
}

void ByteStream::drain() {
    if (_draining) return;
    auto keep = shared_from_this();
    _draining = true;
    while (_listening && !_paused && !_cancelled && !_finished && !_events.empty()) {
        Event e = std::move(_events.front());
        _events.pop_front();
        if (auto* data = std::get_if<QByteArray>(&e)) {
            // Held here while it runs: a listener that cancels the stream from
            // inside its own call would otherwise be destroyed mid-call.
            auto fn = std::move(_onData);
            _onData = nullptr;
            if (fn) fn(*data);
            if (!_onData && !_cancelled && !_finished) _onData = std::move(fn);
        } else if (auto* err = std::get_if<std::exception_ptr>(&e)) {
            _finished = true;
            auto fn = std::move(_onError);
            _onData = nullptr;
            _onDone = nullptr;
            onCancel = nullptr;
            if (fn) fn(*err);
        } else {
            _finished = true;
            auto fn = std::move(_onDone);
            _onData = nullptr;
            _onError = nullptr;
            onCancel = nullptr;
            if (fn) fn();
        }
    }
    _draining = false;
}

QCoro::Task<QByteArray> readAllBytes(ByteStreamPtr stream, std::function<void(qint64)> onChunk) {
    auto done = Completer<QByteArray>::create();
    auto buffer = std::make_shared<QByteArray>();
    stream->listen(
        [buffer, onChunk](const QByteArray& c) {
            buffer->append(c);
            if (onChunk) onChunk(c.size());
        },
                   [done](std::exception_ptr e) { done->fail(e); },
                   [done, buffer] { done->complete(std::move(*buffer)); });
    co_return co_await done->wait();
}

}  // namespace korv
