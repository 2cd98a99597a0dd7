#pragma once
// The live room's top bar (the shared navigation bar of kind chat_room set up
// for one room) and the actions behind its buttons: room settings, the invite
// sheet with its announcement, the room's boxes and schedules, and the title
// tap (a profile or the member list).
#include <functional>
#include <memory>

#include <QColor>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/navigation/korv_navigation_bar.h"
#include "views/chat_room/actions/chat_room_action_screens.h"

class KorvChatData;
class RoomMain;

namespace chat_room_actions {

struct ChatAppBarConfig {
    std::shared_ptr<KorvChatData> chatData;
    int topInset = 0;
    bool showSchedule = false;  // the room has at least one chat schedule
    QColor chromeColor;         // the screen's chrome colour at 72 % opacity
    bool isDark = false;
};

// Whether the invite button shows: never in the user's own room or a 1:1
// room; else in a personal room, or for the group's admin or a teacher.
bool chatAppBarInviteAllowed(const RoomMain& room);
// The room's title, the partner's name when it has none, or the user's own
// name in the user's own room.
QString resolveChatRoomTitle(RoomMain& room);

class ChatAppBarV2 : public QWidget {
    Q_OBJECT
public:
    explicit ChatAppBarV2(ChatAppBarConfig config, QWidget* parent = nullptr);
    // Rebuilds the bar from the room as it is now (title, counts, buttons).
    void setConfig(ChatAppBarConfig config);
    lib_korv_ui::KorvNavigationBar* bar() const { return _bar; }

    // The bar's options for the config with every button wired to this
    // widget's signals (tests read them).
    lib_korv_ui::KorvNavigationBarOptions buildOptions() const;

Q_SIGNALS:
    void closeRequested();
    void titleTapped();
    void searchRequested();
    void scheduleRequested();
    void boxRequested();
    void inviteRequested();
    void settingsRequested();

private:
    ChatAppBarConfig _config;
    lib_korv_ui::KorvNavigationBar* _bar = nullptr;
};

class ChatRoomAppBarActions : public QObject {
    Q_OBJECT
public:
    // announce sends a text into the room and then rebuilds the list.
    ChatRoomAppBarActions(std::shared_ptr<KorvChatData> chatData, std::function<QWidget*()> contextOf, bool isNew,
                          bool isPrivateKind, std::function<QCoro::Task<void>(QString)> announce,
                          std::function<void(QString)> onJumpToMessage, QObject* parent = nullptr);

    QCoro::Task<void> onSettings();
    QCoro::Task<void> onInvite();
    // The invite sheet's answer: adds the found users to the room on the
    // server, then locally, then announces them. A failed server update
    // changes nothing and announces nothing.
    QCoro::Task<void> onInvitePersons(QStringList userCodes);
    void onBox();
    void onSchedule();
    QCoro::Task<void> onTapTitle();
    WholeMediaLists assembleWholeMediaLists() const;

private:
    QWidget* liveContext() const;

    std::shared_ptr<KorvChatData> _chatData;
    std::function<QWidget*()> _contextOf;
    bool _isNew;
    bool _isPrivateKind;
    std::function<QCoro::Task<void>(QString)> _announce;
    std::function<void(QString)> _onJumpToMessage;
};

}  // namespace chat_room_actions
