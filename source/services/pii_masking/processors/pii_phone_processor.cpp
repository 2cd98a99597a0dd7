#include "services/pii_masking/processors/pii_phone_processor.h"

#include <QSet>

namespace pii_phone_processor {

const QSet<QString>& validPrefixes() {
    static const QSet<QString> prefixes{
        QStringLiteral("010"),  QStringLiteral("011"),  QStringLiteral("016"),  QStringLiteral("017"),
        QStringLiteral("018"),  QStringLiteral("019"),  QStringLiteral("02"),   QStringLiteral("031"),
        QStringLiteral("032"),  QStringLiteral("033"),  QStringLiteral("041"),  QStringLiteral("042"),
        QStringLiteral("043"),  QStringLiteral("044"),  QStringLiteral("051"),  QStringLiteral("052"),
        QStringLiteral("053"),  QStringLiteral("054"),  QStringLiteral("055"),  QStringLiteral("061"),
        QStringLiteral("062"),  QStringLiteral("063"),  QStringLiteral("064"),  QStringLiteral("070"),
        QStringLiteral("080"),  QStringLiteral("1588"), QStringLiteral("1577"), QStringLiteral("1544"),
        QStringLiteral("1566"), QStringLiteral("1600"), QStringLiteral("1644"), QStringLiteral("1661")};
    return prefixes;
}

}  // namespace pii_phone_processor

PiiPhoneProcessor::PiiPhoneProcessor()
    : _formatted("phone.formatted",
                 QStringLiteral("(?<!\\d)(?:\\+82[-.\\s]?\\d{1,2}[-.\\s]?\\d{3,4}[-.\\s]?\\d{4}|01[016789](?:\\)\\s?|[-."
                                "\\s])?\\d{3,4}[-.\\s]?\\d{4}|02(?:\\)\\s?|[-.\\s])?\\d{3,4}[-.\\s]?\\d{4}|0[3-6]\\d(?:\\)"
                                "\\s?|[-.\\s])?\\d{3,4}[-.\\s]?\\d{4}|070(?:\\)\\s?|[-.\\s])?\\d{3,4}[-.\\s]?\\d{4}|080[-."
                                "\\s]?\\d{3,4}[-.\\s]?\\d{4}|15\\d{2}[-.\\s]?\\d{4})(?!\\d)")),
      _unformattedCandidate("phone.unformatted", QStringLiteral("(?<!\\d)\\d{10,11}(?!\\d)")),
      _separators("phone.separators", QStringLiteral("[+\\-.\\s)]")) {}

bool PiiPhoneProcessor::validate(const QString& candidate) const {
    QString digits = candidate;
    digits.remove(_separators.regex());
    if (digits.startsWith(QLatin1String("82")) && digits.size() >= 11) digits = QLatin1Char('0') + digits.mid(2);
    if (digits.size() < 9 || digits.size() > 12) return false;
    if (digits.startsWith(QLatin1String("02"))) return true;
    const auto& prefixes = pii_phone_processor::validPrefixes();
    return prefixes.contains(digits.left(3)) || prefixes.contains(digits.left(4));
}

QList<PiiMatch> PiiPhoneProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
        QString bare = m.captured(0);
        bare.remove(_separators.regex());
        if (validate(bare)) out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
    });
    return out;
}

QStringList PiiPhoneProcessor::generateSimulations(const QString& d) {
    const auto split = [&d](int a, int b) {
        return d.left(a) + QLatin1Char('-') + d.mid(a, b) + QLatin1Char('-') + d.mid(a + b);
    };
    if (d.size() == 11) return {split(3, 4), split(3, 3)};
    if (d.size() == 10) return {split(2, 4), split(2, 3), split(3, 3)};
    return {};
}

QList<PiiMatch> PiiPhoneProcessor::detectUnformatted(const QString& text, const QList<PiiMatch>& found) const {
    QList<PiiMatch> out;
    _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
        const PiiMatch candidate{category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 2};
        for (const PiiMatch& f : found) {
            if (candidate.overlaps(f)) return;
        }
        bool shaped = false;
        for (const QString& layout : generateSimulations(candidate.value)) {
            if (_formatted.found(layout)) {
                shaped = true;
                break;
            }
        }
        if (shaped && validate(candidate.value)) out.append(candidate);
    });
    return out;
}
