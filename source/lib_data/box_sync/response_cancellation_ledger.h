#pragma once
// The responses cancelled within the current local-data epoch, so that a late
// write or a late live row cannot bring one back. One process-wide ledger; it
// empties itself when the epoch changes.
#include <QSet>
#include <QString>

namespace korv::box_sync {

class ResponseCancellationLedger {
public:
    static ResponseCancellationLedger& instance();
    bool contains(const QString& boxCode, const QString& groupCode, const QString& responseCode);
    // Whether the triple was new.
    bool recordCancellation(const QString& boxCode, const QString& groupCode, const QString& responseCode,
                            const QString& responderCode);

private:
    void bind();
    qint64 _epoch = -1;
    QSet<QString> _cancelled;
};

}  // namespace korv::box_sync
