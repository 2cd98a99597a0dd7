#include "services/pii_masking/processors/pii_network_processors.h"

#include <optional>

#include <QSet>

namespace pii_network_processors {

PiiMatch matchOf(const QString& category, const QRegularExpressionMatch& m, int stage = 1) {
    return {category, m.captured(0), m.capturedStart(0), m.capturedEnd(0), stage};
}

// An ECMAScript decimal number text of the coordinate patterns.
std::optional<double> decimal(const QString& s) {
    bool ok = false;
    const double v = s.toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
}

bool fourDecimals(const QString& s) {
    const qsizetype dot = s.indexOf(QLatin1Char('.'));
    return dot >= 0 && s.size() - dot - 1 >= 4;
}

}  // namespace pii_network_processors


PiiIpProcessor::PiiIpProcessor()
    : _reV4("ip.v4", QStringLiteral("(?<![A-Za-z0-9.])\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}(?!\\d)(?!\\.\\d)")),
      _reV6("ip.v6", QStringLiteral("(?<![A-Za-z0-9:])(?:[A-Fa-f0-9]{0,4}:){2,7}[A-Fa-f0-9]{0,4}(?![A-Za-z0-9:])")) {}

bool PiiIpProcessor::validV4(const QString& address) {
    const QStringList parts = address.split(QLatin1Char('.'));
    if (parts.size() != 4) return false;
    QList<int> octets;
    for (const QString& p : parts) {
        if (p.size() > 1 && p.startsWith(QLatin1Char('0'))) return false;
        bool ok = false;
        const int v = p.toInt(&ok);
        if (!ok || v < 0 || v > 255) return false;
        octets << v;
    }
    return octets[0] != 0 && octets[0] != 127 && octets[0] < 224;
}

bool PiiIpProcessor::validV6(const QString& address) {
    const qsizetype compressions = address.count(QStringLiteral("::"));
    if (compressions > 1) return false;
    qsizetype groups = 0;
    for (const QString& g : address.split(QLatin1Char(':'))) groups += g.isEmpty() ? 0 : 1;
    if (compressions == 0 ? groups != 8 : groups >= 8) return false;
    for (QChar c : address) {
        if (c != u':' && c != u'0') return true;
    }
    return false;
}

QList<PiiMatch> PiiIpProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _reV4.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (validV4(m.captured(0))) out.append(pii_network_processors::matchOf(category(), m));
    });
    _reV6.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out)) return;
        if (m.captured(0).count(QLatin1Char(':')) < 2) return;
        if (validV6(m.captured(0))) out.append(pii_network_processors::matchOf(category(), m));
    });
    return out;
}

PiiMacProcessor::PiiMacProcessor()
    : _eui64("mac.eui64", QStringLiteral("(?<![A-Za-z0-9])([0-9A-Fa-f]{2}[:\\-]){7}[0-9A-Fa-f]{2}(?![A-Za-z0-9])")),
      _eui48("mac.eui48", QStringLiteral("(?<![A-Za-z0-9])([0-9A-Fa-f]{2}[:\\-]){5}[0-9A-Fa-f]{2}(?![A-Za-z0-9])")),
      _cisco("mac.cisco", QStringLiteral("(?<![A-Za-z0-9])([0-9A-Fa-f]{4}\\.){2}[0-9A-Fa-f]{4}(?![A-Za-z0-9])")) {}

bool PiiMacProcessor::validate(const QString& address) {
    QString hex = address.toLower();
    hex.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    if (hex.size() != 12 && hex.size() != 16) return false;
    QSet<QChar> distinct;
    for (QChar c : hex) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'))) return false;
        distinct.insert(c);
    }
    return distinct.size() >= 2;
}

QList<PiiMatch> PiiMacProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    for (const pii_regex::Pattern* p : {&_eui64, &_eui48, &_cisco}) {
        p->forEach(text, [&](const QRegularExpressionMatch& m) {
            if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out)) return;
            if (validate(m.captured(0))) out.append(pii_network_processors::matchOf(category(), m));
        });
    }
    return out;
}

PiiImeiProcessor::PiiImeiProcessor()
    : _formatted("imei.formatted", QStringLiteral("(?<![0-9])\\d{2}[-\\s]?\\d{6}[-\\s]?\\d{6}[-\\s]?\\d{1}(?![0-9])")),
      _unformatted("imei.unformatted", QStringLiteral("(?<![0-9])\\d{15}(?![0-9])")) {}

bool PiiImeiProcessor::validate(const QString& candidate) {
    QString d;
    for (QChar c : candidate) {
        if (c == u'-' || c.isSpace() || c == QChar(0xFEFF)) continue;
        if (c < u'0' || c > u'9') return false;
        d += c;
    }
    if (d.size() != 15 || d.count(d[0]) == d.size()) return false;
    int sum = 0;
    for (qsizetype i = 0; i < d.size(); ++i) {
        int v = d[i].unicode() - u'0';
        if (i % 2 == 1) {
            v *= 2;
            if (v > 9) v -= 9;
        }
        sum += v;
    }
    return sum % 10 == 0;
}

QList<PiiMatch> PiiImeiProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (validate(m.captured(0))) out.append(pii_network_processors::matchOf(category(), m));
    });
    return out;
}

QList<PiiMatch> PiiImeiProcessor::detectUnformatted(const QString& text, const QList<PiiMatch>& found) const {
    QList<PiiMatch> out;
    _unformatted.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), found)) return;
        if (validate(m.captured(0))) out.append(pii_network_processors::matchOf(category(), m, 2));
    });
    return out;
}

PiiGpsProcessor::PiiGpsProcessor()
    : _ctxFmt("gps.keywordPair",
              QStringLiteral("(?:GPS|위치|좌표)[\\s:=\"']+(-?\\d{1,3}\\.\\d{4,}\\s*[,/]\\s*-?\\d{1,3}\\.\\d{4,})"), {true, false}),
      _ctxPair("gps.latLon",
               QStringLiteral("(?:lat(?:itude)?|위도)[\\s:=\"']+(-?\\d{1,3}\\.\\d{4,})\\s*[,/&]?\\s*(?:lon(?:gitude)?|경도)[\\s:="
                              "\"']+(-?\\d{1,3}\\.\\d{4,})"),
               {true, false}),
      _coord("gps.coord", QStringLiteral("(-?\\d{1,3}\\.\\d+)\\s*[,/]\\s*(-?\\d{1,3}\\.\\d+)")) {}

bool PiiGpsProcessor::validate(const QString& pair) const {
    const QRegularExpressionMatch m = _coord.first(pair);
    if (!m.hasMatch()) return false;
    const auto lat = pii_network_processors::decimal(m.captured(1));
    const auto lon = pii_network_processors::decimal(m.captured(2));
    if (!lat || !lon) return false;
    if (*lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return false;
    return pii_network_processors::fourDecimals(m.captured(1)) && pii_network_processors::fourDecimals(m.captured(2));
}

QList<PiiMatch> PiiGpsProcessor::detectFormatted(const QString& text) const {
    QList<PiiMatch> out;
    _ctxFmt.forEach(text, [&](const QRegularExpressionMatch& m) {
        const QString pair = m.captured(1);
        if (!validate(pair)) return;
        const qsizetype start = m.capturedStart(0) + m.captured(0).lastIndexOf(pair);
        out.append({category(), pair, start, start + pair.size(), 1});
    });
    _ctxPair.forEach(text, [&](const QRegularExpressionMatch& m) {
        if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), out)) return;
        const auto lat = pii_network_processors::decimal(m.captured(1));
        const auto lon = pii_network_processors::decimal(m.captured(2));
        if (!lat || !lon || *lat < -90 || *lat > 90 || *lon < -180 || *lon > 180) return;
        const QString whole = m.captured(0);
        const qsizetype start = m.capturedStart(0) + whole.indexOf(m.captured(1));
        const qsizetype end = m.capturedStart(0) + whole.lastIndexOf(m.captured(2)) + m.captured(2).size();
        out.append({category(), text.mid(start, end - start), start, end, 1});
    });
    return out;
}
