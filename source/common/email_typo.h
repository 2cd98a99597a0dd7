#pragma once
// Suspected misspellings of common mail domains, offered as a corrected
// address before a verification mail is sent.
#include <QString>
#include <QStringList>

struct EmailTypoResult {
    bool hasTypo = false;
    QString suggestion;  // the whole corrected address; "" without a typo
    bool operator==(const EmailTypoResult&) const = default;
};

EmailTypoResult checkEmailDomainTypo(const QString& email);

// The known mail domains in the order corrections prefer them.
QStringList knownEmailDomains();

namespace detail {
// True exactly when the texts are one insertion, deletion or substitution apart.
bool _levenshtein1(const QString& a, const QString& b);
}  // namespace detail
