#pragma once
#include <optional>

#include <QByteArray>

namespace korv {

// gzip member (RFC 1952) of the data.
QByteArray gzipCompress(const QByteArray& data, int level = 6);
// Inflates gzip or zlib data (the header decides); none on corrupt input or
// when the output would exceed maxSize (negative: no limit).
std::optional<QByteArray> gzipDecompress(const QByteArray& data, qsizetype maxSize = -1);

}  // namespace korv
