#pragma once
// The process's local time zone for the C library's conversions.

namespace korv {

// Names the system's time zone file in TZ when TZ is unset: without it the C
// library looks at that file again on every local-time conversion (a stat
// per date read or written). Call once at start, before any thread starts.
void settleLocalTimeZone();

}  // namespace korv
