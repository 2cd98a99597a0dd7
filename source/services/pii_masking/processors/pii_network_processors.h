#pragma once
// Network and device identifiers: IPv4/IPv6 addresses, hardware (MAC)
// addresses, and 15-digit mobile equipment identities (IMEI).
#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiIpProcessor : public PiiSubProcessor {
public:
    PiiIpProcessor();
    QString category() const override { return QStringLiteral("IP"); }
    int priority() const override { return 30; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    static bool validV4(const QString& address);
    static bool validV6(const QString& address);

private:
    pii_regex::Pattern _reV4;
    pii_regex::Pattern _reV6;
};

class PiiMacProcessor : public PiiSubProcessor {
public:
    PiiMacProcessor();
    QString category() const override { return QStringLiteral("MAC_ADDR"); }
    int priority() const override { return 50; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    static bool validate(const QString& address);

private:
    pii_regex::Pattern _eui64;
    pii_regex::Pattern _eui48;
    pii_regex::Pattern _cisco;
};

class PiiImeiProcessor : public PiiSubProcessor {
public:
    PiiImeiProcessor();
    QString category() const override { return QStringLiteral("IMEI"); }
    int priority() const override { return 60; }
    bool supportsUnformatted() const override { return true; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override;
    static bool validate(const QString& candidate);

private:
    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformatted;
};

// Coordinates after a keyword (GPS, 위치, 좌표, or latitude/longitude words).
class PiiGpsProcessor : public PiiSubProcessor {
public:
    PiiGpsProcessor();
    QString category() const override { return QStringLiteral("GPS_COORD"); }
    int priority() const override { return 35; }
    QList<PiiMatch> detectFormatted(const QString& text) const override;
    bool validate(const QString& pair) const;

private:
    pii_regex::Pattern _ctxFmt;
    pii_regex::Pattern _ctxPair;
    pii_regex::Pattern _coord;
};
