#pragma once
// What the live room does when a bubble is tapped, pressed, swiped or asked
// for its file: menus, sheets, viewers, downloads, jumps, calls and shares.
// It owns no message data and reaches the screen only through the callbacks
// it was built with, so it can be built and tested without the screen.
//
// Files: a download goes into the Downloads folder under the sanitised name,
// made unique so that nothing there is overwritten, and is never opened by
// itself; opening is the user's explicit act (onFileOpen), and programs,
// scripts and desktop entries are only shown in their folder.
#include <functional>
#include <memory>
#include <optional>

#include <QDate>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "services/chat_bubble/chat_bubble_data.h"

class ChatMessage;
class KorvChatData;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace transfer_helper {
struct TransferResponse;
}

namespace chat_room_actions {

struct ChatRoomActionCallbacks {
    // The room scaffold's widget once built, else the screen itself.
    std::function<QWidget*()> currentContext;
    // The visible list's message with that code, or null.
    std::function<ChatMessagePtr(const QString&)> findMessage;
    std::function<void()> requestRebuild;
    std::function<void(QWidget*, QPoint, ChatMessagePtr, std::optional<int>)> showBubbleMenu;
    std::function<void(QWidget*, QPoint, ChatMessagePtr, int)> showImageMenu;
    std::function<QCoro::Task<void>(QString)> scrollToMessage;
    std::function<void(ChatMessagePtr)> startReply;
    std::function<void(ChatMessagePtr)> retryMessage;
    std::function<void(ChatMessagePtr)> deleteFailedMessage;
    std::function<void(ChatMessagePtr)> markMentionRead;
    std::function<QCoro::Task<void>(ChatMessagePtr, int)> openMediaViewer;
    std::function<void()> dismissInput;
    std::function<QCoro::Task<void>(QDate)> openDateCalendar;
    // The folder downloads go to; none when the platform has none. Empty
    // function: the user's Downloads folder.
    std::function<std::optional<QString>()> downloadsFolder;
};

// A free path for the name in the folder: the name sanitised (no folder
// parts, nothing outside the folder), with " (1)", " (2)" ... before the
// extension while a file of that name exists.
QString uniqueFileInFolder(const QString& folder, const QString& name);
// Whether a link may be handed to the browser: http or https with a host.
bool isOpenableLink(const QUrl& url);
// The name of a message's first file attachment ("file" when none).
QString filenameFromMessage(const ChatMessage& message);
// The "code" query values of the bubble's blocked images; none when none.
std::optional<QStringList> blockedImageTargets(const ChatBubbleData& bubble);

class ChatRoomActionHandlerV2 : public QObject,
                                public BubbleActionHandler,
                                public DateDividerActionHandler,
                                public ImageContextMenuActionHandler {
    Q_OBJECT
public:
    ChatRoomActionHandlerV2(std::shared_ptr<KorvChatData> chatData, ChatRoomActionCallbacks callbacks,
                            QObject* parent = nullptr);

    void onBubbleTap(const ChatBubbleData& bubble) override;
    void onBubbleLongPress(const ChatBubbleData& bubble, QPoint globalPos, QWidget* context) override;
    void onImageTap(const ChatBubbleData& bubble, int index) override;
    void onImageLongPress(const ChatBubbleData& bubble, int index, QPoint globalPos, QWidget* context) override;
    void onFileTap(const ChatBubbleData& bubble, const QString& url, const QString& name) override;
    void onFileOpen(const QString& localPath) override;
    void onFileSave(const ChatBubbleData& bubble, const QString& url, const QString& name) override;
    void onFileSaveAs(const ChatBubbleData& bubble, const QString& url, const QString& name) override;
    void onFileReveal(const QString& localPath) override;
    void onLinkTap(const QString& url) override;
    void onProfileTap(const QString& usercode) override;
    void onReplyTap(const QString& msgcode) override;
    void onReplyCountTap(const ChatBubbleData& bubble) override;
    void onSwipeReply(const ChatBubbleData& bubble) override;
    void onShareTap(const ChatBubbleData& bubble) override;
    void onScheduleTap(const QString& msgcode) override;
    void onCallEvent(const ChatBubbleData& bubble) override;
    void onProtectedTap(const ChatBubbleData& bubble) override;
    void onPiiTap(const ChatBubbleData& bubble) override;
    void onDelete(const ChatBubbleData& bubble) override;
    void onRetry(const ChatBubbleData& bubble) override;
    void onDateDividerTap(korv::TimePoint localTime) override;

    // The awaitable forms of the file operations (the overrides start them).
    // Each completes when the operation ended, also when it was skipped.
    enum class FileMode { tap, save, saveAs };
    QCoro::Task<void> runFileAction(FileMode mode, ChatBubbleData bubble, QString url, QString name);
    QCoro::Task<void> openFile(QString localPath);
    QCoro::Task<void> revealFile(QString localPath);
    QCoro::Task<void> share(ChatBubbleData bubble);

    bool fileActionBusy() const { return _fileActionBusy; }
    const std::shared_ptr<KorvChatData>& chatData() const { return _chatData; }

Q_SIGNALS:
    // A file operation ended (tests and the screen's progress wait for it).
    void fileActionFinished();

private:
    QWidget* context() const;
    ChatMessagePtr find(const QString& code) const;
    bool isExternalFile(const ChatBubbleData& bubble, const QString& url) const;
    bool externalFileStillAvailable(const ChatBubbleData& bubble, const QString& url) const;
    void showArchivedDialog();
    void recordSavedDownload(const ChatBubbleData& bubble, const std::optional<transfer_helper::TransferResponse>& saved,
                             const QString& url);
    void openReanalyze(const ChatBubbleData& bubble, const ChatMessagePtr& message);

    std::shared_ptr<KorvChatData> _chatData;
    ChatRoomActionCallbacks _cb;
    bool _fileActionBusy = false;
};

}  // namespace chat_room_actions
