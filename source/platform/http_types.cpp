#include "platform/http_types.h"

#include <algorithm>
#include <utility>

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

namespace korv::http {

std::optional<QByteArray> Headers::value(const QByteArray& name) const {
    for (const auto& [k, v] : _list) {
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    }
    return std::nullopt;
}

QByteArray Headers::valueOr(const QByteArray& name, const QByteArray& fallback) const {
    auto v = value(name);
    return v ? *v : fallback;
}

bool Headers::contains(const QByteArray& name) const { return value(name).has_value(); }

void Headers::set(const QByteArray& name, const QByteArray& value) {
    remove(name);
    _list.append({name, value});
}

bool Headers::remove(const QByteArray& name) {
    const auto before = _list.size();
    _list.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
    return _list.size() != before;
}

QByteArray HttpRequest::multipartBoundary() const {
    // Stable per request object so that the header and the body agree.
    const auto id = reinterpret_cast<quintptr>(this);
    return "korvani-" + QCryptographicHash::hash(QByteArray::number(id) + url.toEncoded(), QCryptographicHash::Sha1)
                            .toHex()
                            .left(24);
}

QList<BodySegment> HttpRequest::bodySegments() const {
    if (!multipart) {
        if (bodyStream) return {BodySegment{{}, bodyStream}};
        return {BodySegment{body, std::nullopt}};
    }
    const QByteArray boundary = multipartBoundary();
    QList<BodySegment> out;
    QByteArray text;
    for (const auto& part : *multipart) {
        text += "--" + boundary + "\r\n";
        text += "Content-Disposition: form-data; name=\"" + part.name + '"';
        if (!part.filename.isEmpty()) text += "; filename=\"" + part.filename + '"';
        text += "\r\n";
        if (!part.contentType.isEmpty()) text += "Content-Type: " + part.contentType + "\r\n";
        text += "\r\n";
        if (part.stream) {
            out.append(BodySegment{std::exchange(text, {}), std::nullopt});
            out.append(BodySegment{{}, part.stream});
        } else {
            text += part.data;
        }
        text += "\r\n";
    }
    text += "--" + boundary + "--\r\n";
    out.append(BodySegment{text, std::nullopt});
    return out;
}

bool HttpRequest::hasStreamedBody() const {
    if (!multipart) return bodyStream.has_value();
    return std::any_of(multipart->begin(), multipart->end(), [](const MultipartPart& p) { return p.stream.has_value(); });
}

std::optional<qint64> HttpRequest::contentLength() const {
    qint64 total = 0;
    for (const auto& segment : bodySegments()) total += segment.size();
    return total;
}

StreamedBody StreamedBody::file(const QString& path) {
    StreamedBody body;
    body.size = QFileInfo(path).size();
    body.open = [path]() -> std::unique_ptr<QIODevice> {
        auto file = std::make_unique<QFile>(path);
        file->open(QIODevice::ReadOnly);
        return file;
    };
    return body;
}

RequestPtr makeRequest(const QByteArray& method, const QUrl& url, const QByteArray& body) {
    auto r = std::make_shared<HttpRequest>(method, url);
    r->body = body;
    return r;
}

RequestPtr copyRequest(const HttpRequest& request) {
    auto r = std::make_shared<HttpRequest>(request.method, request.url);
    r->headers = request.headers;
    r->body = request.body;
    r->bodyStream = request.bodyStream;
    r->decodeLimit = request.decodeLimit;
    r->followRedirects = request.followRedirects;
    r->maxRedirects = request.maxRedirects;
    r->persistentConnection = request.persistentConnection;
    r->multipart = request.multipart;
    return r;
}

ResponsePtr withStream(const StreamedResponse& head, ByteStreamPtr stream) {
    auto r = std::make_shared<StreamedResponse>();
    r->statusCode = head.statusCode;
    r->reasonPhrase = head.reasonPhrase;
    r->headers = head.headers;
    r->contentLength = head.contentLength;
    r->isRedirect = head.isRedirect;
    r->persistentConnection = head.persistentConnection;
    r->request = head.request;
    r->stream = std::move(stream);
    return r;
}

QCoro::Task<ResponsePtr> HttpClientBase::get(const QUrl& url, TaskContext context) {
    co_return co_await send(makeRequest("GET", url), std::move(context));
}

QCoro::Task<ResponsePtr> HttpClientBase::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType,
                                              TaskContext context) {
    auto r = makeRequest("POST", url, body);
    if (!contentType.isEmpty()) r->headers.set("Content-Type", contentType);
    co_return co_await send(std::move(r), std::move(context));
}

}  // namespace korv::http
