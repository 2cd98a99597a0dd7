#pragma once
// The "Date" header of an answer: the server's clock, read as UTC.
#include <optional>

#include <QString>

#include "common/korv_clock.h"

// IMF-fixdate of RFC 7231 ("Sun, 06 Nov 1994 08:49:37 GMT"; a one-digit day
// and blanks around allowed, the month name in any case); none otherwise.
std::optional<korv::TimePoint> parseHttpDate(const std::optional<QString>& text);
