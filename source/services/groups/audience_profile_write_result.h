#pragma once
// The outcome of a write of a group's audience (reach) profile, read from the
// server's answer.
#include <QByteArray>

enum class AudienceProfileWriteResult { ok, notAdmin, defaultProfile, notFound, conflict, failed, unknown };

namespace audience_profile_write_result {
// A synthetic (transport-made) answer is unknown; else by status: 200 ok, 403
// defaultProfile when the body's "error" is "forbidden_default_profile" (else
// notAdmin), 404 notFound, 409 conflict, anything else failed.
AudienceProfileWriteResult audienceProfileWriteResultOf(int status, const QByteArray& body, bool synthetic);
}  // namespace audience_profile_write_result
