#pragma once
// KorvChatBubble: the older one-piece view of one chat message, as the
// assistant's result pages show found messages. It draws the date divider,
// the sender, a call entry, a picture, file cards or the text bubble, the
// schedule chips, the reactions and the reply count, and reports the user's
// choices through callbacks that receive the message.
//
// Reactions are read and given through the reaction source of the bubbles
// (bubbles::bubbleReactionSource); schedules through the chip's services.
#include <functional>
#include <memory>
#include <optional>

#include <QDateTime>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_files.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_schedule.h"
#include "library_widgets/korv_chat_bubble/korv_bubble_state.h"

class QLabel;

class QPushButton;
class QVBoxLayout;
class User;

namespace korv_chat_bubble {

struct KorvChatBubbleCallbacks {
    std::function<void(ChatMessagePtr)> onCallEvent;
    std::function<void(ChatMessagePtr, int)> onMediaEvent;  // none: pictures do not open
    std::function<void(ChatMessagePtr)> onProfileEvent;
    std::function<void(ChatMessagePtr, QString)> onViewAllEvent;
    std::function<void(ChatMessagePtr)> onReplyEvent;
    std::function<void(ChatMessagePtr)> onMoveToMessageEvent;
    std::function<void(ChatMessagePtr)> onDeleteEvent;
    std::function<void(ChatMessagePtr)> onEditEvent;
    std::function<void(ChatMessagePtr)> onTapEvent;
};

struct KorvChatBubbleConfig {
    ChatMessagePtr message;
    std::shared_ptr<User> userInfo;  // the sender
    QString imageFile;               // the first picture's "file"; empty: no picture
    QString timeText;                // "pass": no time label
    bool isEmbedded = false;
    bool isHighlighted = false;
    double maxWidth = 420;
    QList<korv::Json> linkDatas;
    QString userImageThumb;
    bool isAiFilteredMode = false;
    bool isUserSide = false;
    std::optional<QDateTime> previousDateTime;
    KorvChatBubbleCallbacks callbacks;
};

// ---- the popup menu's entries

struct BubbleMenuFacts {
    bool embeddedOrFiltered = false;
    bool mine = false;
    std::optional<bool> scheduleMark;  // the message's schedulesLoaded
    bool hasSchedules = false;
    bool processing = false;
    int pictures = 0;
    bool canEdit = false;
    bool canDelete = false;
};
struct BubbleMenuEntry {
    QString action;  // empty for the reaction row
    QString label;   // looked up
    bool endLine = false;
};
QList<BubbleMenuEntry> bubbleMenuEntries(const BubbleMenuFacts& facts);

class KorvChatBubble : public QWidget {
    Q_OBJECT
public:
    explicit KorvChatBubble(KorvChatBubbleConfig config, QWidget* parent = nullptr);

    const KorvChatBubbleConfig& config() const { return _config; }
    const BubbleWidths& widths() const { return _widths; }
    // Builds the view anew from the message (after a change of its marks).
    void rebuild();

    // The popup menu's entries for the message now; none for a deleted or
    // protected message.
    QList<BubbleMenuEntry> menuEntries() const;
    // Opens the popup menu at the global position.
    void showPopupMenu(QPoint globalPos);
    // Runs a menu entry's action.
    void dispatch(const QString& action);
    // Gives a reaction of the signed-in user (the picker's buttons).
    QCoro::Task<void> react(QString expression);
    QCoro::Task<void> extractSchedules();
    // The reply count's tap: the thread of the message's replies.
    void openReplies();

    // The parts, for the screen's tests.
    QLabel* dividerLabel() const { return _divider; }
    QLabel* textLabel() const { return _text; }
    QPushButton* replyChip() const { return _replyChip; }
    QPushButton* reactionRow() const { return _reactions; }
    KorvScheduleChip* overBubbleChip() const { return _chipOver; }
    KorvScheduleChip* rowChip() const { return _chipRow; }
    AttachmentCardActions* cardActions() const { return _cardActions; }
    QWidget* callEntry() const { return _call; }
    QMenu* openMenu() const { return _menu.data(); }

Q_SIGNALS:
    void rebuilt();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* buildBody();
    QWidget* buildTextBubble();
    QWidget* buildCallEntry();
    QWidget* buildPicture();
    QWidget* buildFileCards();
    QWidget* buildLinkRow();
    QWidget* buildBottomRow();
    void refreshReactions();
    QCoro::Task<void> saveFirstPicture();
    QCoro::Task<void> saveAllPictures();

    KorvChatBubbleConfig _config;
    BubbleWidths _widths;
    QVBoxLayout* _layout = nullptr;
    QWidget* _content = nullptr;
    QLabel* _divider = nullptr;
    QLabel* _text = nullptr;
    QWidget* _call = nullptr;
    QPushButton* _replyChip = nullptr;
    QPushButton* _reactions = nullptr;
    KorvScheduleChip* _chipOver = nullptr;
    KorvScheduleChip* _chipRow = nullptr;
    AttachmentCardActions* _cardActions = nullptr;
    QPointer<QMenu> _menu;
};

}  // namespace korv_chat_bubble
