#pragma once
// The server's masking of personal data: a text goes out, its masked form and
// the token-to-value map come back, so that only masked text reaches a
// language model. Restoring puts the values back and refuses an answer whose
// tokens did not survive.
#include <optional>
#include <stdexcept>
#include <utility>

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json_fwd.h"

// Every failure of ServerPiiMask::mask: "network: …", "http <status>" or "format: …".
class ServerPiiMaskUnavailable : public std::runtime_error {
public:
    explicit ServerPiiMaskUnavailable(const QString& reason);
    const QString& reason() const { return _reason; }
    // "ServerPiiMaskUnavailable(<reason>)".
    QString text() const;

private:
    QString _reason;
};

class ServerPiiMaskResult {
public:
    QString maskedText;
    // Token to value, in the server's order; only non-empty texts.
    QList<std::pair<QString, QString>> maskMap;
    QStringList categories;
    bool hasPii = false;

    QStringList values() const;
    // Every token replaced by its value (longest tokens first).
    QString restore(const QString& text) const;
    // None when a token of maskedText is missing from returned, or when a
    // token-shaped text is left that userText does not hold.
    std::optional<QString> restoreChecked(const QString& returned, const QString& userText) const;
    bool hasLeftoverToken(const QString& restored, const QString& userText) const;

    // Reads the server's answer; throws ServerPiiMaskUnavailable("format: …").
    static ServerPiiMaskResult fromAnswer(const korv::Json& answer);
};

class ServerPiiMask {
public:
    static inline const QString kRoute = QStringLiteral("/api/ai-proxy/assistant/pii/mask");
    // Posts the text to the server; throws ServerPiiMaskUnavailable on any failure.
    static QCoro::Task<ServerPiiMaskResult> mask(QString text);
};
