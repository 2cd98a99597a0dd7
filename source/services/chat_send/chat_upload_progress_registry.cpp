#include "services/chat_send/chat_upload_progress_registry.h"

#include "common/korv_json.h"
#include "lib_data/localization/korv_localization.h"

ChatUploadProgressRegistry& ChatUploadProgressRegistry::instance() {
    static ChatUploadProgressRegistry registry;
    return registry;
}

void ChatUploadProgressRegistry::add(const ChatUploadProgressHandlePtr& handle, const QStringList& paths) {
    if (!handle) return;
    _byTempCode.insert(handle->tempCode, handle);
    for (const QString& p : paths) _byPath.insert(p, handle);
}

void ChatUploadProgressRegistry::remove(const QString& tempCode) {
    const ChatUploadProgressHandlePtr handle = _byTempCode.take(tempCode);
    if (!handle) return;
    for (auto it = _byPath.begin(); it != _byPath.end();) {
        it = it.value() == handle ? _byPath.erase(it) : std::next(it);
    }
}

void ChatUploadProgressRegistry::clear() {
    _byTempCode.clear();
    _byPath.clear();
    _aborted.clear();
}

korv::ProgressNotifier* chatUploadProgressFor(const QString& tempCode) {
    const auto h = ChatUploadProgressRegistry::instance().byTempCode(tempCode);
    return h ? &h->progress : nullptr;
}

UploadStatusText* chatUploadStatusTextFor(const QString& tempCode) {
    const auto h = ChatUploadProgressRegistry::instance().byTempCode(tempCode);
    return h ? &h->statusText : nullptr;
}

std::optional<std::function<void()>> chatUploadCancelFor(const QString& tempCode) {
    const auto h = ChatUploadProgressRegistry::instance().byTempCode(tempCode);
    if (!h) return std::nullopt;
    std::weak_ptr<ChatUploadProgressHandle> weak = h;
    return std::function<void()>([weak] {
        const auto handle = weak.lock();
        if (!handle || handle->cancelToken->isCompleted()) return;
        handle->cancelReason = QStringLiteral("user_cancel");
        handle->cancelToken->complete(korv::Unit{});
    });
}

QCoro::Task<QList<korv::Json>> _withChatUploadSlot(QPointer<UploadStatusText> statusText,
                                                   std::function<QCoro::Task<QList<korv::Json>>()> upload,
                                                   UploadSemaphore* gate) {
    UploadSemaphore& gateRef = gate ? *gate : ChatUploadGate::instance();
    const bool willWait = gateRef.inUse() >= gateRef.capacity();
    const std::optional<QString> before = statusText ? statusText->value() : std::nullopt;
    const QString waiting = korv_localization::getLocalizedLabel(QStringLiteral("upload_waiting"));
    const bool labelled = willWait && statusText;
    if (labelled) statusText->setValue(waiting);
    std::function<void()> acquired = [statusText, labelled, waiting, before] {
        if (labelled && statusText && statusText->value() == waiting) statusText->setValue(before);
    };
    co_return co_await gateRef.run(upload, acquired);
}

QStringList collectOptimisticTempCodesByAttachMaps(const QList<korv::Json>& maps) {
    QStringList codes;
    for (const korv::Json& m : maps) {
        if (!m.is_object() || !m.contains("file") || !m["file"].is_string()) continue;
        const QString path = QString::fromStdString(m["file"].get<std::string>());
        if (path.isEmpty()) continue;
        const auto h = ChatUploadProgressRegistry::instance().byPath(path);
        if (h && !h->tempCode.isEmpty()) codes << h->tempCode;
    }
    return codes;
}

void markOptimisticAborted(const QStringList& codes) {
    for (const QString& c : codes) ChatUploadProgressRegistry::instance().abortedOptimisticTempCodes().insert(c);
}
