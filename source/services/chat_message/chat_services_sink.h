#pragma once
// What the real-time link needs of the chat message services (presence,
// translation, background sync) while those are being built. The default
// does nothing; the services plug their operations in here, tests install a
// recording fake.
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
    virtual ~ChatServicesSink() = default;

    // Going to the background sends the presence at once, coming back after a debounce.
    virtual void setAppForeground(bool foreground) {}
    virtual void disarmAllAutoTranslate(const QString& reason) {}
    // A bundle is (message code, source text) pairs translated together.
    virtual void applyPushedTranslation(const QString& msgCode, bool isMine,
                                        const std::optional<QList<QPair<QString, QString>>>& bundle,
                                        const QString& sourceText, const QString& roomCode, const QString& lang,
                                        const QString& translated) {}
    virtual void applyBatchReady(const QStringList& msgCodes, const std::function<QString(const QString&)>& sourceText,
                                 const QString& roomCode, const QString& lang) {}
    // Drains the queues left by push handlers; may fail.
    virtual QCoro::Task<void> consumePendingBgSync();
};
