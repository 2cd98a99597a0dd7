#include "models/group_image/group_image_template.h"

#include <algorithm>

#include <QStringList>

namespace {

const QString kIconPrefix = QStringLiteral("ico:");
const QString kEmojiPrefix = QStringLiteral("tpl:");

QString groupImageColorText(QRgb color) {
    return QStringLiteral("%1").arg(quint32(color), 8, 16, QLatin1Char('0')).toUpper();
}

// A hexadecimal number of any length and case; bits above 32 are dropped.
std::optional<QRgb> groupImageParseColor(const QString& text) {
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok, 16);
    if (!ok || text.isEmpty() || text.startsWith(QLatin1Char('+')) || text.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    return QRgb(v & 0xFFFFFFFFull);
}

struct CatalogRow {
    const char* category;
    const char* label;
    QRgb color;
    const char32_t* emoji;  // zero-terminated
    uint glyph;
    const char* iconName;  // the glyph's name in the icon font
};

const QList<CatalogRow>& catalogRows() {
    static const QList<CatalogRow> rows = {
        {"학교 · 학급", "학교", 0xFFA0C8FF, U"\U0001F3EB", 0xe559, "school"},
        {"학교 · 학급", "학습", 0xFFFFE0A0, U"\U0001F4DA", 0xe3dd, "menu_book"},
        {"학교 · 학급", "필기", 0xFFD8B4FE, U"\U0000270F\U0000FE0F", 0xf04f6, "edit_note"},
        {"학교 · 학급", "친구", 0xFFFCA5A5, U"\U0001F46B", 0xe2eb, "group"},
        {"대학 · 탐구", "대학", 0xFFBFDBFE, U"\U0001F3DB\U0000FE0F", 0xe040, "account_balance"},
        {"대학 · 탐구", "독서", 0xFFFECDD3, U"\U0001F4D6", 0xe0bf, "auto_stories"},
        {"대학 · 탐구", "과학", 0xFFA5F3FC, U"\U0001F52C", 0xe55a, "science"},
        {"대학 · 탐구", "창의", 0xFFDDD6FE, U"\U0001F680", 0xf055d, "rocket_launch"},
        {"기업 · 직장", "회사", 0xFFA8A29E, U"\U0001F3E2", 0xe11b, "business"},
        {"기업 · 직장", "업무", 0xFF94A3B8, U"\U0001F4BC", 0xe6f2, "work"},
        {"기업 · 직장", "직장", 0xFF64748B, U"\U0001F454", 0xe19a, "corporate_fare"},
        {"기업 · 직장", "팀", 0xFFA1A1AA, U"\U0001F465", 0xe2ee, "groups"},
        {"사랑 · 봉사", "나눔", 0xFFFDE68A, U"\U0001F91D", 0xf06be, "handshake"},
        {"사랑 · 봉사", "사랑", 0xFFFCA5A5, U"\U00002764\U0000FE0F", 0xe25b, "favorite"},
        {"사랑 · 봉사", "봉사", 0xFFA7F3D0, U"\U0001F54A\U0000FE0F", 0xe6c6, "volunteer_activism"},
        {"사랑 · 봉사", "행복", 0xFFFED7AA, U"\U0001F60A", 0xe22b, "emoji_emotions"},
        {"가족 · 커뮤니티", "가족", 0xFFFBCFE8, U"\U0001F468\U0000200D\U0001F469\U0000200D\U0001F467", 0xe257, "family_restroom"},
        {"가족 · 커뮤니티", "홈", 0xFFFCA5A5, U"\U0001F3E0", 0xe318, "home"},
        {"가족 · 커뮤니티", "생일", 0xFFFDA4AF, U"\U0001F382", 0xe120, "cake"},
        {"가족 · 커뮤니티", "대화", 0xFFC7D2FE, U"\U0001F4AC", 0xe2c3, "forum"},
        {"스포츠 · 취미", "스포츠", 0xFF86EFAC, U"\U000026BD", 0xe5f2, "sports_soccer"},
        {"스포츠 · 취미", "예술", 0xFFFCA5A5, U"\U0001F3A8", 0xe46b, "palette"},
        {"스포츠 · 취미", "음악", 0xFFFCD34D, U"\U0001F3B5", 0xe415, "music_note"},
        {"스포츠 · 취미", "반려", 0xFFFDBA74, U"\U0001F43E", 0xe4a1, "pets"},
    };
    return rows;
}

template <class T, class Make>
GroupImageCategories<T> buildCategories(Make make) {
    GroupImageCategories<T> out;
    for (const CatalogRow& row : catalogRows()) {
        const QString category = QString::fromUtf8(row.category);
        if (out.isEmpty() || out.last().first != category) out.append({category, {}});
        out.last().second.append(make(row));
    }
    return out;
}

template <class T>
QList<T> flatten(const GroupImageCategories<T>& categories) {
    QList<T> out;
    for (const auto& c : categories) out += c.second;
    return out;
}

}  // namespace

bool GroupImageTemplate::isTemplateValue(const QString& value) { return value.startsWith(kEmojiPrefix); }

std::optional<GroupImageTemplate> GroupImageTemplate::tryParse(const QString& value) {
    if (!isTemplateValue(value)) return std::nullopt;
    const qsizetype last = value.lastIndexOf(QLatin1Char(':'));
    if (last <= kEmojiPrefix.size()) return std::nullopt;
    const auto color = groupImageParseColor(value.mid(last + 1));
    if (!color) return std::nullopt;
    return GroupImageTemplate{value.mid(kEmojiPrefix.size(), last - kEmojiPrefix.size()), *color, std::nullopt};
}

QString GroupImageTemplate::toGroupImageValue() const {
    return kEmojiPrefix + emoji + QLatin1Char(':') + groupImageColorText(color);
}

bool GroupImageIconTemplate::isIconTemplateValue(const QString& value) { return value.startsWith(kIconPrefix); }

std::optional<GroupImageIconTemplate> GroupImageIconTemplate::tryParse(const QString& value) {
    if (!isIconTemplateValue(value)) return std::nullopt;
    const QStringList parts = value.split(QLatin1Char(':'));
    if (parts.size() != 3) return std::nullopt;
    const auto code = groupImageParseColor(parts[1]);
    const auto color = groupImageParseColor(parts[2]);
    if (!code || !color) return std::nullopt;
    for (const GroupImageIconTemplate& entry : GroupImageIconCatalog::all()) {
        if (entry.icon == *code) {
            GroupImageIconTemplate parsed = entry;
            parsed.color = *color;
            return parsed;
        }
    }
    return std::nullopt;
}

QString GroupImageIconTemplate::toGroupImageValue() const {
    return kIconPrefix + QString::number(icon, 16) + QLatin1Char(':') + groupImageColorText(color);
}

const GroupImageCategories<GroupImageTemplate>& GroupImageTemplateCatalog::categories() {
    static const auto c = buildCategories<GroupImageTemplate>([](const CatalogRow& row) {
        return GroupImageTemplate{QString::fromUcs4(row.emoji), row.color, QString::fromUtf8(row.label)};
    });
    return c;
}

QList<GroupImageTemplate> GroupImageTemplateCatalog::all() { return flatten(categories()); }

const GroupImageCategories<GroupImageIconTemplate>& GroupImageIconCatalog::categories() {
    static const auto c = buildCategories<GroupImageIconTemplate>([](const CatalogRow& row) {
        return GroupImageIconTemplate{row.glyph, row.color, QString::fromUtf8(row.label), QString::fromLatin1(row.iconName)};
    });
    return c;
}

QList<GroupImageIconTemplate> GroupImageIconCatalog::all() { return flatten(categories()); }

GroupImageTileMetrics GroupImageTileMetrics::forSide(double s) {
    if (s <= 32) return {0.28 * s, 0.58 * s, 0.62 * s};
    if (s <= 48) return {0.24 * s, 0.55 * s, 0.58 * s};
    return {0.20 * s, 0.50 * s, 0.52 * s};
}

GroupImageDecorativeMetrics GroupImageDecorativeMetrics::forHeight(double h) {
    return {std::clamp(0.22 * h, 14.0, 36.0), std::clamp(0.32 * h, 20.0, 56.0), std::clamp(0.10 * h, 8.0, 16.0)};
}

QString groupImageEmojiToCodepoint(const QString& emoji) {
    QStringList parts;
    for (char32_t c : emoji.toUcs4()) {
        if (c == 0xFE0F) continue;
        parts << QString::number(uint(c), 16);
    }
    return parts.join(QLatin1Char('-'));
}
