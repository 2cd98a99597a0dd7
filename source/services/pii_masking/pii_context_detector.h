#pragma once
// The cross-message personal-data context engine. Only what the message pool
// needs is here so far: the batch entry point, the change notifier views
// watch, and the flag of a running whole-room scan. The analysis itself grows
// with the masking feature.
#include <memory>

#include <QList>
#include <QObject>

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;

class PiiContextDetector : public QObject {
    Q_OBJECT
public:
    static PiiContextDetector& instance();

    // The messages whose personal-data context changed (none yet).
    QList<ChatMessagePtr> analyzeBatch(const QList<ChatMessagePtr>& messages);

    int changeNotifier() const { return _notifier; }
    void raiseChangeNotifier() { Q_EMIT changed(++_notifier); }

    bool isScanningEntireRoom() const { return _scanning; }
    void setScanningEntireRoom(bool on) { _scanning = on; }

Q_SIGNALS:
    void changed(int value);

private:
    PiiContextDetector() = default;
    int _notifier = 0;
    bool _scanning = false;
};
