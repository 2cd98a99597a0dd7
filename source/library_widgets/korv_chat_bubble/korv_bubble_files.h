#pragma once
// The file cards of the older chat bubble: what a card shows of an
// attachment record, where its saved copy is, and its open and save acts.
//
// A saved copy is recorded per attachment (message code and the file's
// URL), so saving one card never marks another card of the message as
// saved, and only paths this device recorded are read: a path carried by a
// received message never is. A download goes into the downloads folder under
// the sanitised name made unique (nothing is overwritten) or where the user
// picks, and is never opened by itself; opening is the user's act, and
// programs, scripts and desktop entries are only shown in their folder.
#include <memory>
#include <optional>

#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class ChatMessage;
class QWidget;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace korv_chat_bubble {

struct AttachmentCard {
    QString kind;         // "content_type": "SOUND", "VIDEO", "DOCUMENT", ...
    QString url;          // "file"
    QString serverCode;   // "filename"
    QString fileName;     // "infomation"."filename", as the sender named it
    QString displayName;  // the file name without its extension
    QString extension;    // upper case
    QString sizeText;     // "2.0Kb", "1.0Mb", "500b"
};

// The card of a record; none when the record has no kind. A record without
// "infomation" gives empty names and the size of 0 bytes.
std::optional<AttachmentCard> attachmentCardOf(const korv::Json& record);
// Megabytes with one decimal, else kilobytes, else bytes ("0.0Kb" for 0).
QString attachmentSizeText(const korv::Json& filesize);
// The preview picture of a video, or of a PDF (its first page); none for
// other kinds.
std::optional<QString> attachmentPreviewUrl(const AttachmentCard& card, const QString& serverHost);

// The saved copy of the card when this device recorded one and it still
// exists (a record whose file is gone is dropped).
std::optional<QString> savedCopyOf(const ChatMessage& message, const AttachmentCard& card);
// Records path as the card's saved copy when the file exists.
bool recordSavedCopy(const ChatMessage& message, const AttachmentCard& card, const QString& path);
// folder/<sanitised name, made unique>, checked to stay inside the folder;
// none without a folder.
std::optional<QString> downloadTargetFor(const std::optional<QString>& folder, const QString& fileName);

// The acts of one bubble's cards. busy() is the bubble's own: while a save
// runs no second save starts; the message's isBusy keeps two opens of one
// file apart across bubbles.
class AttachmentCardActions : public QObject {
    Q_OBJECT
public:
    explicit AttachmentCardActions(QWidget* context, QObject* parent = nullptr);

    bool busy() const { return _busy; }
    // The downloads folder; tests give their own.
    void setDownloadsFolder(std::optional<QString> folder) { _downloads = std::move(folder); }

    // "save_file" (saveAs false: into the downloads folder when known) and
    // "save_as" (the user picks the place). The saved path, or none.
    QCoro::Task<std::optional<QString>> save(ChatMessagePtr message, AttachmentCard card, bool saveAs);
    // "open_2" on a saved card: opens the file with its application, or
    // shows it in its folder when it would run a program. False when the
    // desktop refused (the caller shows "failed").
    QCoro::Task<bool> open(ChatMessagePtr message, QString path);
    // "view_file": shows the file in the file manager.
    QCoro::Task<bool> reveal(QString path);

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> _context;
    std::optional<QString> _downloads;
    bool _busy = false;
};

}  // namespace korv_chat_bubble
