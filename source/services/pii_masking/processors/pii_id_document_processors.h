#pragma once
// Driver licence numbers (2-2-6-2 digits; bare twelve digits only beside a
// licence word) and passport numbers (M, S or R and eight digits).
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiLicenseProcessor : public PiiSubProcessor {
public:
    PiiLicenseProcessor()
        : _formatted("license.formatted", QStringLiteral("(?<!\\d)(\\d{2})([-./ ])(\\d{2})\\2(\\d{6})\\2(\\d{2})(?!\\d)")),
          _unformattedCandidate("license.unformatted",
                                QStringLiteral("(?<![A-Za-z0-9\\-])\\d{12}(?![A-Za-z0-9\\-])")) {}
    QString category() const override { return QStringLiteral("LICENSE"); }
    int priority() const override { return 80; }
    bool supportsUnformatted() const override { return true; }

    static bool hasLicenseContext(const QString& text, qsizetype start, qsizetype end) {
        const qsizetype from = std::max<qsizetype>(0, start - 30);
        const qsizetype to = std::min<qsizetype>(text.size(), end + 30);
        const QString near = text.mid(from, to - from).toLower();
        return near.contains(QStringLiteral("면허")) || near.contains(QLatin1String("license")) ||
               near.contains(QLatin1String("licence"));
    }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        });
        return out;
    }

    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override {
        QList<PiiMatch> out;
        _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), found)) return;
            if (!hasLicenseContext(text, m.capturedStart(0), m.capturedEnd(0))) return;
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 2});
        });
        return out;
    }

private:
    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
};

class PiiPassportProcessor : public PiiSubProcessor {
public:
    PiiPassportProcessor() : _pattern("passport", QStringLiteral("(?<![A-Za-z])[MSR]\\d{8}(?!\\d)")) {}
    QString category() const override { return QStringLiteral("PASSPORT"); }
    int priority() const override { return 55; }
    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _pattern.forEach(text, [&](const QRegularExpressionMatch& m) {
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        });
        return out;
    }

private:
    pii_regex::Pattern _pattern;
};
