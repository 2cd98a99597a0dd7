#include "lib_data/http_helpers/rest_result.h"

#include "lib_data/http_helpers/host_gate.h"
#include "lib_data/http_helpers/http_client_with_timeout.h"
#include "lib_data/http_helpers/rest_request.h"
#include "platform/net_errors.h"

namespace korv::rest {

QString Status::text() const {
    switch (_outcome) {
        case Outcome::ok:
            return QStringLiteral("ok");
        case Outcome::notSent:
            return QStringLiteral("not sent");
        case Outcome::noNetwork:
            return _offline ? QStringLiteral("no network (offline)") : QStringLiteral("no network");
        case Outcome::timeout:
            return QStringLiteral("time-out");
        case Outcome::cancelled:
            return QStringLiteral("cancelled");
        case Outcome::refused:
            return QStringLiteral("refused ") + QString::number(_http);
        case Outcome::badBody:
            return QStringLiteral("bad body");
    }
    return QStringLiteral("unknown");
}

Status statusOf(const Answer& answer) {
    if (!answer.response) {
        // An expired caller time-out answers 408 without a response of its own.
        if (answer.status == 408) return Status(Outcome::timeout, 408);
    } else if (const auto kind = HttpClientWithTimeout::syntheticFailureKind(*answer.response)) {
        if (*kind == "timeout") return Status(Outcome::timeout, answer.status);
        if (*kind == "cancelled_queued" || *kind == "aborted_deadline")
            return Status(Outcome::cancelled, answer.status);
        // "network_error" and "unknown_error": the exchange ended without an answer.
        return Status(Outcome::noNetwork, answer.status, answer.noNetwork());
    }
    if (answer.status == 200) return Status::ok();
    return Status::refused(answer.status);
}

Status statusOf(const std::exception_ptr& error) {
    if (errorAs<TimeoutException>(error)) return Status(Outcome::timeout, 408);
    if (errorAs<QueueCancelledException>(error) || errorAs<http::RequestAbortedException>(error)) {
        return Status(Outcome::cancelled, 408);
    }
    if (errorAs<NetError>(error)) return Status(Outcome::noNetwork, 503);
    return Status::badBody();
}

}  // namespace korv::rest
