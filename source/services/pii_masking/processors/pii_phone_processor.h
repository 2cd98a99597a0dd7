#pragma once
// Korean telephone numbers: mobile, Seoul and regional lines, internet
// telephony, toll-free and +82 forms; bare runs of 10 or 11 digits in the
// unformatted pass.
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiPhoneProcessor : public PiiSubProcessor {
public:
    PiiPhoneProcessor();
    QString category() const override { return QStringLiteral("PHONE"); }
    int priority() const override { return 90; }
    bool supportsUnformatted() const override { return true; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override;
    bool validate(const QString& candidate) const;

    // The layouts a bare run is tried in: 3-4-4, 3-3-5 for 11 digits; 2-4-4, 2-3-5, 3-3-4 for 10.
    static QStringList generateSimulations(const QString& digits);

private:
    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
    pii_regex::Pattern _separators;
};
