#pragma once
// Dates of birth: a Korean date followed by 생, or a date in one of four forms
// near a birth-date keyword. Years after the local clock's year are refused.
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiBirthProcessor : public PiiSubProcessor {
public:
    PiiBirthProcessor();
    QString category() const override { return QStringLiteral("BIRTH"); }
    int priority() const override { return 20; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    // Eight digits (yyyymmdd) or six (yymmdd, 00-50 in the 2000s).
    static bool validate(const QString& candidate);
    static bool plausible(int year, int month, int day);

private:
    pii_regex::Pattern _koSaeng;
    pii_regex::Pattern _contextKeywords;
    pii_regex::Pattern _korean;
    pii_regex::Pattern _dash;
    pii_regex::Pattern _raw;
    pii_regex::Pattern _raw6;
};
