#include "lib_data/transfer_fetch.h"

#include <memory>

#include <QSaveFile>

#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/transfer_progress_pace.h"
#include "platform/content_decoder.h"
#include "platform/net_errors.h"

using namespace korv;

namespace transfer_helper {

namespace {
void dropBody(const http::ResponsePtr& response) {
    if (!response->stream->isListenedTo()) response->stream->listen(nullptr, nullptr, nullptr);
    response->stream->cancel();
}

struct BodyToFile {
    std::unique_ptr<QSaveFile> file;
    std::unique_ptr<ContentDecoder> decoder;
    qint64 written = 0;
    std::optional<qint64> total;
    std::function<void(qint64, std::optional<qint64>)> onProgress;
    TransferProgressPace pace;
    std::shared_ptr<Completer<qint64>> done = Completer<qint64>::create();

    void report(bool end = false) {
        if (onProgress && pace.due(written, total, end)) onProgress(written, total);
    }
    void write(const QByteArray& bytes) {
        if (bytes.isEmpty()) return;
        if (file->write(bytes) != bytes.size()) throw std::runtime_error(file->errorString().toStdString());
        written += bytes.size();
        report();
    }
};
}  // namespace

QCoro::Task<FetchResult> fetchToFile(QUrl url, QString path, FetchOptions options) {
    auto request = http::makeRequest("GET", url);
    for (const auto& [name, value] : options.headers.list()) request->headers.set(name, value);
    request->followRedirects = options.followRedirects;
    // Written to the file as it comes, so however far the body inflates it costs no memory.
    request->decodeLimit = DecodeLimit::unbounded();
    // The pool aborts the request when this completes, in the queue or on the wire.
    auto abort = Signal::create();
    request->abortTrigger = abort;
    const SignalPtr cancel = options.cancel;
    const QString cancelReason = options.cancelReason;
    if (cancel) cancel->onComplete([abort](const Signal::Result&) { abort->complete(Unit{}); });
    auto cancelled = [cancel] { return cancel && cancel->isCompleted(); };

    auto client = SharedHttpTransport::clientForWrapper(PoolLane::long_);
    http::ResponsePtr response;
    try {
        response = co_await client->send(request);
    } catch (...) {
        if (cancelled()) throw TransferCancelledException(cancelReason);
        throw;
    }
    if (response->statusCode < 200 || response->statusCode > 299) {
        dropBody(response);
        throw TransferStatusException(response->statusCode, response->reasonPhrase);
    }

    auto sink = std::make_shared<BodyToFile>();
    sink->file = std::make_unique<QSaveFile>(path);
    if (!sink->file->open(QIODevice::WriteOnly)) {
        dropBody(response);
        throw std::runtime_error(("cannot write " + path + ": " + sink->file->errorString()).toStdString());
    }
    const QByteArray encoding = response->headers.valueOr("content-encoding").trimmed().toLower();
    // The wire client already inflates "gzip" bodies; only the old alias is left to us.
    if (encoding == "x-gzip") sink->decoder = std::make_unique<ContentDecoder>("gzip", DecodeLimit::unbounded());
    sink->total = HttpClientWithTimeout::progressTotalOf(response->headers);
    sink->onProgress = options.onProgress;
    sink->report();

    auto stream = response->stream;
    if (cancel) {
        cancel->onComplete([sink, stream, cancelReason](const Signal::Result&) {
            if (sink->done->isCompleted()) return;
            stream->cancel();
            sink->done->fail(std::make_exception_ptr(TransferCancelledException(cancelReason)));
        });
    }
    stream->listen(
        [sink, stream](const QByteArray& chunk) {
            if (sink->done->isCompleted()) return;
            try {
                sink->write(sink->decoder ? sink->decoder->feed(chunk) : chunk);
            } catch (...) {
                sink->done->fail(std::current_exception());
                stream->cancel();
            }
        },
        [sink](std::exception_ptr error) { sink->done->fail(error); },
        [sink] {
            if (sink->done->isCompleted()) return;
            try {
                if (sink->decoder) sink->decoder->finish();
                sink->report(true);
                sink->done->complete(sink->written);
            } catch (...) {
                sink->done->fail(std::current_exception());
            }
        });

    FetchResult result;
    result.statusCode = response->statusCode;
    result.statusMessage = response->reasonPhrase;
    result.headers = response->headers;
    try {
        result.bytesWritten = co_await sink->done->wait();
    } catch (...) {
        sink->file->cancelWriting();
        if (cancelled()) throw TransferCancelledException(cancelReason);
        throw;
    }
    if (!sink->file->commit()) throw std::runtime_error(("cannot write " + path).toStdString());
    co_return result;
}

}  // namespace transfer_helper
