#pragma once
#include <optional>

#include <QByteArray>

namespace korv {

// gzip member (RFC 1952) of the data.
QByteArray gzipCompress(const QByteArray& data, int level = 6);
// Inflates gzip or zlib data (the header decides); none on corrupt input.
std::optional<QByteArray> gzipDecompress(const QByteArray& data);

}  // namespace korv
