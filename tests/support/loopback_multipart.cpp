// Server-side parsing of multipart/form-data bodies (RFC 7578), strict about
// the framing so that a malformed upload shows up as a test failure.
#include "support/loopback_server.h"

namespace korvtest {

namespace {
QByteArray parameterOf(const QByteArray& header, const QByteArray& name) {
    for (QByteArray piece : header.split(';')) {
        piece = piece.trimmed();
        if (!piece.toLower().startsWith(name.toLower() + '=')) continue;
        QByteArray value = piece.mid(name.size() + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) value = value.mid(1, value.size() - 2);
        return value;
    }
    return {};
}
}  // namespace

QList<MultipartField> RecordedRequest::multipartFields() const {
    const QByteArray type = header("content-type");
    if (!type.toLower().startsWith("multipart/form-data")) return {};
    const QByteArray boundary = parameterOf(type, "boundary");
    if (boundary.isEmpty()) return {};
    const QByteArray delimiter = "--" + boundary;
    QList<MultipartField> fields;
    qsizetype pos = body.indexOf(delimiter);
    if (pos != 0) return {};
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--") return fields;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n") return {};
        pos += 2;
        const qsizetype headEnd = body.indexOf("\r\n\r\n", pos);
        if (headEnd < 0) return {};
        MultipartField field;
        for (const QByteArray& line : body.mid(pos, headEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            const qsizetype colon = l.indexOf(':');
            if (colon < 0) continue;
            const QByteArray key = l.left(colon).trimmed().toLower();
            const QByteArray value = l.mid(colon + 1).trimmed();
            if (key == "content-disposition") {
                field.name = parameterOf(value, "name");
                field.filename = parameterOf(value, "filename");
            } else if (key == "content-type") {
                field.contentType = value;
            }
        }
        const qsizetype dataStart = headEnd + 4;
        const qsizetype next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0) return {};
        field.data = body.mid(dataStart, next - dataStart);
        fields.append(field);
        pos = next + 2;
    }
}

std::optional<MultipartField> RecordedRequest::multipartField(const QByteArray& name) const {
    for (const auto& f : multipartFields()) {
        if (f.name == name) return f;
    }
    return std::nullopt;
}

}  // namespace korvtest
