#pragma once
// Pieces shared by the source files of the message and room pools (not for callers).
#include <QString>

#include "common/debug_log.h"

class KORV_INTERFACE_PROVIDER;

namespace models_detail {
// The session state of this window (defined in message_pool.cpp).
KORV_INTERFACE_PROVIDER& provider();
inline void log(const QString& line) { qaivDebugCHATMSG(line); }
}  // namespace models_detail
