#pragma once
// The text bubbles' translations from the chat translation service: the
// memory cache and detected languages it holds, and the translate control of
// a solo bubble (a tap shows the held translation, fetches one when none is
// held, or goes back to the original).
#include <functional>
#include <optional>

#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

#include "library_widgets/bubbles/bubble_kinds.h"

namespace bubbles {

class ChatTranslationBubbles : public QObject, public BubbleTranslations {
    Q_OBJECT
public:
    // Fetches a message's translation: (message code, text, source language
    // or none, target language) -> the text, or none when there is none.
    using Fetch = std::function<QCoro::Task<std::optional<QString>>(QString, QString, std::optional<QString>, QString)>;

    static ChatTranslationBubbles& instance();
    // Replaces the server fetch (tests); none restores it.
    void setFetch(Fetch fetch);

    bool hasLocalTranslation(const QString& msgcode) const override;
    QString detectedLang(const QString& msgcode, const QString& text) const override;
    QString appLang() const override;
    QString shownTranslation(const QString& msgcode) const override;
    BubbleBlock control(const ChatBubbleData& data, const BubbleContext& ctx) const override;

    // The control's tap: back to the original when shown, else the held or
    // a fetched translation. A failed fetch shows nothing new.
    QCoro::Task<void> toggle(QString msgcode, QString text);
    bool isBusy(const QString& msgcode) const { return _busy.contains(msgcode); }

private:
    Fetch _fetch;
    QSet<QString> _busy;
};

}  // namespace bubbles
