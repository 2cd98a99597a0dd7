#pragma once
// Built-in group and room images, stored in the same field as an image URL:
// "ico:" + Material Icons code point (lower-case hex) + ":" + ARGB colour
// (8 upper-case hex digits), or "tpl:" + emoji text + ":" + the same colour.
// Anything else is a URL (or empty) and is drawn by the caller.
#include <optional>

#include <QList>
#include <QPair>
#include <QRgb>
#include <QString>

// An emoji image.
struct GroupImageTemplate {
    QString emoji;
    QRgb color = 0;
    std::optional<QString> label;

    static bool isTemplateValue(const QString& value);
    static std::optional<GroupImageTemplate> tryParse(const QString& value);
    QString toGroupImageValue() const;
    bool sameChoice(const GroupImageTemplate& other) const { return emoji == other.emoji && color == other.color; }
};

// An icon image: a glyph of the Material Icons font on a colour.
struct GroupImageIconTemplate {
    uint icon = 0;  // code point as stored in values
    QRgb color = 0;
    QString label;
    QString iconName;  // the glyph's name in the icon font

    static bool isIconTemplateValue(const QString& value);
    // Only the 24 glyphs of the catalogue parse.
    static std::optional<GroupImageIconTemplate> tryParse(const QString& value);
    QString toGroupImageValue() const;
    bool sameChoice(const GroupImageIconTemplate& other) const { return icon == other.icon && color == other.color; }
};

template <class T>
using GroupImageCategories = QList<QPair<QString, QList<T>>>;

// Six categories of four entries, the same rows in both catalogues.
struct GroupImageTemplateCatalog {
    static const GroupImageCategories<GroupImageTemplate>& categories();
    static QList<GroupImageTemplate> all();
};

struct GroupImageIconCatalog {
    static const GroupImageCategories<GroupImageIconTemplate>& categories();
    static QList<GroupImageIconTemplate> all();
};

// Sizes of a square catalogue tile of side s.
struct GroupImageTileMetrics {
    double cornerRadius;
    double emojiFontSize;
    double glyphSize;
    static GroupImageTileMetrics forSide(double side);
};

// Sizes of the decorative icon card of height h.
struct GroupImageDecorativeMetrics {
    double titleSize;
    double glyphSize;
    double badgePadding;
    static GroupImageDecorativeMetrics forHeight(double height);
};

// The emoji's code points in lower-case hex joined by "-", without U+FE0F
// (the file name of an emoji image set).
QString groupImageEmojiToCodepoint(const QString& emoji);
