#pragma once
// The bottom of the live chat room: the composer when the user may write
// now, else a notice in its place (read-only room, blocked 1:1 partner,
// outside the group's chat hours), with an optional header strip above.
// Decided anew on every redraw; redrawn whenever the session provider
// announces a change (blocking or unblocking the partner shows at once).
//
// The room screen creates it with the composer it shows:
//   ChatComposerGateConfig g{chatData, &currentChatPalette(), composer, composerBg, noticeBg};
//   auto* gate = new ChatComposerGate(g, composerArea);
#include <memory>

#include <QColor>
#include <QDate>
#include <QPointer>
#include <QString>
#include <QWidget>

class KorvChatData;
class QVBoxLayout;
class RoomMain;
struct ChatPalette;

// What the gate shows for a room now.
struct ComposerGateDecision {
    enum class Header { none, teacher36, empty36, empty16 };
    enum class Body { readOnlyBar, composer, blocked, unavailable };
    Header header = Header::none;
    Body body = Body::composer;
    QString headerText;  // the notice-only text of a teacher36 header
    QString readOnlyText;
    QString groupName;
    QString start;  // local "time of day" texts of the chat hours
    QString end;
    bool operator==(const ComposerGateDecision&) const = default;
};

ComposerGateDecision decideComposerGate(RoomMain& room);
// A stored "HH:mm" UTC time as the local time of day (label
// "chat_gate_time_of_day"); empty for a missing or unreadable time.
QString utcHHmmToLocal(const QString& hhmm, const QDate& localToday = QDate::currentDate());
// The text of a notice-only room for the signed-in user.
QString notiCommentString(const RoomMain& room);
// A 1:1 room whose partner the signed-in user has blocked.
bool isOtherUserBlockedByMe(RoomMain& room);

struct ChatComposerGateConfig {
    std::shared_ptr<KorvChatData> chatData;
    const ChatPalette* palette = nullptr;  // none: the palette in force
    QWidget* composer = nullptr;           // re-parented into the gate
    QColor composerBackground;
    QColor noticeBackground;
};

class ChatComposerGate : public QWidget {
    Q_OBJECT
public:
    explicit ChatComposerGate(ChatComposerGateConfig config, QWidget* parent = nullptr);
    const ComposerGateDecision& decision() const { return _decision; }
    // Decides again and rebuilds when the outcome changed.
    void refresh();
    // The bottom safe-area inset (0 on the desktop); tests set it.
    void setBottomInset(int inset);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void _rebuild();
    const ChatPalette& _palette() const;
    ChatComposerGateConfig _config;
    ComposerGateDecision _decision;
    bool _built = false;
    int _bottomInset = 0;
    QVBoxLayout* _column = nullptr;
    QPointer<QWidget> _composer;
};
