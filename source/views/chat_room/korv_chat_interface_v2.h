#pragma once
// The live chat room screen: the top strip (app bar, notice banner and its
// unfold toggle, past-fetch hint), the message area (the room's bubble list
// with the jump button, the tiny new-message bubble and the pull-refresh dots
// over it, or the empty-room body) and the bottom area (the composer). Its
// state object owns the room's controllers and the screen's logic.
//
// The components of other parts are connected in the named places below:
// setAppBar, setComposer, and the state's actionHandler/presenceHooks/
// retryAttachment.
#include <QPointer>
#include <QWidget>

#include "views/chat_room/korv_chat_interface_v2_state.h"

class ChatRoomMessageList;
class ChatNoticeBannerV2;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace chat_room_screen {
class TinyBubble;
class RoundJumpButton;
class DotsPill;
class EmptyRoomBody;
}  // namespace chat_room_screen

class KorvChatInterfaceV2 : public QWidget {
    Q_OBJECT
public:
    explicit KorvChatInterfaceV2(KorvChatInterfaceV2State::Config config, QWidget* parent = nullptr);
    ~KorvChatInterfaceV2() override;

    KorvChatInterfaceV2State& state() const { return *_state; }
    ChatRoomMessageList* messageList() const { return _list; }
    ChatNoticeBannerV2* noticeBanner() const { return _notice; }

    // ---- places for the components of the other room parts
    // The app bar (ChatAppBarV2 with ChatRoomAppBarActions); replaces the
    // plain title row.
    void setAppBar(QWidget* appBar);
    // The composer (ChatComposerGate around ChatComposerV2); replaces the
    // empty bottom area.
    void setComposer(QWidget* composer);

    // Widgets the tests look at.
    QWidget* jumpButton() const;
    QWidget* tinyBubble() const;
    QWidget* pullDots() const;
    QWidget* emptyBody() const;
    QWidget* collapsedNoticeToggle() const;

Q_SIGNALS:
    // The back action: the navigator closes the screen.
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void redraw();
    void placeOverlays();
    void applyColours();

    KorvChatInterfaceV2State* _state;
    QVBoxLayout* _topLayout = nullptr;
    QWidget* _topStrip = nullptr;
    QWidget* _appBar = nullptr;
    QLabel* _title = nullptr;
    ChatNoticeBannerV2* _notice = nullptr;
    QToolButton* _noticeToggle = nullptr;
    chat_room_screen::DotsPill* _pastFetch = nullptr;
    QWidget* _messageArea = nullptr;
    ChatRoomMessageList* _list = nullptr;
    chat_room_screen::EmptyRoomBody* _empty = nullptr;
    chat_room_screen::RoundJumpButton* _jump = nullptr;
    chat_room_screen::TinyBubble* _tiny = nullptr;
    chat_room_screen::DotsPill* _pullDots = nullptr;
    QWidget* _bottomArea = nullptr;
    QVBoxLayout* _bottomLayout = nullptr;
    bool _covered = false;
};
