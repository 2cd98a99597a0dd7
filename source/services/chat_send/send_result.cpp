#include "services/chat_send/send_result.h"

#include "lib_data/localization/korv_localization.h"

namespace {
QString statusName(SendStatus s) {
    switch (s) {
    case SendStatus::success: return QStringLiteral("SendStatus.success");
    case SendStatus::failure: return QStringLiteral("SendStatus.failure");
    case SendStatus::aborted: return QStringLiteral("SendStatus.aborted");
    }
    return {};
}
QString orNull(const std::optional<QString>& v) { return v ? *v : QStringLiteral("null"); }
QList<SendResult> withStatus(const QList<SendResult>& all, SendStatus s) {
    QList<SendResult> out;
    for (const SendResult& r : all) {
        if (r.status == s) out << r;
    }
    return out;
}
}  // namespace

SendResult SendResult::success(const QString& msgCode, const QString& roomCode) {
    SendResult r;
    r.status = SendStatus::success;
    r.roomcode = roomCode;
    r.msgcode = msgCode;
    return r;
}

SendResult SendResult::failure(const QString& reason, const QString& roomCode, bool isRecoverable) {
    SendResult r;
    r.status = SendStatus::failure;
    r.roomcode = roomCode;
    r.reason = reason;
    r.isRecoverable = isRecoverable;
    return r;
}

SendResult SendResult::aborted(const QString& reason, const QString& roomCode) {
    SendResult r;
    r.status = SendStatus::aborted;
    r.roomcode = roomCode;
    r.reason = reason;
    return r;
}

QString SendResult::toString() const {
    return QStringLiteral("SendResult(") + statusName(status) + QStringLiteral(", room=") + roomcode +
           QStringLiteral(", msg=") + orNull(msgcode) + QStringLiteral(", reason=") + orNull(reason) + QLatin1Char(')');
}

ShareReport::ShareReport(QList<SendResult> r) : results(std::move(r)) {}

QList<SendResult> ShareReport::successes() const { return withStatus(results, SendStatus::success); }
QList<SendResult> ShareReport::failures() const { return withStatus(results, SendStatus::failure); }
QList<SendResult> ShareReport::aborts() const { return withStatus(results, SendStatus::aborted); }
int ShareReport::successCount() const { return static_cast<int>(successes().size()); }
int ShareReport::failureCount() const { return static_cast<int>(failures().size()); }
bool ShareReport::allOk() const { return failures().isEmpty() && aborts().isEmpty(); }

QString ShareReport::summary() const {
    using korv_localization::getLocalizedLabelWithParams;
    const auto count = [](qsizetype n) { return QMap<QString, QString>{{QStringLiteral("count"), QString::number(n)}}; };
    if (allOk()) return getLocalizedLabelWithParams(QStringLiteral("share_summary_all_ok"), count(successCount()));
    QStringList parts;
    if (successCount() > 0) parts << getLocalizedLabelWithParams(QStringLiteral("share_summary_success"), count(successCount()));
    if (failureCount() > 0) parts << getLocalizedLabelWithParams(QStringLiteral("share_summary_failure"), count(failureCount()));
    if (!aborts().isEmpty()) parts << getLocalizedLabelWithParams(QStringLiteral("share_summary_aborted"), count(aborts().size()));
    return parts.join(QStringLiteral(" · "));
}
