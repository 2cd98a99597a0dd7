#pragma once
// The birth date that starts a found registration number, found again written
// out elsewhere in the same text (Korean, numeric and compact date forms).
#include <QList>
#include <QString>

#include "services/pii_masking/pii_detector.h"

namespace pii_rrn_births {

struct BirthDate {
    int year = 0;
    int month = 0;
    int day = 0;
    QString shortYear;
};

QList<BirthDate> extractBirthFromRrn(const QList<PiiMatch>& matches);
// Pattern sources (ECMAScript), without repeats.
QStringList birthPatternSources(const BirthDate& date);
// New "BIRTH" matches at stage 3 that overlap no input match.
QList<PiiMatch> scanRrnBirths(const QString& text, const QList<PiiMatch>& matches);

}  // namespace pii_rrn_births
