#pragma once
// What the real-time link needs of the chat message services: presence,
// translation and background sync.
// The program installs the real object (see utils/app_entry.cpp); until then
// every method answers neutrally and logs "not wired" once (common/sink_slot.h).
#include <functional>
#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/sink_slot.h"

class ChatServicesSink : public SinkSlot<ChatServicesSink> {
public:
    static constexpr const char* kSinkName = "ChatServicesSink";
    virtual ~ChatServicesSink() = default;

    // Going to the background sends the presence at once, coming back after a debounce.
    virtual void setAppForeground(bool foreground) { notWired("setAppForeground"); }
    virtual void disarmAllAutoTranslate(const QString& reason) { notWired("disarmAllAutoTranslate"); }
    // A bundle is (message code, source text) pairs translated together.
    virtual void applyPushedTranslation(const QString& msgCode, bool isMine,
                                        const std::optional<QList<QPair<QString, QString>>>& bundle,
                                        const QString& sourceText, const QString& roomCode, const QString& lang,
                                        const QString& translated) { notWired("applyPushedTranslation"); }
    virtual void applyBatchReady(const QStringList& msgCodes, const std::function<QString(const QString&)>& sourceText,
                                 const QString& roomCode, const QString& lang) { notWired("applyBatchReady"); }
    // Drains the queues left by push handlers; may fail.
    virtual QCoro::Task<void> consumePendingBgSync();
};
