#pragma once
// Chat upload slots and the upload-progress registry: every optimistic upload
// bubble publishes one handle (progress, status text, cancel token) under its
// temporary code and each of its file paths; the bubble list reads it back.
// Failed background sends leave their temporary codes in the aborted set for
// the room to drop their bubbles.
#include <functional>
#include <memory>
#include <optional>

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/upload_semaphore.h"
#include "platform/async.h"

// An observable optional text (the status line under a bubble's progress).
class UploadStatusText : public QObject {
    Q_OBJECT
public:
    const std::optional<QString>& value() const { return _value; }
    void setValue(const std::optional<QString>& v) {
        if (v == _value) return;
        _value = v;
        Q_EMIT changed();
    }
Q_SIGNALS:
    void changed();

private:
    std::optional<QString> _value;
};

struct ChatUploadProgressHandle {
    QString tempCode;
    korv::ProgressNotifier progress;
    UploadStatusText statusText;
    korv::SignalPtr cancelToken = korv::Signal::create();
    std::optional<QString> cancelReason;
};
using ChatUploadProgressHandlePtr = std::shared_ptr<ChatUploadProgressHandle>;

class ChatUploadProgressRegistry {
public:
    static ChatUploadProgressRegistry& instance();

    // The attachment handler publishes a bubble's handle under its code and paths.
    void add(const ChatUploadProgressHandlePtr& handle, const QStringList& paths);
    void remove(const QString& tempCode);
    ChatUploadProgressHandlePtr byTempCode(const QString& tempCode) const { return _byTempCode.value(tempCode); }
    ChatUploadProgressHandlePtr byPath(const QString& path) const { return _byPath.value(path); }

    // The set of temporary codes whose background sends failed.
    QSet<QString>& abortedOptimisticTempCodes() { return _aborted; }
    void clear();

private:
    QHash<QString, ChatUploadProgressHandlePtr> _byTempCode;
    QHash<QString, ChatUploadProgressHandlePtr> _byPath;
    QSet<QString> _aborted;
};

korv::ProgressNotifier* chatUploadProgressFor(const QString& tempCode);
UploadStatusText* chatUploadStatusTextFor(const QString& tempCode);
// None without a handle; the callback cancels once with "user_cancel".
std::optional<std::function<void()>> chatUploadCancelFor(const QString& tempCode);

// Runs the upload under the chat upload gate. While it waits for a slot the
// status text shows "Waiting"; once the slot is held the earlier text comes
// back unless something else changed it meanwhile.
QCoro::Task<QList<korv::Json>> _withChatUploadSlot(QPointer<UploadStatusText> statusText,
                                                   std::function<QCoro::Task<QList<korv::Json>>()> upload,
                                                   UploadSemaphore* gate = nullptr);

// The temporary codes of the bubbles announced for these attachment maps' files.
QStringList collectOptimisticTempCodesByAttachMaps(const QList<korv::Json>& maps);
void markOptimisticAborted(const QStringList& codes);
