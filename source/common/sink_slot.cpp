#include "common/sink_slot.h"

#include <set>
#include <string>

#include <QDebug>

namespace korv::sink_detail {

void logNotWired(const char* sink, const char* method) {
    static std::set<std::string> seen;
    std::string key = std::string(sink) + "::" + method;
    if (!seen.insert(key).second) return;
    qWarning().noquote() << QStringLiteral("[WIRING] not wired: ") + QString::fromStdString(key);
}

}  // namespace korv::sink_detail
