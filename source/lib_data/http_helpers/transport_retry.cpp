#include "lib_data/http_helpers/transport_retry.h"

#include "lib_data/http_helpers/body_policies.h"
#include "platform/net_errors.h"

namespace korv {

bool isTransportFailure(const std::exception_ptr& error) {
    if (errorAs<http::RequestAbortedException>(error)) return false;
    if (errorAs<SocketException>(error)) return true;
    if (errorAs<TlsException>(error)) return true;
    if (errorAs<TimeoutException>(error)) return true;
    if (const auto* e = errorAs<http::ClientException>(error)) {
        const QString m = e->message().toLower();
        for (const char* fragment :
             {"connection closed", "connection reset", "connection abort", "connection terminated", "broken pipe"}) {
            if (m.contains(QLatin1String(fragment))) return true;
        }
    }
    return false;
}

QCoro::Task<void> _realSleep(Micros duration) { co_await sleepFor(processContext(), duration); }

namespace retry_detail {
QString errorForLog(const std::exception_ptr& error) { return errorText(error); }
qint64 msSince(SteadyPoint start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow() - start).count();
}
}  // namespace retry_detail

}  // namespace korv
