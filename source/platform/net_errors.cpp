#include "platform/net_errors.h"

namespace korv {

QString errorText(const std::exception_ptr& p) {
    if (const auto* e = errorAs<NetError>(p)) return e->typeName() + QStringLiteral(": ") + e->message();
    if (const auto* e = errorAs<std::exception>(p)) return QString::fromUtf8(e->what());
    return QStringLiteral("unknown error");
}

}  // namespace korv
