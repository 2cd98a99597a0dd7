#pragma once
// What the older chat bubble works out once for its message: its widths,
// the notice request, the first link's SVG thumbnail test, and the local
// copy of its first picture.
//
// Only this device's own records are trusted for local files: the picture
// of a received message is read from the network (through the file cache)
// or from a copy this device recorded, never from a local path or "file://"
// URI that the message itself carries.
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class ChatMessage;
class EmotionGroup;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace korv_chat_bubble {

struct BubbleWidths {
    double widthScale = 1.0;
    double maxBubbleWidth = 268;
    double maxPreviewWidth = 268;
};
// 268 × 0.97, scaled by maxWidth / 420 held between 0.5 and 1.
BubbleWidths bubbleWidthsFor(double maxWidth);

// The notice request of the message ("method" "insert", its room and
// message codes, the signed-in user, "override" "" and "state" "Y").
korv::Json noticeRequestFor(const ChatMessage& message, const QString& userCode);

// The part after the thumbnail's last "." reads "SVG" in capitals.
bool isSvgThumbnail(const QString& thumbnail);

// The picture's network address when it is an http(s) URL; none for a local
// path, a "file://" URI or anything else.
std::optional<QUrl> remotePictureUrl(const QString& imageFile);

// The local copy of the message's first picture: the one recorded under
// "chat_ImageCache" when it still exists (a record whose file is gone is
// removed), else the file cache's copy of a remote picture (then recorded).
// Writes the message's cachedFilePath; none when there is no copy.
QCoro::Task<std::optional<QString>> initializeCachedImageFile(ChatMessagePtr message, QString imageFile);

// ---- call entry

// A call text: "소리콘 통화" / "화면콘 통화" with an optional duration, a
// duration alone, or a declined or cancelled call.
bool isCallText(const QString& text);
struct CallEntry {
    bool video = false;
    bool declined = false;
    bool cancelled = false;
    bool durationOnly = false;
    QString title;                   // the text itself, or the voice / video label
    std::optional<QString> subtitle;  // the duration of a call that took place
};
CallEntry callEntryFor(const QString& text);

// ---- date divider

// The divider's text above a message of that time, or none when the
// previous message is of the same local day.
std::optional<QString> dateDividerText(const QDateTime& messageTime, const std::optional<QDateTime>& previous);

// ---- reactions and replies

// The reaction picker's set, in button order.
const QStringList& reactionSet();
// The reactions the signed-in user has not given yet, in the set's order.
QStringList offeredReactions(const QList<EmotionGroup>& summary, const QString& myCode);
// The stored form of a reaction: a JSON list holding {"expression": text}.
QString reactionJson(const QString& expression);
// The reply count shown under the bubble; none in the assistant's filtered
// results or without replies.
std::optional<qint64> replyChipCount(const ChatMessage& message, bool aiFilteredMode);

// ---- link card

// The home page without "http(s)://" and a leading "www.".
QString linkHostText(const QString& homepage);
// The image area's height for the card width: the preview's aspect (16:9
// without a size), held between 27/64 and 81/128 of the width.
double linkImageHeight(double width, const korv::Json& image);
// An absolute http(s) address with a host, or none.
std::optional<QUrl> webLink(const QString& text);

// ---- text bubble

// containsPii, or a score of 50 or more (absent counts as 0).
bool isPiiScored(const ChatMessage& message);
// The narrowest the text bubble is, leaving room for its badge row.
int textBubbleMinimumWidth(bool showEdited, bool piiScored);
// More than 25 lines at that width in the bubble's text font.
bool exceedsMaxLines(const QString& text, double width);
// Where the text is cut to show its first 25 lines at that width; none when it has no more.
std::optional<qsizetype> cutAfterMaxLines(const QString& text, double width);

}  // namespace korv_chat_bubble
