#pragma once
// The content of a bubble whose message carries files: one card per
// attachment (video, audio, then each file), with a preview picture when the
// server made one, an icon by kind, name, extension and size, and the links
// "Save" / "Save as" until a copy is saved on this computer, "Open" / "View
// file" after. Saving never opens the file: opening is the user's own act.
#include <optional>

#include <QColor>
#include <QList>
#include <QString>

#include "library_widgets/bubbles/bubble_block.h"
#include "library_widgets/bubbles/media/media_common.h"

namespace bubbles::media {

// One card's input.
struct AttachItem {
    QString file;
    QString filename;
    std::optional<QString> preview;
    std::optional<qint64> filesize;
    std::optional<QString> contentType;
    std::optional<QString> serverName;
    bool fromUrl = false;
};

struct AttachIconInfo {
    QString icon;
    QRgb color = 0xFF000000;
    bool operator==(const AttachIconInfo&) const = default;
};

QList<AttachItem> collectAttachments(const ChatBubbleData& data);
// The text after the last ".", upper-cased; empty without one or when it ends the name.
QString attachmentExtension(const QString& name);
// "0b", "1.5Kb", "1.0Mb": no blank between number and unit.
QString formatAttachmentSize(qint64 bytes);
// The icon table; the content type is compared upper-cased.
AttachIconInfo attachmentIcon(const QString& extension, const std::optional<QString>& contentType);

// The info row and link row, shared by the file and video cards.
struct CardInfoStyle {
    QString icon;
    QRgb iconColor = 0;
    QRgb circleColor = 0;
    QRgb extensionColor = 0;
    QRgb nameColor = 0;
    QRgb subtleColor = 0;
    QRgb hashColor = 0;
    QString extension;
    QString name;                        // as shown
    std::optional<QString> sizeText;     // none: no size line
    std::optional<QString> serverName;   // the hash line for research staff
    bool expired = false;
};
BubbleBlock cardInfoRow(const CardInfoStyle& style, double width);
// "Open" / "View file" with a saved copy, nothing when expired without one,
// else "Save" / "Save as". Links that may not act (an unconfirmed message,
// no attachment) show but do nothing.
BubbleBlock cardLinkRow(const ChatBubbleData& data, const BubbleContext& ctx, const QString& file,
                        const QString& name, const QString& savedKey, bool expired, bool canSave, bool canOpen,
                        double width);

// Closes a card laid out down to `top`: the card-wide tap under everything,
// the link row at `top`, and the rounded background.
void finishFileCard(BubbleBlock& card, BubbleHit tap, const BubbleBlock& links, double top, double width,
                    const Corners& corners, QRgb background);

class AttachmentBubbleKind : public BubbleKind {
public:
    BubbleBlock content(const ChatBubbleData& data, const BubbleContext& ctx, double maxWidth) const override;
};

}  // namespace bubbles::media
