#pragma once
// Pieces shared by the transfer helper's source files (not for callers).
#include <QString>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"

namespace transfer_helper::detail {
inline void log(const QString& line) { qaivDebugTRANSFER(line); }
inline QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
}  // namespace transfer_helper::detail
