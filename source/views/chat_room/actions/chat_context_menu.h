#pragma once
// The pop-up menu of a bubble in the live room (right click, the Menu key or
// a long press): a row of quick reactions and the actions the message's state
// allows, and the work behind each. It keeps nothing between openings; while
// open it works on the values it was opened with.
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QPoint>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "library_widgets/menus/korv_context_menu.h"

class QWidget;
class ChatMessage;
class KorvChatData;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

namespace chat_room_actions {

struct ChatBubbleMenuInput {
    QPoint position;
    ChatMessagePtr message;
    std::shared_ptr<KorvChatData> chatData;
    std::optional<int> imageIndex;
    std::optional<QString> bundleCopyText;
    std::optional<QList<ChatMessagePtr>> clusterMembers;
    // The reactions the signed-in user already gave to this message (the
    // reaction provider's summary); they are shown faded and cannot be given.
    QSet<QString> givenReactions;
    bool isDark = false;
    std::function<void()> onBubbleMutated;
    std::function<void(ChatMessagePtr)> onEdit;
    std::function<void()> onNoticeRegistered;
    std::function<void(ChatMessagePtr)> onReply;
};

struct ChatMenuEntry {
    QString value;
    QString label;  // already looked up
    QString icon;   // Material icon name
    bool isLast = false;
    bool operator==(const ChatMenuEntry&) const = default;
};

// The six quick reactions, in order.
const QStringList& chatQuickReactions();
// The action rows the message allows, in menu order (the reaction row,
// shown for every message not deleted, is not among them).
std::vector<ChatMenuEntry> chatBubbleMenuEntries(const ChatBubbleMenuInput& input);
// False for a deleted or protected message; with an index: inside the images
// and that image not blocked; without: any image not blocked.
bool canCopyMessageImage(const ChatMessage& message, std::optional<int> imageIndex = std::nullopt);

// Opens the menu at the position and runs the chosen action; completes when
// the action has been started or finished. A menu already open, or a
// message whose payload this version cannot show, opens none.
QCoro::Task<void> showChatBubbleContextMenu(QWidget* context, ChatBubbleMenuInput input);
// Runs one chosen value as the menu does (also from the keyboard shortcuts).
QCoro::Task<void> runChatBubbleMenuAction(QWidget* context, QString value, ChatBubbleMenuInput input);

// Gives the reaction; on a non-empty answer tells the room's members through
// the socket's "EMOTION" task. True when the server took it.
QCoro::Task<bool> giveChatReaction(QString emoji, ChatMessagePtr message, std::shared_ptr<KorvChatData> chatData);
// Asks, then deletes on the server. Only a confirmed deletion changes the
// message (and the pool's copy), stores it and tells the room; a failure
// leaves both as they were and tells the user. True when deleted.
QCoro::Task<bool> confirmAndDeleteChatMessage(QWidget* context, ChatMessagePtr message,
                                              std::shared_ptr<KorvChatData> chatData,
                                              std::function<void()> onBubbleMutated);

// The popup: the reaction cells first (one row each for the keyboard), then the
// action rows. Closes with the chosen value ("reaction:<emoji>" for a reaction).
class ChatBubbleMenuPopup : public lib_korv_ui::KorvRowsPopup {
    Q_OBJECT
public:
    ChatBubbleMenuPopup(bool showReactions, QSet<QString> given, std::vector<ChatMenuEntry> entries, bool isDark,
                        QWidget* parent = nullptr);
    QRect rowRect(int row) const override;
    QSize sizeHint() const override;
    std::optional<QString> chosen() const { return _chosen; }
    void choose(int row) { runRow(row); }

protected:
    void paintEvent(QPaintEvent*) override;
    void runRow(int row) override;

private:
    int reactionCount() const { return _showReactions ? 6 : 0; }
    bool _showReactions;
    QSet<QString> _given;
    std::vector<ChatMenuEntry> _entries;
    bool _isDark;
    std::optional<QString> _chosen;
};

// The popup open now (tests and the keyboard read it), or null.
ChatBubbleMenuPopup* openChatBubbleMenu();

}  // namespace chat_room_actions
