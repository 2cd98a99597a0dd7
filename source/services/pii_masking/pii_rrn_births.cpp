#include "services/pii_masking/pii_rrn_births.h"

#include <QSet>

#include "services/pii_masking/pii_regex.h"

namespace pii_rrn_births {

namespace {

int partOf(const QString& s, qsizetype from, qsizetype len) {
    bool ok = false;
    const int v = s.mid(from, len).toInt(&ok);
    return ok ? v : -1;
}

QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

}  // namespace

QList<BirthDate> extractBirthFromRrn(const QList<PiiMatch>& matches) {
    QList<BirthDate> out;
    for (const PiiMatch& m : matches) {
        if (m.category != QLatin1String("RRN")) continue;
        QString v;
        for (QChar c : m.value) {
            if (c != u'-' && !c.isSpace()) v += c;
        }
        if (v.size() != 13) continue;
        const int yy = partOf(v, 0, 2);
        const int month = partOf(v, 2, 2);
        const int day = partOf(v, 4, 2);
        const int seventh = partOf(v, 6, 1);
        if (yy < 0 || month < 0 || day < 0 || seventh < 0) continue;
        if (month < 1 || month > 12 || day < 1 || day > 31) continue;
        out.append(BirthDate{yy + (seventh > 2 ? 2000 : 1900), month, day, v.left(2)});
    }
    return out;
}

QStringList birthPatternSources(const BirthDate& date) {
    const QString y = QString::number(date.year);
    const QString yy = date.shortYear;
    QStringList months{twoDigits(date.month)};
    if (date.month < 10) months << QString::number(date.month);
    QStringList days{twoDigits(date.day)};
    if (date.day < 10) days << QString::number(date.day);
    const QString noDigitBefore = QStringLiteral("(?<!\\d)");
    const QString noDigitAfter = QStringLiteral("(?!\\d)");
    QStringList out;
    for (const QString& m : months) {
        for (const QString& d : days) {
            out << y + QStringLiteral("년\\s*") + m + QStringLiteral("월\\s*") + d + QStringLiteral("일");
            out << noDigitBefore + yy + QStringLiteral("년\\s*") + m + QStringLiteral("월\\s*") + d + QStringLiteral("일");
            out << noDigitBefore + m + QStringLiteral("월\\s*") + d + QStringLiteral("일") + noDigitAfter;
        }
    }
    for (const QString& s : {QStringLiteral("\\-"), QStringLiteral("\\."), QStringLiteral("/"), QStringLiteral("\\s")}) {
        for (const QString& m : months) {
            for (const QString& d : days) {
                out << noDigitBefore + y + s + m + s + d + noDigitAfter;
                out << noDigitBefore + yy + s + m + s + d + noDigitAfter;
                out << noDigitBefore + m + s + d + noDigitAfter;
                out << noDigitBefore + m + s + d + s + y + noDigitAfter;
            }
        }
    }
    out << noDigitBefore + y + twoDigits(date.month) + twoDigits(date.day) + noDigitAfter;
    out << noDigitBefore + yy + twoDigits(date.month) + twoDigits(date.day) + noDigitAfter;
    out.removeDuplicates();
    return out;
}

QList<PiiMatch> scanRrnBirths(const QString& text, const QList<PiiMatch>& matches) {
    QList<PiiMatch> out;
    const QList<BirthDate> dates = extractBirthFromRrn(matches);
    if (dates.isEmpty()) return out;
    QSet<std::pair<qsizetype, qsizetype>> reported;
    for (const BirthDate& date : dates) {
        for (const QString& source : birthPatternSources(date)) {
            // Built per found number: the date decides the pattern.
            const pii_regex::Pattern pattern("rrnBirths.date", source);
            pattern.forEach(text, [&](const QRegularExpressionMatch& m) {
                const qsizetype s = m.capturedStart(0);
                const qsizetype e = m.capturedEnd(0);
                if (reported.contains({s, e})) return;
                if (piiOverlapsAny(s, e, matches)) return;
                reported.insert({s, e});
                out.append(PiiMatch{QStringLiteral("BIRTH"), m.captured(0), s, e, 3});
            });
        }
    }
    return out;
}

}  // namespace pii_rrn_births
