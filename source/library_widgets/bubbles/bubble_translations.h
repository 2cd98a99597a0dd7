#pragma once
// The text bubbles' translations from the chat translation service: the
// memory cache and detected languages it holds, and the translate control of
// a solo bubble (a tap shows the held translation, fetches one when none is
// held, or goes back to the original; a long press does the same for every
// held translation of the room). The control is hidden while the master
// switch "chat_auto_translate" is off, and spins while its fetch runs.
#include <functional>
#include <optional>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/bubbles/bubble_kinds.h"

class QPainter;

namespace bubbles {

class ChatTranslationBubbles : public QObject, public BubbleTranslations {
    Q_OBJECT
public:
    // Fetches a message's translation: (message code, text, source language
    // or none, target language) -> the text, or none when there is none.
    using Fetch = std::function<QCoro::Task<std::optional<QString>>(QString, QString, std::optional<QString>, QString)>;

    // Hands a masked text to a web translator: (host, text, source language
    // or empty for "auto", target language).
    using ExternalOpen = std::function<QCoro::Task<void>(QPointer<QWidget>, QString, QString, QString)>;

    static ChatTranslationBubbles& instance();
    // Replaces the server fetch (tests); none restores it.
    void setFetch(Fetch fetch);
    // Replaces the web translator hand-off (tests); none restores it.
    void setExternalOpen(ExternalOpen open);

    bool hasLocalTranslation(const QString& msgcode) const override;
    QString detectedLang(const QString& msgcode, const QString& text) const override;
    QString appLang() const override;
    QString shownTranslation(const QString& msgcode) const override;
    BubbleBlock control(const ChatBubbleData& data, const BubbleContext& ctx) const override;

    // The control's tap: back to the original when shown, else the held or
    // a fetched translation. A failed fetch shows nothing new. Before the
    // first server fetch in a room the guide asks (host: its window; a guide
    // answered after the host went away counts as cancelled).
    QCoro::Task<void> toggle(QString msgcode, QString text, QString roomcode = QString(), QPointer<QWidget> host = nullptr);
    // The control's long press: when the message's translation is held, shows
    // (or, when it is shown, hides) every held translation of the room's
    // laid-out messages at once; otherwise as a tap.
    QCoro::Task<void> longPress(QString msgcode, QString text, QString roomcode, QPointer<QWidget> host = nullptr);
    bool isBusy(const QString& msgcode) const { return _busy.contains(msgcode); }
    // Busy for longer than 1.4 s: the spinner also says "translating".
    bool isSlow(const QString& msgcode) const { return _slow.contains(msgcode); }
    // The master switch (preference "chat_auto_translate", default on).
    static bool masterSwitchOn();

    // Longer texts (UTF-16 code units) go to a web translator, masked.
    static constexpr int kInAppTextLimit = 512;
    // The text for an outside translator: every personal-data value found is
    // replaced by its category's name in lang (a neutral word for others), and
    // a notice follows when anything was replaced. None when masking failed:
    // then nothing may leave the app.
    static std::optional<QString> maskForExternal(const QString& text, const QString& lang);
    static constexpr int kSlowAfterMs = 1400;
    static constexpr int kSpinPeriodMs = 1050;
    static constexpr int kLaidOutPerRoom = 2000;

private:
    QCoro::Task<bool> guidePassed(QString roomcode, QPointer<QWidget> host);
    QCoro::Task<bool> externalGuidePassed(QString roomcode, QPointer<QWidget> host);
    QCoro::Task<void> offerExternal(QString msgcode, QString text, QString roomcode, QPointer<QWidget> host);
    void setBusy(const QString& msgcode, bool busy);

    Fetch _fetch;
    ExternalOpen _externalOpen;
    QSet<QString> _busy;
    QSet<QString> _slow;
    // Messages whose control was laid out, by room: what a long press covers.
    mutable QHash<QString, QSet<QString>> _laidOutByRoom;
};

// The translating indicator: three dots lifting in turn (one period 1050 ms),
// with "chat_translating" before them when showText. Asks for the next frame.
void paintTranslatingDots(QPainter& p, const QRectF& r, const QColor& colour, const QString& text);
double translatingIndicatorWidth(const QString& text);

}  // namespace bubbles
