#pragma once
// A chat-list row that slides toward its start to reveal mute, pin and leave
// buttons at its end edge. Opening one row closes the other open row; a press
// elsewhere closes it. What the buttons do belongs to the chat list.
//
//   auto* row = new KorvChatListSlidableWraper({card, index, room, KORVROOMTYPE::personal}, list);
//   connect(row, &KorvChatListSlidableWraper::muteRequested, ...);   // pinRequested, leaveRequested, slid(int)
#include <QList>
#include <QPointer>
#include <QWidget>

#include "models/korv_enums.h"
#include "models/room_main.h"

class QPropertyAnimation;
class QToolButton;

class KorvChatListSlidableWraper : public QWidget {
    Q_OBJECT
    Q_PROPERTY(double revealed READ revealed WRITE setRevealed)
public:
    static constexpr double kUnitExtent = 0.125;
    enum class Action { mute, pin, leave };

    struct Config {
        QWidget* child = nullptr;
        int index = 0;
        RoomMain room{QString(), {}, {}, {}, QString(), QString(), QString(), QString(), QString()};
        KORVROOMTYPE roomType = KORVROOMTYPE::public_;
        QColor backgroundColor;  // invalid: none
    };

    // The buttons in order: mute unless the user's own room, pin, leave for personal rooms.
    static QList<Action> actionsFor(const RoomMain& room, KORVROOMTYPE roomType);
    // 0.125 × (buttons + 1).
    static double extentRatioFor(const RoomMain& room, KORVROOMTYPE roomType);
    // Icon names: a ringing bell for a muted room, a crossed-out bell otherwise.
    static QString iconFor(Action action, bool muted);

    KorvChatListSlidableWraper(Config config, QWidget* parent = nullptr);
    ~KorvChatListSlidableWraper() override;

    QString rowKey() const { return _config.room.roomcode; }
    double extentRatio() const { return _extent; }
    double openThreshold() const { return 0.8 * _extent; }
    static constexpr double kCloseThreshold = 0.9;
    int openIndex() const { return _openIndex; }
    bool isOpen() const { return _open; }
    // Revealed width of the pane, 0..paneWidth.
    double revealed() const { return _revealed; }
    void setRevealed(double pixels);
    double paneWidth() const { return width() * _extent; }
    QList<QToolButton*> buttons() const { return _buttons; }

    void open();
    void close();
    // The slide callback: remembers the index and reports it.
    void _onActionSlideNotification(int index);
    void setBackgroundColor(const QColor& color);

    // Pointer steps in the row's coordinates (the mouse handlers call them).
    void dragBy(double dx);
    void dragEnd();

Q_SIGNALS:
    void slid(int index);
    void muteRequested();
    void pinRequested();
    void leaveRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layoutPieces();
    void animateTo(double pixels);
    void trigger(Action action);

    Config _config;
    double _extent;
    double _revealed = 0;
    bool _open = false;
    bool _dragging = false;
    bool _wasOpenAtPress = false;
    QPointF _pressPos;
    int _openIndex = -1;
    QColor _background;
    QWidget* _pane;
    QList<QToolButton*> _buttons;
    QPropertyAnimation* _slide;
    QObject* _outside;
};
