#pragma once
// Small helpers every REST client shares: the server's cursor time text and
// the decoding of answers that may or may not be gzip-compressed.
#include <optional>

#include <QString>

#include "common/korv_clock.h"
#include "common/korv_json.h"

namespace korv::http {
class StreamedResponse;
}

namespace http_helper_utils {

// The instant of a date-time text, taken to UTC and moved 9 hours ahead,
// written as "YYYY-MM-DD HH:MM:SS.mmm[uuu]Z" (the server reads its own zone
// with a "Z"). The empty text when the text does not parse.
QString syncServerTimeZone(const QString& text);
QString syncServerTimeZone(korv::TimePoint instant);

// The JSON of answer bytes: inflated first when they begin with the gzip
// magic (whatever the headers say), then strict UTF-8, then JSON. None on any
// failure, with one log line.
std::optional<korv::Json> decodeGzipResponse(const QByteArray& body);

}  // namespace http_helper_utils
