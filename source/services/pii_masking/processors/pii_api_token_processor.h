#pragma once
// Access tokens and keys pasted into a message, recognised by the forms their
// issuers publish, plus JSON Web Tokens, PEM private keys and labelled AWS
// secret keys.
#include <vector>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiApiTokenProcessor : public PiiSubProcessor {
public:
    PiiApiTokenProcessor();
    QString category() const override { return QStringLiteral("API_TOKEN"); }
    int priority() const override { return 95; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;

private:
    std::vector<pii_regex::Pattern> _patterns;
};
