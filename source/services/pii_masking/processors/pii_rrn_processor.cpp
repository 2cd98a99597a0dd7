#include "services/pii_masking/processors/pii_rrn_processor.h"

#include <QDateTime>

#include "common/korv_clock.h"

namespace pii_registration {

namespace {
constexpr int kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
int digitAt(const QString& d, qsizetype i) { return d[i].unicode() - u'0'; }
}  // namespace

int currentLocalYear() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(korv::nowMicros().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().date().year();
}

QString thirteenDigits(const QString& candidate) {
    QString d;
    for (QChar c : candidate) {
        if (c == u'-' || c.isSpace() || c == QChar(0xFEFF)) continue;
        d += c;
    }
    if (d.size() != 13) return {};
    for (QChar c : d) {
        if (c < u'0' || c > u'9') return {};
    }
    return d;
}

bool plausibleDate(const QString& d, int lastOf1900s) {
    const int yy = digitAt(d, 0) * 10 + digitAt(d, 1);
    const int mm = digitAt(d, 2) * 10 + digitAt(d, 3);
    const int dd = digitAt(d, 4) * 10 + digitAt(d, 5);
    if (mm < 1 || mm > 12 || dd < 1 || dd > kMonthDays[mm - 1]) return false;
    const int year = (digitAt(d, 6) > lastOf1900s ? 2000 : 1900) + yy;
    return year <= currentLocalYear();
}

bool checkDigitHolds(const QString& d) {
    static constexpr int kWeights[12] = {2, 3, 4, 5, 6, 7, 8, 9, 2, 3, 4, 5};
    int sum = 0;
    for (int i = 0; i < 12; ++i) sum += digitAt(d, i) * kWeights[i];
    return (11 - sum % 11) % 10 == digitAt(d, 12);
}

}  // namespace pii_registration


PiiRrnProcessor::PiiRrnProcessor()
    : _formatted("rrn.formatted", QStringLiteral("\\d{6}\\s*-\\s*[1-4]\\d{6}")),
      _unformattedCandidate("rrn.unformatted", QStringLiteral("\\d{13}")),
      _rrnKw("rrn.keyword", QStringLiteral("(?:주민|RRN|rrn)")),
      _splitBack("rrn.splitBack",
                 QStringLiteral("(?:뒷\\s*자리|뒷\\s*번호|뒤\\s*자리|뒷\\s*부분|뒤\\s*7\\s*자리|뒷\\s*7\\s*자리)(?:\\s*(?:는|은|가|"
                                "이|:|=))?\\s*([1-8]\\d{6})(?!\\d)")) {}

bool PiiRrnProcessor::validateShape(const QString& candidate) const {
    const QString d = pii_registration::thirteenDigits(candidate);
    if (d.isEmpty()) return false;
    if (d[6] < u'1' || d[6] > u'4') return false;
    return pii_registration::plausibleDate(d, 2);
}

bool PiiRrnProcessor::validate(const QString& candidate) const {
    return validateShape(candidate) && pii_registration::checkDigitHolds(pii_registration::thirteenDigits(candidate));
}

QList<PiiMatch> PiiRrnProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (validateShape(m.captured(0))) out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
    });
    if (!text.contains(QStringLiteral("주민")) && !text.toLower().contains(QLatin1String("rrn"))) return out;
    _splitBack.forEach(text, [&](const QRegularExpressionMatch& m) {
        const QString back = m.captured(1);
        const qsizetype start = m.capturedStart(0) + m.captured(0).lastIndexOf(back);
        const qsizetype end = start + 7;
        if (piiOverlapsAny(start, end, out)) return;
        const qsizetype from = std::max<qsizetype>(0, m.capturedStart(0) - 40);
        if (!_rrnKw.found(text.mid(from, m.capturedStart(0) - from))) return;
        out.append({category(), text.mid(start, 7), start, end, 1});
    });
    return out;
}

QList<PiiMatch> PiiRrnProcessor::detectUnformatted(const QString& text, const QList<PiiMatch>& found) const {
    QList<PiiMatch> out;
    _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
        const qsizetype start = m.capturedStart(0);
        const qsizetype end = m.capturedEnd(0);
        if (piiOverlapsAny(start, end, found)) return;
        const QString d = m.captured(0);
        bool accept = validate(d);
        if (!accept) {
            if (!validateShape(d)) return;
            const int yy = d.mid(0, 2).toInt();
            const int mm = d.mid(2, 2).toInt();
            const bool lateCentury = d[6] == u'3' || d[6] == u'4';
            // Numbers issued from October 2020 on no longer carry a check digit.
            if (lateCentury && (yy >= 21 || (yy == 20 && mm >= 10))) {
                accept = true;
            } else {
                const qsizetype from = std::max<qsizetype>(0, start - 15);
                accept = _rrnKw.found(text.mid(from, start - from));
            }
        }
        if (accept) out.append({category(), d, start, end, 2});
    });
    return out;
}

PiiForeignRegProcessor::PiiForeignRegProcessor()
    : _formatted("foreignReg.formatted", QStringLiteral("\\d{6}\\s*-\\s*[5-8]\\d{6}")),
      _unformattedCandidate("foreignReg.unformatted", QStringLiteral("\\d{13}")) {}

bool PiiForeignRegProcessor::validate(const QString& candidate) const {
    const QString d = pii_registration::thirteenDigits(candidate);
    if (d.isEmpty() || d[6] < u'5' || d[6] > u'8') return false;
    return pii_registration::plausibleDate(d, 6) && pii_registration::checkDigitHolds(d);
}

QList<PiiMatch> PiiForeignRegProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (validate(m.captured(0))) out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
    });
    return out;
}

QList<PiiMatch> PiiForeignRegProcessor::detectUnformatted(const QString& text, const QList<PiiMatch>& found) const {
    QList<PiiMatch> out;
    _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), found)) return;
        if (validate(m.captured(0))) out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 2});
    });
    return out;
}
