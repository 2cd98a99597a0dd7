#pragma once
// The outcome of one send into one room, and of a share into many: every send
// and share entry answers these instead of throwing.
#include <optional>

#include <QList>
#include <QString>

enum class SendStatus { success, failure, aborted };

class SendResult {
public:
    SendStatus status = SendStatus::failure;
    QString roomcode;
    std::optional<QString> msgcode;
    std::optional<QString> reason;
    bool isRecoverable = false;

    static SendResult success(const QString& msgCode, const QString& roomCode);
    static SendResult failure(const QString& reason, const QString& roomCode, bool isRecoverable = true);
    // Refused before the server was asked (not allowed, nothing to send).
    static SendResult aborted(const QString& reason, const QString& roomCode);

    bool isSuccess() const { return status == SendStatus::success; }
    // "SendResult(SendStatus.success, room=…, msg=…, reason=null)".
    QString toString() const;
};

class ShareReport {
public:
    ShareReport() = default;
    explicit ShareReport(QList<SendResult> results);

    QList<SendResult> results;
    QList<SendResult> successes() const;
    QList<SendResult> failures() const;
    QList<SendResult> aborts() const;
    int successCount() const;
    int failureCount() const;
    bool allOk() const;
    // One localized line: "Sent (n)", else the non-empty parts joined by " · ".
    QString summary() const;
    QString toString() const { return QStringLiteral("ShareReport(") + summary() + QLatin1Char(')'); }
};
