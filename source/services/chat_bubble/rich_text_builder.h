#pragma once
// Turns a chat text into the runs a text bubble paints: plain text, links
// (web addresses and the domains of the message's link previews, shown
// shortened) and search-keyword highlights; a short text of only emoji is
// shown large. Also the length test (more than 20 lines in a bubble).
#include <optional>

#include <QList>
#include <QRgb>
#include <QString>
#include <QStringList>

struct BubbleTheme;

struct RichTextSpan {
    enum class Kind { plain, link, highlight };
    Kind kind = Kind::plain;
    QString text;    // as shown; a link's shortened form with zero-width spaces
    QString target;  // links only: the address a tap opens
    QRgb color = 0xFFFFFFFF;
    int weight = 400;
    std::optional<QRgb> background;
};

struct RichText {
    bool emojiOnly = false;
    QString fontFamily;
    double fontSize = 14;
    bool italic = false;
    std::optional<QRgb> color;  // none for emoji-only text (its own colours)
    int maxLines = 20;          // 0: no limit; cut lines end in an ellipsis
    QList<RichTextSpan> spans;

    QString plainText() const;
};

class RichTextBuilder {
public:
    struct Options {
        std::optional<QString> fontFamily;
        bool isMyMessage = true;
        bool italic = false;
        QStringList linkDomains;
        std::optional<double> screenWidth;
        std::optional<QString> searchKeyword;
        std::optional<QRgb> textColor;  // white when none
    };

    static RichText build(const QString& text, const BubbleTheme& theme, const Options& options);
    static RichText build(const QString& text, const BubbleTheme& theme) { return build(text, theme, Options()); }

    // Trimmed, 1 to 12 UTF-16 units, one to three emoji sequences and nothing else.
    static bool isEmojiOnly(const QString& text);
    // An address over 40 characters whose path is long: its first 20
    // characters, "..." and the path from its last "/" on.
    static QString shortenUrlForDisplay(const QString& url);
    // Laid out at size 14 within maxWidth, the text needs more than 20 lines.
    static bool shouldTruncate(const QString& text, double maxWidth = 248,
                               const std::optional<QString>& fontFamily = std::nullopt);

    static constexpr int kMaxLines = 20;
    static constexpr double kFontSize = 14;
    static constexpr double kEmojiFontSize = 60;
    static constexpr QRgb kMyLinkColor = 0xFFFFE082;
    static constexpr QRgb kHighlightBackground = 0xBFFFEB3B;  // #FFFFEB3B at 75 %
    static constexpr QRgb kHighlightColor = 0xFF1E88E5;
    static const QString& defaultFontFamily();
};
