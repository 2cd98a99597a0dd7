#pragma once
// Business registration numbers (3-2-5 with a check digit), corporate
// registration numbers and health-insurance card numbers (both only right
// after their label).
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

namespace pii_org_numbers {

// The digits of a candidate with white space and hyphens taken out; empty
// unless exactly `count` decimal digits remain or they are all one digit.
inline QString digitsOf(const QString& candidate, qsizetype count) {
    QString d;
    for (QChar c : candidate) {
        if (c == u'-' || c.isSpace() || c == QChar(0xFEFF)) continue;
        if (c < u'0' || c > u'9') return {};
        d += c;
    }
    if (d.size() != count || d.count(d[0]) == d.size()) return {};
    return d;
}

inline int digitAt(const QString& d, qsizetype i) { return d[i].unicode() - u'0'; }

// Group 1 of a label pattern as a finding over the group alone.
inline PiiMatch groupFinding(const QString& category, const QRegularExpressionMatch& m) {
    const QString value = m.captured(1);
    const qsizetype start = m.capturedStart(0) + m.captured(0).lastIndexOf(value);
    return {category, value, start, start + value.size(), 1};
}

}  // namespace pii_org_numbers

class PiiBizRegProcessor : public PiiSubProcessor {
public:
    PiiBizRegProcessor() : _formatted("bizReg.formatted", QStringLiteral("\\d{3}\\s*-\\s*\\d{2}\\s*-\\s*\\d{5}")) {}
    QString category() const override { return QStringLiteral("BIZ_REG_NO"); }
    int priority() const override { return 70; }

    static bool validate(const QString& candidate) {
        const QString d = pii_org_numbers::digitsOf(candidate, 10);
        if (d.isEmpty()) return false;
        if (d.left(3).toInt() <= 100) return false;
        const int middle = d.mid(3, 2).toInt();
        if (middle < 1 || middle > 89) return false;
        static constexpr int kWeights[9] = {1, 3, 7, 1, 3, 7, 1, 3, 5};
        int sum = 0;
        for (int i = 0; i < 9; ++i) sum += pii_org_numbers::digitAt(d, i) * kWeights[i];
        sum += pii_org_numbers::digitAt(d, 8) * 5 / 10;
        return (10 - sum % 10) % 10 == pii_org_numbers::digitAt(d, 9);
    }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (validate(m.captured(0))) out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        });
        return out;
    }

private:
    pii_regex::Pattern _formatted;
};

class PiiCorpRegProcessor : public PiiSubProcessor {
public:
    PiiCorpRegProcessor()
        : _ctxFmt("corpReg.labelled",
                  QStringLiteral("(?:법인등록번호|법인번호|법인\\s*번호|CRN|corp[_\\s]*reg(?:\\s*no)?)[\\s:=\"']+(\\d{6}\\s*-\\s*"
                                 "\\d{7})(?![0-9])"),
                  pii_regex::Flags{true, false}) {}
    QString category() const override { return QStringLiteral("CORP_REG_NO"); }
    int priority() const override { return 105; }

    static bool validate(const QString& candidate) {
        const QString d = pii_org_numbers::digitsOf(candidate, 13);
        if (d.isEmpty()) return false;
        static constexpr int kWeights[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 1, 2, 3};
        int sum = 0;
        for (int i = 0; i < 12; ++i) sum += pii_org_numbers::digitAt(d, i) * kWeights[i];
        return (10 - sum % 10) % 10 == pii_org_numbers::digitAt(d, 12);
    }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _ctxFmt.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (validate(m.captured(1))) out.append(pii_org_numbers::groupFinding(category(), m));
        });
        return out;
    }

private:
    pii_regex::Pattern _ctxFmt;
};

class PiiHealthInsProcessor : public PiiSubProcessor {
public:
    PiiHealthInsProcessor()
        : _ctxFmt("healthIns.labelled",
                  QStringLiteral("(?:건강보험증번호|건강보험증\\s*번호|건강보험\\s*증\\s*번호|보험증\\s*번호|건강보험증|HIC(?:\\s*"
                                 "number)?|HI\\s*card\\s*(?:no|number)?)[\\s:=\"']+(\\d{11})(?![0-9])"),
                  pii_regex::Flags{true, false}) {}
    QString category() const override { return QStringLiteral("HEALTH_INS_NO"); }
    int priority() const override { return 75; }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _ctxFmt.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (pii_org_numbers::digitsOf(m.captured(1), 11).isEmpty()) return;
            out.append(pii_org_numbers::groupFinding(category(), m));
        });
        return out;
    }

private:
    pii_regex::Pattern _ctxFmt;
};
