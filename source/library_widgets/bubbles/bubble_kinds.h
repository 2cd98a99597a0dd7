#pragma once
// The boxed bubble kinds: text (with its translation control), unsupported
// content, attachments given as addresses in the text, and a text that is
// real content beside uploaded attachments.
#include <QDateTime>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles {

// The message's time as a local date-time.
QDateTime bubbleLocalTime(korv::TimePoint time);

// What the text kind asks about translations. The chat screen installs the
// translation service's answers; without one nothing is ever translated.
class BubbleTranslations {
public:
    virtual ~BubbleTranslations() = default;
    virtual bool hasLocalTranslation(const QString& msgcode) const = 0;
    // The detected language of the text, empty while unknown or pending.
    virtual QString detectedLang(const QString& msgcode, const QString& text) const = 0;
    virtual QString appLang() const = 0;
    // The translated text when the user asked to see it, else empty.
    virtual QString shownTranslation(const QString& msgcode) const = 0;
    // The control of the meta row (the screen's badge for a bundle, or a new label).
    virtual BubbleBlock control(const ChatBubbleData& data, const BubbleContext& ctx) const = 0;
};
void setBubbleTranslations(BubbleTranslations* translations);

class TextBubbleKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
    BubbleBlock metaBadgeExtra(const ChatBubbleData& data, const BubbleContext& ctx) const override;
    bool isExceedMaxLines(const ChatBubbleData& data, const BubbleContext& ctx) const override;
    bool usesMediaLayout(const ChatBubbleData&) const override { return false; }

    // Mine, deleted and protected messages are never translated; others when
    // at most 7 whole days old or already translated locally.
    static bool translationGate(const ChatBubbleData& data, korv::TimePoint now);
    static QString translationSourceLang(const ChatBubbleData& data, korv::TimePoint now);
    static bool isSolo(const ChatBubbleData& data);
    // The text shown: the translation when the body shows one, else the text.
    static QString shownText(const ChatBubbleData& data, korv::TimePoint now);
    // The text block alone (the URL-attachment kind shares it).
    static BubbleBlock textBody(const QString& text, const ChatBubbleData& data, const BubbleContext& ctx,
                                double maxWidth, int maxLines);
};

class UnsupportedContentKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
    bool usesMediaLayout(const ChatBubbleData&) const override { return false; }
};

// One row per source host of the attachments given by address.
QStringList bubbleSourceHosts(const ChatBubbleData& data);
BubbleBlock bubbleSourceHostRows(const ChatBubbleData& data, double maxWidth);

class UrlAttachmentKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
    bool usesMediaLayout(const ChatBubbleData&) const override { return false; }
};

class NativeAttachmentBodyKind : public TextBubbleKind {
public:
    BubbleBlock belowBubble(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
    bool isExceedMaxLines(const ChatBubbleData& data, const BubbleContext& ctx) const override;
};

}  // namespace bubbles
