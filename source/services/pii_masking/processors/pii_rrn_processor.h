#pragma once
// Resident (back part starting 1-4) and foreigner (5-8) registration numbers:
// six birth-date digits, an optional hyphen and seven digits with a check digit.
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

namespace pii_registration {
// Digits only, with white space and hyphens taken out; empty unless 13 digits.
QString thirteenDigits(const QString& candidate);
// Month, day and birth year (not after the local clock's year) of 13 digits;
// the century turns to 2000 when the seventh digit is above `lastOf1900s`.
bool plausibleDate(const QString& digits, int lastOf1900s);
bool checkDigitHolds(const QString& digits);
int currentLocalYear();
}  // namespace pii_registration

class PiiRrnProcessor : public PiiSubProcessor {
public:
    PiiRrnProcessor();
    QString category() const override { return QStringLiteral("RRN"); }
    int priority() const override { return 100; }
    bool supportsUnformatted() const override { return true; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override;
    bool validateShape(const QString& candidate) const;
    bool validate(const QString& candidate) const;

private:
    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
    pii_regex::Pattern _rrnKw;
    pii_regex::Pattern _splitBack;
};

class PiiForeignRegProcessor : public PiiSubProcessor {
public:
    PiiForeignRegProcessor();
    QString category() const override { return QStringLiteral("FOREIGN_REG_NO"); }
    int priority() const override { return 100; }
    bool supportsUnformatted() const override { return true; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override;
    bool validate(const QString& candidate) const;

private:
    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
};
