#pragma once
// Payment card numbers, and values that only count where a keyword names them:
// card expiry dates, card security codes, vehicle identification numbers and
// postal codes. A keyed value is reported without its keyword.
#include <functional>
#include <memory>
#include <vector>

#include "services/pii_masking/pii_detector.h"
#include "services/pii_masking/pii_regex.h"

namespace pii_card_values {

inline const QString& separatorPart() {
    static const QString s = QStringLiteral("(?:\\s*[:：=])?(?:\\s*\\()?\\s*");
    return s;
}
inline const QString& monthYearValue() {
    static const QString s = QStringLiteral("((?:0[1-9]|1[0-2])\\s*/\\s*(?:20\\d{2}|\\d{2}))(?![\\d/])");
    return s;
}
inline const QString& koreanYearMonthValue() {
    static const QString s = QStringLiteral("((?:20)?\\d{2}\\s*년\\s*(?:0?[1-9]|1[0-2])\\s*월)");
    return s;
}

// A card word in the `window` code units that end at `offset`.
inline bool cardWordWithin(const QString& text, qsizetype offset, qsizetype window) {
    static const pii_regex::Pattern cardKw(
        "card.keyedWord", QStringLiteral("(?:카드|신용|체크|비자|마스터|아멕스|visa|master|amex|jcb|card)"),
        pii_regex::Flags{true, false});
    const qsizetype from = std::max<qsizetype>(0, offset - window);
    return cardKw.found(text.mid(from, offset - from));
}

inline bool luhn16(const QString& candidate) {
    QString d;
    for (QChar c : candidate) {
        if (c == u'-' || c == u'.' || c.isSpace() || c == QChar(0xFEFF)) continue;
        d += c;
    }
    if (d.size() != 16) return false;
    int sum = 0;
    for (qsizetype i = 0; i < d.size(); ++i) {
        if (d[i] < u'0' || d[i] > u'9') return false;
        int v = d[d.size() - 1 - i].unicode() - u'0';
        if (i % 2 == 1) {
            v *= 2;
            if (v > 9) v -= 9;
        }
        sum += v;
    }
    return sum % 10 == 0;
}

}  // namespace pii_card_values

class PiiCardProcessor : public PiiSubProcessor {
public:
    PiiCardProcessor()
        : _formatted("card.formatted",
                     QStringLiteral("(?<!\\d)\\d{4}[-.\\s]+\\d{4}[-.\\s]+\\d{4}[-.\\s]+\\d{4}(?!\\d)")),
          _unformattedCandidate("card.unformatted", QStringLiteral("(?<!\\d)\\d{16}(?!\\d)")),
          _cardKw("card.word",
                  QStringLiteral("(?:카드|신용|체크|비자|마스터|아멕스|visa|master|amex|jcb|\\bbc\\b|card)"),
                  pii_regex::Flags{true, false}) {}
    QString category() const override { return QStringLiteral("CARD"); }
    int priority() const override { return 80; }
    bool supportsUnformatted() const override { return true; }
    static bool validate(const QString& candidate) { return pii_card_values::luhn16(candidate); }

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        _formatted.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (validate(m.captured(0)) || cardWordBefore(text, m.capturedStart(0))) {
                out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 1});
            }
        });
        return out;
    }

    QList<PiiMatch> detectUnformatted(const QString& text, const QList<PiiMatch>& found) const override {
        QList<PiiMatch> out;
        _unformattedCandidate.forEach(text, [&](const QRegularExpressionMatch& m) {
            if (piiOverlapsAny(m.capturedStart(0), m.capturedEnd(0), found)) return;
            if (validate(m.captured(0)) || cardWordBefore(text, m.capturedStart(0))) {
                out.append({category(), m.captured(0), m.capturedStart(0), m.capturedEnd(0), 2});
            }
        });
        return out;
    }

private:
    bool cardWordBefore(const QString& text, qsizetype offset) const {
        const qsizetype from = std::max<qsizetype>(0, offset - 20);
        return _cardKw.found(text.mid(from, offset - from));
    }

    pii_regex::Pattern _formatted;
    pii_regex::Pattern _unformattedCandidate;
    pii_regex::Pattern _cardKw;
};

// A value found by one of a list of keyword patterns; group 1 is the value.
class PiiKeyedValueProcessor : public PiiSubProcessor {
public:
    struct Keyed {
        std::unique_ptr<pii_regex::Pattern> pattern;
        bool valueFirst = false;
        QStringList gateWords;
        // Whether a match counts (text, match start, value); empty: always.
        std::function<bool(const QString&, qsizetype, const QString&)> accept;
    };

    QList<PiiMatch> detectFormatted(const QString& text) const override {
        QList<PiiMatch> out;
        const QString lower = text.toLower();
        for (const Keyed& k : _p) {
            bool gated = false;
            for (const QString& w : k.gateWords) gated = gated || lower.contains(w);
            if (!gated) continue;
            k.pattern->forEach(text, [&](const QRegularExpressionMatch& m) {
                const QString value = m.captured(1);
                if (value.isEmpty()) return;
                if (k.accept && !k.accept(text, m.capturedStart(0), value)) return;
                const qsizetype start = k.valueFirst ? m.capturedStart(0) : m.capturedEnd(0) - value.size();
                out.append({category(), value, start, start + value.size(), 1});
            });
        }
        return out;
    }

protected:
    void add(const char* name, const QString& pattern, bool caseInsensitive, bool valueFirst, QStringList gateWords,
             std::function<bool(const QString&, qsizetype, const QString&)> accept = {}) {
        Keyed k;
        k.pattern = std::make_unique<pii_regex::Pattern>(name, pattern, pii_regex::Flags{caseInsensitive, false});
        k.valueFirst = valueFirst;
        k.gateWords = std::move(gateWords);
        k.accept = std::move(accept);
        _p.push_back(std::move(k));
    }

private:
    std::vector<Keyed> _p;
};

class PiiZipProcessor : public PiiKeyedValueProcessor {
public:
    PiiZipProcessor() {
        using namespace pii_card_values;
        add("zip.keyFirst",
            QStringLiteral("(?:우편\\s*번호|우편|zip\\s*code|zip|postal\\s*code|post\\s*code|\\(\\s*우\\s*\\))") +
                separatorPart() + QStringLiteral("(\\d{5}|\\d{3}-\\d{3})(?![\\d-])"),
            true, false, {QStringLiteral("우편"), QStringLiteral("zip"), QStringLiteral("post"), QStringLiteral("우")});
        add("zip.valueFirst",
            QStringLiteral("(?<![\\d-])(\\d{5}|\\d{3}-\\d{3})(?:\\s*(?:이|가|은|는|이고|으로|로))?\\s*(?:우편\\s*번호|우편)"),
            false, true, {QStringLiteral("우편")});
    }
    QString category() const override { return QStringLiteral("ZIP_CODE"); }
    int priority() const override { return 58; }
};

class PiiCardExpiryProcessor : public PiiKeyedValueProcessor {
public:
    PiiCardExpiryProcessor() {
        using namespace pii_card_values;
        auto within = [](qsizetype window) {
            return [window](const QString& text, qsizetype start, const QString&) {
                return cardWordWithin(text, start, window);
            };
        };
        add("cardExpiry.en",
            QStringLiteral("(?:exp(?:iry|iration)?(?:\\s*date)?|valid\\s*thru|good\\s*thru|mm\\s*/\\s*yy)") +
                separatorPart() + monthYearValue(),
            true, false, {QStringLiteral("exp"), QStringLiteral("thru"), QStringLiteral("mm")});
        add("cardExpiry.ko",
            QStringLiteral("(?:유효\\s*기간|유효\\s*기한|만료(?:\\s*(?:일|월|기간))?)") + separatorPart() + monthYearValue(),
            false, false, {QStringLiteral("유효"), QStringLiteral("만료")}, within(40));
        add("cardExpiry.koWords",
            QStringLiteral("(?:유효\\s*기간|유효\\s*기한|만료(?:\\s*(?:일|월))?)(?:\\s*(?:은|는|이|가))?") + separatorPart() +
                QStringLiteral("(?<!\\d)") + koreanYearMonthValue() + QStringLiteral("(?!\\s*\\d+\\s*일)"),
            false, false, {QStringLiteral("유효"), QStringLiteral("만료")}, within(60));
        add("cardExpiry.words",
            QStringLiteral("(?<!\\d)") + koreanYearMonthValue() +
                QStringLiteral("(?:\\s*말)?(?:\\s*까지)?\\s*(?:유효|사용\\s*가능|만료)"),
            false, true, {QStringLiteral("유효"), QStringLiteral("만료"), QStringLiteral("사용")}, within(60));
    }
    QString category() const override { return QStringLiteral("CARD_EXPIRY"); }
    int priority() const override { return 78; }
};

class PiiCardCvcProcessor : public PiiKeyedValueProcessor {
public:
    PiiCardCvcProcessor() {
        using namespace pii_card_values;
        add("cardCvc.keyFirst",
            QStringLiteral("(?:cvc2?|cvv2?|cid|csc|보안\\s*코드|보안\\s*번호)") + separatorPart() +
                QStringLiteral("(\\d{3,4})(?!\\d)"),
            true, false,
            {QStringLiteral("cvc"), QStringLiteral("cvv"), QStringLiteral("cid"), QStringLiteral("csc"),
             QStringLiteral("보안")});
        add("cardCvc.valueFirst",
            QStringLiteral("(?<!\\d)(\\d{3,4})(?:\\s*(?:이|가|은|는))?\\s*(?:cvc2?|cvv2?|보안\\s*코드)"), true, true,
            {QStringLiteral("cvc"), QStringLiteral("cvv"), QStringLiteral("보안")});
        add("cardCvc.words",
            QStringLiteral("(?:뒷\\s*면|뒤\\s*면|카드\\s*뒤)(?:\\s*의)?(?:\\s*(?:세\\s*자리|3\\s*자리|네\\s*자리|4\\s*자리|번호|숫자|"
                           "코드))?(?:\\s*(?:는|은|가|이|:))?\\s*(\\d{3,4})(?!\\d)"),
            false, false, {QStringLiteral("뒷"), QStringLiteral("뒤")},
            [](const QString& text, qsizetype start, const QString&) { return cardWordWithin(text, start, 60); });
    }
    QString category() const override { return QStringLiteral("CARD_CVC"); }
    int priority() const override { return 78; }
};

class PiiVinProcessor : public PiiKeyedValueProcessor {
public:
    PiiVinProcessor() {
        using namespace pii_card_values;
        auto letterAndDigit = [](const QString&, qsizetype, const QString& value) {
            bool digit = false;
            bool alpha = false;
            for (QChar c : value) {
                digit = digit || (c >= u'0' && c <= u'9');
                alpha = alpha || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
            }
            return digit && alpha;
        };
        add("vin.keyFirst",
            QStringLiteral("(?:차대\\s*번호|차량\\s*식별\\s*번호|vin(?:\\s*(?:no|number))?)") + separatorPart() +
                QStringLiteral("([A-HJ-NPR-Za-hj-npr-z0-9]{17})(?![A-Za-z0-9])"),
            true, false, {QStringLiteral("차대"), QStringLiteral("식별"), QStringLiteral("vin")}, letterAndDigit);
        add("vin.valueFirst",
            QStringLiteral("(?<![A-Za-z0-9])([A-HJ-NPR-Za-hj-npr-z0-9]{17})(?:\\s*(?:이게|이건|이것이|가|이|은|는|:))?\\s*(?:"
                           "차대\\s*번호|차량\\s*식별\\s*번호|VIN)"),
            false, true, {QStringLiteral("차대"), QStringLiteral("식별"), QStringLiteral("vin")}, letterAndDigit);
    }
    QString category() const override { return QStringLiteral("VIN"); }
    int priority() const override { return 65; }
};
