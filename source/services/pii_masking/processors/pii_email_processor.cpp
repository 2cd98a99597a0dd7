#include "services/pii_masking/processors/pii_email_processor.h"

namespace pii_email_processor {

const QStringList& obfuscationMarkers() {
    static const QStringList markers{QStringLiteral("골뱅이"), QStringLiteral("앳"),  QStringLiteral("(at)"),
                                     QStringLiteral("[at]"),   QStringLiteral("{at}"), QStringLiteral(" @"),
                                     QStringLiteral("@ ")};
    return markers;
}

const QStringList& headerMarkers() {
    static const QStringList markers{
        QStringLiteral("UID:"),     QStringLiteral("uid:"),    QStringLiteral("Message-ID:"),
        QStringLiteral("message-id:"), QStringLiteral("iCal:"), QStringLiteral("ical:"),
        QStringLiteral("RFC5322:"), QStringLiteral("RFC822:"), QStringLiteral("Content-ID:"),
        QStringLiteral("content-id:")};
    return markers;
}

}  // namespace pii_email_processor

PiiEmailProcessor::PiiEmailProcessor()
    : _plain("email.plain", QStringLiteral("[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}")),
      _obfuscated("email.obfuscated",
                  QStringLiteral("(?<![A-Za-z0-9._%+\\-])[a-zA-Z0-9._%+\\-]{2,}(?:\\s*(?:골뱅이|앳|\\(at\\)|\\[at\\]|\\{at\\}|"
                                 "\\(골뱅이\\))\\s*|\\s+@\\s*|\\s*@\\s+)[a-zA-Z0-9\\-]+(?:\\s*(?:\\.|닷|점|\\(dot\\)|\\[dot\\])"
                                 "\\s*[a-zA-Z0-9\\-]+)*\\s*(?:\\.|닷|점|\\(dot\\)|\\[dot\\])\\s*[a-zA-Z]{2,}(?![A-Za-z])")) {}

bool PiiEmailProcessor::validate(const QString& candidate) {
    const QStringList parts = candidate.split(QLatin1Char('@'));
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty()) return false;
    const qsizetype dot = parts[1].lastIndexOf(QLatin1Char('.'));
    return dot >= 0 && parts[1].size() - dot - 1 >= 2;
}

bool PiiEmailProcessor::isInRfcContext(const QString& text, qsizetype matchStart) {
    if (matchStart <= 0) return false;
    const qsizetype lineStart = text.lastIndexOf(QLatin1Char('\n'), matchStart - 1) + 1;
    const QString head = text.mid(lineStart, matchStart - lineStart);
    for (const QString& marker : pii_email_processor::headerMarkers()) {
        if (head.contains(marker)) return true;
    }
    return false;
}

QList<PiiMatch> PiiEmailProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _plain.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (validate(m.captured(0)) && !isInRfcContext(text, m.capturedStart(0))) {
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        }
    });
    const QString lower = text.toLower();
    bool marked = false;
    for (const QString& marker : pii_email_processor::obfuscationMarkers()) {
        if (lower.contains(marker)) {
            marked = true;
            break;
        }
    }
    if (!marked) return out;
    _obfuscated.forEach(text, [&](const QRegularExpressionMatch& m) {
        const PiiMatch f{category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1};
        for (const PiiMatch& kept : out) {
            if (f.overlaps(kept)) return;
        }
        out.append(f);
    });
    return out;
}
