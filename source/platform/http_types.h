#pragma once
// Requests, streamed responses and the client interface of our HTTP/1.1
// client. Every client (the wire client, the pool's lane clients, the request
// client) offers send() and close(); get/post build a request and call send.
#include <memory>
#include <functional>
#include <optional>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QUrl>
#include <qcoro/qcorotask.h>

class QIODevice;

#include "platform/async.h"
#include "platform/byte_stream.h"
#include "platform/content_decoder.h"
#include "platform/side_table.h"
#include "platform/task_context.h"

namespace korv::http {

// Header list in order; names compare case-insensitively.
class Headers {
public:
    std::optional<QByteArray> value(const QByteArray& name) const;
    QByteArray valueOr(const QByteArray& name, const QByteArray& fallback = {}) const;
    bool contains(const QByteArray& name) const;
    // Replaces every header of that name.
    void set(const QByteArray& name, const QByteArray& value);
    void add(const QByteArray& name, const QByteArray& value) { _list.append({name, value}); }
    // Returns whether one was present.
    bool remove(const QByteArray& name);
    const QList<QPair<QByteArray, QByteArray>>& list() const { return _list; }
    bool isEmpty() const { return _list.isEmpty(); }

private:
    QList<QPair<QByteArray, QByteArray>> _list;
};

// Body bytes read in pieces while they are sent, so that a large file never
// sits in memory whole. The device is opened afresh for every send (a replay
// sends the bytes again); it must give exactly size bytes.
struct StreamedBody {
    std::function<std::unique_ptr<QIODevice>()> open;
    qint64 size = 0;

    // The file's bytes; its size is taken now.
    static StreamedBody file(const QString& path);
};

struct MultipartPart {
    QByteArray name;
    QByteArray filename;     // empty for a plain field
    QByteArray contentType;  // empty for a plain field
    QByteArray data;
    // Set: the part's content comes from here and data is unused.
    std::optional<StreamedBody> stream = std::nullopt;
};

// A stretch of a body as it goes on the wire: bytes held, or read while sending.
struct BodySegment {
    QByteArray bytes;
    std::optional<StreamedBody> stream = std::nullopt;
    qint64 size() const { return stream ? stream->size : bytes.size(); }
};

class HttpRequest {
public:
    enum class Type { Plain, Abortable, Multipart };

    HttpRequest(QByteArray method, QUrl url) : method(std::move(method)), url(std::move(url)) {}

    QByteArray method;
    QUrl url;
    Headers headers;
    QByteArray body;
    // Set: the body comes from here and body is unused.
    std::optional<StreamedBody> bodyStream;
    bool followRedirects = true;
    int maxRedirects = 5;
    bool persistentConnection = true;
    // Completing it aborts the request (an "abortable" request).
    SignalPtr abortTrigger;
    // Set for a multipart/form-data upload; the body is built from the parts.
    std::optional<QList<MultipartPart>> multipart;
    // Told how much of the body has gone to the socket: (sent, total).
    std::function<void(qint64, qint64)> onSendProgress;
    // How far a compressed answer may inflate where it is decoded.
    DecodeLimit decodeLimit;
    // Per-request marks: never sent.
    SideTable side;

    Type type() const {
        if (multipart) return Type::Multipart;
        return abortTrigger ? Type::Abortable : Type::Plain;
    }
    // Declared length of the body as it goes on the wire.
    std::optional<qint64> contentLength() const;
    // The body as it goes on the wire (multipart parts encoded), in stretches.
    QList<BodySegment> bodySegments() const;
    // Whether some of the body is read while sending.
    bool hasStreamedBody() const;
    QByteArray multipartBoundary() const;
};

using RequestPtr = std::shared_ptr<HttpRequest>;

RequestPtr makeRequest(const QByteArray& method, const QUrl& url, const QByteArray& body = {});
// Copies method, URL, headers, body (bytes or stream), flags and decode limit;
// no marks, no trigger, no progress callback.
RequestPtr copyRequest(const HttpRequest& request);

class StreamedResponse {
public:
    int statusCode = 0;
    QByteArray reasonPhrase;
    Headers headers;
    std::optional<qint64> contentLength;
    bool isRedirect = false;
    bool persistentConnection = true;
    RequestPtr request;
    ByteStreamPtr stream;
    SideTable side;
};

using ResponsePtr = std::shared_ptr<StreamedResponse>;

// Same head, another body stream.
ResponsePtr withStream(const StreamedResponse& head, ByteStreamPtr stream);

class HttpClientBase {
public:
    virtual ~HttpClientBase() = default;
    virtual QCoro::Task<ResponsePtr> send(RequestPtr request, TaskContext context = {}) = 0;
    virtual void close() {}

    QCoro::Task<ResponsePtr> get(const QUrl& url, TaskContext context = {});
    QCoro::Task<ResponsePtr> post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                                  TaskContext context = {});
};

}  // namespace korv::http
