#include "common/cho_hangul.h"

#include <algorithm>
#include <iterator>
#include <vector>

namespace cho_hangul_detail {
// Initial consonants as compatibility jamo, in syllable composition order.
constexpr char16_t kInitials[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                                    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};

int initialIndex(QChar c) {
    const auto* it = std::find(std::begin(kInitials), std::end(kInitials), c.unicode());
    return it == std::end(kInitials) ? -1 : static_cast<int>(it - std::begin(kInitials));
}
}  // namespace cho_hangul_detail

QString CHO_HANGUL::combine(int i, int j) const {
    return QString(QChar(static_cast<char16_t>(syllableBase + i * initialStride + j)));
}

QRegularExpression CHO_HANGUL::makeRegexByCho(const QString& query) const {
    // Whatever the user typed matches as written: only the initial
    // consonants become syllable ranges.
    QString pattern;
    // By code point: a character outside the basic plane is escaped whole.
    for (const char32_t point : query.toUcs4()) {
        const int k = point > 0xFFFF ? -1 : cho_hangul_detail::initialIndex(QChar(static_cast<char16_t>(point)));
        if (k < 0) {
            pattern += QRegularExpression::escape(QString::fromUcs4(&point, 1));
        } else {
            pattern += QLatin1Char('[') + combine(k, 0) + QLatin1Char('-') + combine(k + 1, -1) + QLatin1Char(']');
        }
    }
    return QRegularExpression(QLatin1Char('(') + pattern + QLatin1Char(')'), QRegularExpression::MultilineOption);
}

QString CHO_HANGUL::events2(const QString& query) const {
    // The pattern is only literal characters and syllable ranges, so it is
    // matched directly: one pass over each text, no expression engine.
    struct Unit {
        char16_t low;
        char16_t high;
    };
    std::vector<Unit> units;
    for (const QChar c : query.trimmed()) {
        const int k = cho_hangul_detail::initialIndex(c);
        if (k < 0) {
            units.push_back({c.unicode(), c.unicode()});
        } else {
            units.push_back({static_cast<char16_t>(syllableBase + k * initialStride),
                             static_cast<char16_t>(syllableBase + (k + 1) * initialStride - 1)});
        }
    }
    const auto matches = [&units](const QString& text) {
        const qsizetype n = text.size();
        const auto m = static_cast<qsizetype>(units.size());
        const QChar* data = text.constData();
        for (qsizetype start = 0; start + m <= n; ++start) {
            qsizetype i = 0;
            while (i < m) {
                const char16_t c = data[start + i].unicode();
                if (c < units[static_cast<size_t>(i)].low || c > units[static_cast<size_t>(i)].high) break;
                ++i;
            }
            if (i == m) return true;
        }
        return false;
    };
    QString result;
    for (const QString& text : texts) {
        if (matches(text)) result += text;
    }
    return result;
}
