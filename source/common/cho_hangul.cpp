#include "common/cho_hangul.h"

#include <algorithm>
#include <iterator>

namespace cho_hangul_detail {
// Initial consonants as compatibility jamo, in syllable composition order.
constexpr char16_t kInitials[19] = {0x3131, 0x3132, 0x3134, 0x3137, 0x3138, 0x3139, 0x3141, 0x3142, 0x3143, 0x3145,
                                    0x3146, 0x3147, 0x3148, 0x3149, 0x314A, 0x314B, 0x314C, 0x314D, 0x314E};
}  // namespace cho_hangul_detail

QString CHO_HANGUL::combine(int i, int j) const {
    return QString(QChar(static_cast<char16_t>(syllableBase + i * initialStride + j)));
}

QRegularExpression CHO_HANGUL::makeRegexByCho(const QString& query) const {
    QString pattern = query;
    for (int k = 0; k < 19; ++k) {
        const QString range = QLatin1Char('[') + combine(k, 0) + QLatin1Char('-') + combine(k + 1, -1) + QLatin1Char(']');
        pattern.replace(QChar(cho_hangul_detail::kInitials[k]), range);
    }
    return QRegularExpression(QLatin1Char('(') + pattern + QLatin1Char(')'), QRegularExpression::MultilineOption);
}

QString CHO_HANGUL::events2(const QString& query) const {
    const QString trimmed = query.trimmed();
    QRegularExpression expression = makeRegexByCho(trimmed);
    if (!expression.isValid()) {
        // Characters with a meaning in expressions that do not form one
        // (an unbalanced bracket): the query's own text is searched for.
        QString literal;
        for (const QChar c : trimmed) {
            const bool initial = std::find(std::begin(cho_hangul_detail::kInitials), std::end(cho_hangul_detail::kInitials),
                                           c.unicode()) != std::end(cho_hangul_detail::kInitials);
            literal += initial ? QString(c) : QRegularExpression::escape(QString(c));
        }
        expression = makeRegexByCho(literal);
    }
    QString result;
    for (const QString& text : texts) {
        if (expression.match(text).hasMatch()) result += text;
    }
    return result;
}
