#include "services/pii_masking/processors/pii_birth_processor.h"

#include "services/pii_masking/processors/pii_rrn_processor.h"

PiiBirthProcessor::PiiBirthProcessor()
    : _koSaeng("birth.koSaeng",
               QStringLiteral("(?<!\\d)(?<y>(?:19|20)?\\d{2})\\s*년\\s*(?<m>\\d{1,2})\\s*월\\s*(?<d>\\d{1,2})\\s*일(?=\\s*생(?![산"
                              "활각기명성긴김]))")),
      _contextKeywords("birth.keywords",
                       QStringLiteral("생년월일|생일|출생일|태어난|주민등록|주민번호|birth[\\s-]?date|birthday|date\\s+of\\s+"
                                      "birth|\\bdob\\b|\\bborn\\b"),
                       pii_regex::Flags{true, false}),
      _korean("birth.korean", QStringLiteral("(?<y>(?:19|20)\\d{2})년\\s*(?<m>\\d{1,2})월\\s*(?<d>\\d{1,2})일")),
      _dash("birth.dash", QStringLiteral("(?<!\\d)(?<y>(?:19|20)\\d{2})[-/.](?<m>\\d{1,2})[-/.](?<d>\\d{1,2})(?!\\d)")),
      _raw("birth.raw8", QStringLiteral("(?<!\\d)(19|20)\\d{6}(?!\\d)")),
      _raw6("birth.raw6", QStringLiteral("(?<!\\d)\\d{6}(?!\\d)")) {}

bool PiiBirthProcessor::plausible(int year, int month, int day) {
    return year >= 1920 && year <= pii_registration::currentLocalYear() && month >= 1 && month <= 12 && day >= 1 &&
           day <= 31;
}

bool PiiBirthProcessor::validate(const QString& candidate) {
    QString d;
    for (QChar c : candidate) {
        if (c >= u'0' && c <= u'9') d += c;
    }
    if (d.size() == 8) return plausible(d.mid(0, 4).toInt(), d.mid(4, 2).toInt(), d.mid(6, 2).toInt());
    if (d.size() == 6) {
        const int yy = d.mid(0, 2).toInt();
        return plausible(yy <= 50 ? 2000 + yy : 1900 + yy, d.mid(2, 2).toInt(), d.mid(4, 2).toInt());
    }
    return false;
}

QList<PiiMatch> PiiBirthProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    auto add = [&](const QRegularExpressionMatch& m) {
        out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
    };
    auto ymd = [](const QRegularExpressionMatch& m, int& y, int& mo, int& d) {
        y = m.captured(QStringLiteral("y")).toInt();
        mo = m.captured(QStringLiteral("m")).toInt();
        d = m.captured(QStringLiteral("d")).toInt();
    };
    if (text.contains(QStringLiteral("생")) && text.contains(QStringLiteral("년"))) {
        _koSaeng.forEach(text, [&](const QRegularExpressionMatch& m) {
            int y = 0, mo = 0, d = 0;
            ymd(m, y, mo, d);
            if (y < 100) y = y > pii_registration::currentLocalYear() % 100 ? 1900 + y : 2000 + y;
            if (plausible(y, mo, d)) add(m);
        });
    }
    if (!_contextKeywords.found(text)) return out;
    auto nearKeyword = [&](const QRegularExpressionMatch& m) {
        const qsizetype from = std::max<qsizetype>(0, m.capturedStart(0) - 15);
        const qsizetype to = std::min<qsizetype>(text.size(), m.capturedEnd(0) + 5);
        return _contextKeywords.found(text.mid(from, to - from));
    };
    _korean.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (!nearKeyword(m)) return;
        int y = 0, mo = 0, d = 0;
        ymd(m, y, mo, d);
        if (plausible(y, mo, d)) add(m);
    });
    _dash.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out) || !nearKeyword(m)) return;
        int y = 0, mo = 0, d = 0;
        ymd(m, y, mo, d);
        if (plausible(y, mo, d)) add(m);
    });
    for (const pii_regex::Pattern* p : {&_raw, &_raw6}) {
        p->forEach(text, [&](const QRegularExpressionMatch& m) {
            if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out) || !nearKeyword(m)) return;
            if (validate(m.captured(0))) add(m);
        });
    }
    return out;
}
