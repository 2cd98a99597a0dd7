#include "services/chat_bubble/bubble_upload_link.h"

#include <QHash>

#include "models/chat_message.h"
#include "services/chat_send/chat_upload_progress_registry.h"

namespace bubble_upload_detail {

QHash<QString, std::weak_ptr<BubbleUploadState>>& mirrors() {
    static QHash<QString, std::weak_ptr<BubbleUploadState>> states;
    return states;
}

}  // namespace bubble_upload_detail

std::shared_ptr<BubbleUploadState> bubbleUploadStateFor(const QString& tempCode) {
    if (tempCode.isEmpty()) return nullptr;
    const ChatUploadProgressHandlePtr handle = ChatUploadProgressRegistry::instance().byTempCode(tempCode);
    auto& mirrors = bubble_upload_detail::mirrors();
    if (!handle) {
        mirrors.remove(tempCode);
        return nullptr;
    }
    if (auto existing = mirrors.value(tempCode).lock()) return existing;
    auto state = std::make_shared<BubbleUploadState>();
    state->setProgress(handle->progress.value());
    state->setStatusText(handle->statusText.value().value_or(QString()));
    // The handle outlives no connection: the state is the context, and the
    // handle's members disconnect when the registry drops it.
    BubbleUploadState* raw = state.get();
    QObject::connect(&handle->progress, &korv::ProgressNotifier::changed, raw,
                     [raw](double value) { raw->setProgress(value); });
    UploadStatusText* text = &handle->statusText;
    QObject::connect(text, &UploadStatusText::changed, raw,
                     [raw, text] { raw->setStatusText(text->value().value_or(QString())); });
    mirrors.insert(tempCode, state);
    return state;
}

QString bubbleUploadCodeOf(const ChatMessage& message) {
    return message.optimisticTempCode.value_or(message.msgcode);
}

std::function<void()> bubbleUploadCancelFor(const QString& tempCode) {
    if (auto cancel = chatUploadCancelFor(tempCode)) return *cancel;
    return {};
}
