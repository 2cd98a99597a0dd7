#pragma once
// The immutable record one chat bubble is drawn from, and the interface a
// bubble asks its screen to act through. Built once per build pass of a
// message list; never changed afterwards (views work on copies).
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QPoint>
#include <QString>

#include "common/korv_clock.h"
#include "services/chat_message/content_compatibility.h"

class QWidget;

// Declaration order is part of the contract (stored and compared as ints).
enum class MessageType { text, image, video, document, audio, link, schedule, boxMessage, system, deleted, ai, call, mixed };
enum class MessageStatus { sending, sent, failed, deleted };
enum class BubbleBundlePos { none, first, middle, last, only };

// Progress of an attachment being sent, owned by the upload registry; the
// bubble list listens to `changed` to redraw the optimistic bubble.
class BubbleUploadState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    double progress() const { return _progress; }
    QString statusText() const { return _statusText; }
    void setProgress(double fraction);
    void setStatusText(const QString& text);

signals:
    void changed();

private:
    double _progress = 0;
    QString _statusText;
};

// A view the screen hands in (the translation control of a bundle); the
// bubble list only draws or forwards it.
class BubbleTranslateBadge;
// The shared pending render of an SVG link thumbnail.
class BubbleSvgThumbnail;

struct LinkItem {
    QString url;
    std::optional<QString> title;
    std::optional<QString> description;
    std::optional<QString> thumbImage;  // none when empty
    std::optional<QString> siteName;
    std::optional<QString> homepage;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<quint32> edgeColor;  // a << 24 | r << 16 | g << 8 | b
    std::shared_ptr<BubbleSvgThumbnail> svgThumbnail;
};

struct LinkPreviewData {
    QList<LinkItem> links;  // never empty
};

struct ScheduleData {
    QString scheduleId;  // empty when the schedule has no id
    QString title;
    std::optional<korv::TimePoint> start;
    std::optional<korv::TimePoint> end;
    bool allDay = false;
    std::optional<QString> location;
};

struct ReplyData {
    QString msgcode;
    QString senderName;   // empty in the stub
    QString previewText;  // empty in the stub
    std::optional<QString> thumbUrl;
    std::optional<QString> senderImage;
    bool isProtected = false;
    MessageType kind = MessageType::text;
};

struct BoxMessageData {
    QString boxcode;
    QString text;
};

struct ImageItem {
    QString url;  // the "file" URL, else the 256-pixel thumbnail
    std::optional<QString> thumbW256;
    std::optional<QString> filename;
    std::optional<int> width;
    std::optional<int> height;
    std::optional<QString> nsfwStatus;  // "blocked", "suspect" or another verdict
    bool fromUrl = false;               // given as a URL in the text
    // The picture's file on this device while it is being sent; only ever
    // set for messages made here (a temporary code), never from received data.
    std::optional<QString> localPath;
};

struct ImageAttachmentData {
    QList<ImageItem> images;  // never empty
};

struct VideoAttachmentData {
    QString file;
    std::optional<QString> thumbW256;
    QString displayName;
    QString serverName;
};

struct AudioAttachmentData {
    QString file;
    QString displayName;
    QString serverName;
};

struct FileItem {
    QString file;
    QString filename = QStringLiteral("file");
    std::optional<QString> contentType;
    std::optional<qint64> filesize;
    std::optional<QString> pdfThumbUrl;
    std::optional<QString> serverName;
    bool fromUrl = false;
};

struct FileAttachmentData {
    QList<FileItem> files;  // never empty
};

struct ChatBubbleData {
    QString msgcode;
    QString roomcode;
    QString usercode;
    QString userName;
    std::optional<QString> userImage;
    bool isMine = false;
    QString text;
    MessageType type = MessageType::text;
    qint64 msgVersion = 0;
    bool legacyPreview = false;
    MessageStatus status = MessageStatus::sent;
    korv::TimePoint time;
    std::optional<ImageAttachmentData> images;
    std::optional<VideoAttachmentData> video;
    std::optional<AudioAttachmentData> audio;
    std::optional<FileAttachmentData> files;
    std::optional<LinkPreviewData> linkPreview;
    std::optional<ReplyData> reply;
    std::optional<ScheduleData> schedule;
    std::optional<BoxMessageData> box;
    int unreadCount = 0;
    bool containsPii = false;
    std::optional<int> piiScore;  // none counts as 0
    bool piiSuspected = false;
    std::optional<QString> timeLabel;  // "pass": no time label (same minute as the previous)
    std::optional<korv::TimePoint> previousTime;
    bool isSameUserAsPrevious = false;
    BubbleBundlePos bundlePos = BubbleBundlePos::none;
    std::function<void()> onBundleToggle;
    bool bundleExpanded = false;
    std::shared_ptr<BubbleTranslateBadge> translateBadge;
    bool inTextBundleRun = false;
    bool isLastRead = false;
    bool isHighlighted = false;
    std::optional<QString> searchKeyword;
    bool isEdited = false;
    bool isProtected = false;
    bool isDeleted = false;
    bool isMyReport = false;
    int replyCount = 0;
    std::optional<QString> failureReason;  // present: the failed-send row offers no retry
    std::shared_ptr<BubbleUploadState> upload;  // progress and status text of a send
    std::function<void()> onCancelUpload;

    bool isTextOnly() const;
    // ContentCompatibility::chat of msgVersion.
    ContentCompatibility compatibility() const { return ContentCompatibility::chat(msgVersion); }
    // Compares the fields a rebuild depends on (code, status, version, legacy
    // flag, highlight, last-read, same-sender, bundle position, expansion and
    // toggle presence, text, protected, deleted, edited, reported).
    bool operator==(const ChatBubbleData& other) const;
};

// How a bubble asks its screen to act. Every operation does nothing by
// default; a bubble without a handler calls none.
class BubbleActionHandler {
public:
    virtual ~BubbleActionHandler() = default;
    virtual void onBubbleTap(const ChatBubbleData&) {}
    virtual void onBubbleLongPress(const ChatBubbleData&, QPoint /*globalPos*/, QWidget* /*context*/) {}
    virtual void onImageTap(const ChatBubbleData&, int /*index*/) {}
    virtual void onFileTap(const ChatBubbleData&, const QString& /*url*/, const QString& /*name*/) {}
    virtual void onFileOpen(const QString& /*localPath*/) {}
    virtual void onFileSave(const ChatBubbleData&, const QString& /*url*/, const QString& /*name*/) {}
    virtual void onFileSaveAs(const ChatBubbleData&, const QString& /*url*/, const QString& /*name*/) {}
    virtual void onFileReveal(const QString& /*localPath*/) {}
    virtual void onLinkTap(const QString& /*url*/) {}
    virtual void onScheduleTap(const QString& /*msgcode*/) {}
    virtual void onProfileTap(const QString& /*usercode*/) {}
    virtual void onReplyTap(const QString& /*msgcode*/) {}
    virtual void onReplyCountTap(const ChatBubbleData&) {}
    virtual void onSwipeReply(const ChatBubbleData&) {}
    virtual void onCallEvent(const ChatBubbleData&) {}
    virtual void onShareTap(const ChatBubbleData&) {}
    virtual void onRetry(const ChatBubbleData&) {}
    virtual void onDelete(const ChatBubbleData&) {}
    virtual void onPiiTap(const ChatBubbleData&) {}
    virtual void onProtectedTap(const ChatBubbleData&) {}
};

// Offered only by handlers that implement them (tested with dynamic_cast).
class DateDividerActionHandler {
public:
    virtual ~DateDividerActionHandler() = default;
    virtual void onDateDividerTap(korv::TimePoint localTime) = 0;
};

class ImageContextMenuActionHandler {
public:
    virtual ~ImageContextMenuActionHandler() = default;
    virtual void onImageLongPress(const ChatBubbleData&, int index, QPoint globalPos, QWidget* context) = 0;
};
