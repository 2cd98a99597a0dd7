#pragma once
// Bank account numbers: 11 to 14 digits that fit a bank's prefix and length,
// or one of two legacy layouts of one bank; identifiers that only look like
// accounts (UUID parts, long hexadecimal runs, web-address digits that fit no
// bank) are left alone.
#include <QHash>
#include <QList>
#include <QSet>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

class PiiAccountProcessor : public PiiSubProcessor {
public:
    PiiAccountProcessor()
        : _formatted("account.formatted",
                     QStringLiteral("(?<!\\d)\\d{2,6}[-]\\d{2,6}[-]\\d{2,7}(?:[-]\\d{1,6})?(?:[-]\\d{1,3})?(?!\\d)")),
          _unformattedCandidate("account.unformatted", QStringLiteral("(?<!\\d)\\d{10,16}(?!\\d)")) {}

    QString category() const override { return QStringLiteral("ACCOUNT"); }
    int priority() const override { return 75; }
    bool supportsUnformatted() const override { return true; }

    static bool fitsBankTable(const QString& digits) {
        const auto& table = bankTable();
        for (qsizetype n = 3; n <= 4 && n <= digits.size(); ++n) {
            const auto it = table.constFind(digits.left(n));
            if (it != table.cend() && it->contains(static_cast<int>(digits.size()))) return true;
        }
        return false;
    }

    static bool matchesNhLegacy(const QString& digits) {
        struct Legacy {
            QList<int> lengths;
            int codeOffset;
            QStringList codes;
        };
        static const QList<Legacy> rows{{{11, 12}, 3, {QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("12")}},
                                        {{14}, 6, {QStringLiteral("51"), QStringLiteral("52"), QStringLiteral("56")}}};
        const int n = static_cast<int>(digits.size());
        for (const Legacy& row : rows) {
            if (row.lengths.contains(n) && n >= row.codeOffset + 2 && row.codes.contains(digits.mid(row.codeOffset, 2))) {
                return true;
            }
        }
        return false;
    }

    static bool validate(const QString& candidate) {
        QString digits = candidate;
        digits.remove(QLatin1Char('-'));
        if (digits.size() < 10 || digits.size() > 16) return false;
        if (matchesNhLegacy(digits)) return true;
        if (digits.startsWith(QLatin1String("000"))) return false;
        return fitsBankTable(digits);
    }

    static bool isAccountNoise(const QString& candidate, const QString& text, qsizetype start, qsizetype end) {
        static const pii_regex::Pattern uuid(
            "account.uuid",
            QStringLiteral("\\b[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}\\b"));
        static const pii_regex::Pattern longHex("account.longHex", QStringLiteral("^[0-9a-fA-F]{16,}$"));
        static const pii_regex::Pattern url("account.url", QStringLiteral("https?://\\S+"));
        bool inUuid = false;
        uuid.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (m.capturedStart(0) <= start && m.capturedEnd(0) >= end) inUuid = true;
        });
        if (inUuid) return true;
        QString stripped;
        for (QChar c : candidate) {
            if (c != u'-' && !c.isSpace()) stripped += c;
        }
        if (longHex.found(stripped)) return true;
        bool inUrl = false;
        url.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (!inUrl && m.capturedStart(0) <= start && m.capturedEnd(0) >= end) inUrl = true;
        });
        return inUrl && !fitsBankTable(stripped);
    }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (!validate(m.captured(0))) return;
            if (isAccountNoise(m.captured(0), text, m.capturedStart(0), m.capturedEnd(0))) return;
            out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
        });
        return out;
    }

    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override {
        QList<PiiMatch> out;
        _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
            const QString digits = m.captured(0);
            if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), found)) return;
            if (isAccountNoise(digits, text, m.capturedStart(0), m.capturedEnd(0))) return;
            if (!matchesNhLegacy(digits) && (digits.startsWith(QLatin1String("000")) || !fitsBankTable(digits))) return;
            out.append({category(), digits, m.capturedStart(0), m.capturedEnd(0), 2});
        });
        return out;
    }

private:
    // Prefix to the digit counts its rows allow.
    static const QHash<QString, QSet<int>>& bankTable() {
        static const QHash<QString, QSet<int>> table = [] {
            QHash<QString, QSet<int>> t;
            auto add = [&t](std::initializer_list<const char*> prefixes, std::initializer_list<int> counts) {
                for (const char* p : prefixes) {
                    for (int c : counts) t[QString::fromLatin1(p)].insert(c);
                }
            };
            auto addRange = [&t](int from, int to, std::initializer_list<int> counts) {
                for (int p = from; p <= to; ++p) {
                    for (int c : counts) t[QString::number(p)].insert(c);
                }
            };
            add({"278", "780"}, {11});
            add({"070", "071", "072", "073"}, {11, 13});
            add({"010", "011", "049", "050", "059", "303"}, {11, 14});
            add({"208", "209", "210", "211", "212", "213"}, {11, 12, 13});
            add({"362", "363", "366", "367"}, {11, 12, 14});
            add({"012", "301", "304"}, {11, 13, 14});
            add({"044"}, {11, 12, 13, 14});
            addRange(108, 130, {12});
            addRange(138, 159, {12});
            add({"180", "268", "269", "298", "800", "801", "802", "803", "900", "901", "1000", "1008", "1060", "1068",
                 "1500", "1508", "3000", "3008", "5113", "5114", "5510", "5511", "7000", "7008"},
                {12});
            add({"101", "102", "103", "104", "105", "106", "107", "410", "411", "412", "413", "414", "503", "504", "505",
                 "506", "507", "508", "509", "542"},
                {12, 13});
            add({"600", "601", "610", "611", "620", "621", "622", "623", "624", "625", "630", "631", "710", "711", "712",
                 "713", "714", "715", "716"},
                {12, 14});
            add({"100", "131", "132", "133", "134", "135", "136"}, {12, 13, 14});
            add({"302", "305", "306", "310", "312", "314", "317", "321", "324", "334", "345", "347", "349", "351", "352",
                 "354", "355", "356", "359", "360", "380", "384", "394", "398", "1002", "1005", "1006", "3310", "3333",
                 "3355", "3388", "7777", "7979", "9002", "9003", "9004", "9005", "9010", "9011", "9072", "9090", "9091",
                 "9092", "9093", "9101", "9200", "9202", "9205", "9207", "9208", "9209", "9210", "9212"},
                {13});
            add({"013", "014", "015", "016", "017", "018", "019"}, {13, 14});
            add({"137", "160", "161", "162", "249", "252", "266", "267", "374", "376", "822"}, {14});
            return t;
        }();
        return table;
    }

    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
};
