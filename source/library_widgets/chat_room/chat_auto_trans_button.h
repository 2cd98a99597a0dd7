#pragma once
// Two status chips over the room's message list: whether automatic
// translation works for the room (a press stops or resumes it), and the
// progress of the room's background personal-data scan (a press opens its
// status dialog).
//
// The room screen places them:
//   new ChatAutoTransButtonV2(roomCode, palette.isDark(), messageArea);   // top centre
//   auto* scan = new ChatAutoScanBannerV2(roomCode, messageArea);         // bottom left
//   connect(scan, &ChatAutoScanBannerV2::tapped, screen, [..] { showAutoScanStatusDialog(roomCode); });
#include <optional>

#include <QObject>
#include <QString>
#include <QWidget>

#include "common/korv_clock.h"
#include "common/sink_slot.h"

class QVariantAnimation;

enum class AutoTransButtonState { hidden, restart, running, waiting };

// What the chip asks of the chat translation service (its automatic
// translation of incoming messages). The composition root installs the
// service's object; until then the chip stays hidden.
class ChatAutoTranslateSink : public SinkSlot<ChatAutoTranslateSink> {
public:
    static constexpr const char* kSinkName = "ChatAutoTranslateSink";
    virtual ~ChatAutoTranslateSink() = default;
    virtual AutoTransButtonState autoTransButtonState(const QString& roomCode) {
        notWired("autoTransButtonState");
        return AutoTransButtonState::hidden;
    }
    virtual void stopAutoTranslateByUser(const QString& roomCode) { notWired("stopAutoTranslateByUser"); }
    virtual void armAutoTranslate(const QString& roomCode, const QString& langCode) { notWired("armAutoTranslate"); }
};

// Emitted by the translation service whenever a room's automatic state changes.
class ChatAutoTranslateSignals : public QObject {
    Q_OBJECT
public:
    static ChatAutoTranslateSignals& instance();
Q_SIGNALS:
    void changed();
};

class ChatAutoTransButtonV2 : public QWidget {
    Q_OBJECT
public:
    ChatAutoTransButtonV2(QString roomCode, bool isDark, QWidget* parent = nullptr);
    ~ChatAutoTransButtonV2() override;
    AutoTransButtonState state() const { return _state; }
    bool isSpinning() const;
    void press();
    // Asks the service again (also every 30 seconds).
    void refresh();
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void _scheduleTick();
    QString _roomCode;
    bool _isDark = false;
    AutoTransButtonState _state = AutoTransButtonState::hidden;
    QVariantAnimation* _spin = nullptr;
    std::optional<korv::TimerId> _tick;
};

class ChatAutoScanBannerV2 : public QWidget {
    Q_OBJECT
public:
    explicit ChatAutoScanBannerV2(QString roomCode, QWidget* parent = nullptr);
    // The label and percent shown now; empty when hidden.
    QString labelText() const;
    // 0..1, none when the indicator spins without a value.
    std::optional<double> ratio() const;
    bool shown() const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void tapped();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void _sync();
    QString _roomCode;
    QVariantAnimation* _spinner = nullptr;
};
