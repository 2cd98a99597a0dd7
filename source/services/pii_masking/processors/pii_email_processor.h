#pragma once
// E-mail addresses, plain and spelled out ("골뱅이", "(at)", " @ ", "닷"), except
// on protocol header lines such as "Message-ID:".
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiEmailProcessor : public PiiSubProcessor {
public:
    PiiEmailProcessor();
    QString category() const override { return QStringLiteral("EMAIL"); }
    int priority() const override { return 85; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    static bool validate(const QString& candidate);
    static bool isInRfcContext(const QString& text, qsizetype matchStart);

private:
    pii_regex::Pattern _plain;
    pii_regex::Pattern _obfuscated;
};
