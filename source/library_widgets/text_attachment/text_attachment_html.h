#pragma once
// The reader's single self-contained page: toolbar markup, the document as
// source and in rendered form, the theme as CSS custom properties, the icon
// font, style sheet and scripts inline under a nonce-only content-security
// policy. Markdown goes through a whitelist renderer over the parser's tree,
// so nothing from the file can become active content.
#include <QColor>
#include <QMap>
#include <QString>

#include "library_widgets/text_attachment/text_attachment_document.h"

// The theme colours the page uses.
struct TextReaderPagePalette {
    bool dark = false;
    QColor surface;
    QColor onSurface;
    QColor divider;
    QColor wash;  // highest surface container; invalid falls back to surface
    QColor primary;
    QColor pageBackground;
};

struct TextReaderPageInputs {
    bool canClose = false;
    bool showSend = false;
    QString diagramFailure;
    QString filename;
    QString iconFont;  // Base64 of the font file
    QString iconFontMime = QStringLiteral("font/ttf");
    QString iconFontFormat = QStringLiteral("truetype");
    QString diagramScript;
    QString readerScript;
    QString readerStyles;
    TextReaderPagePalette palette;
    QMap<QString, QString> labels;
};

class TextAttachmentHtml {
public:
    static QString build(const TextAttachmentDocument& document, const TextReaderPageInputs& inputs);
    // The rendered form of the document; an image without alternative text
    // shows emptyImageText.
    static QString content(const QString& text, bool markdown, const QString& emptyImageText = {});
    // "#rrggbbaa", lower case.
    static QString cssColor(const QColor& color);
    // & < > " ' and / as character references.
    static QString escape(const QString& text);
    // 18 secure random bytes, URL-safe Base64 (24 characters).
    static QString newNonce();
    // The glyph code points the toolbar uses, from the shipped icon font.
    static uint iconCode(const char* name);
};
