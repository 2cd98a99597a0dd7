#include "services/multi_window/attachment_expiry_service.h"

#include "platform/async.h"

AttachmentExpiryService& AttachmentExpiryService::instance() {
    static auto* service = new AttachmentExpiryService();
    return *service;
}

bool AttachmentExpiryService::isExpired(const QString& url) { return !url.isEmpty() && instance()._expired.contains(url); }

void AttachmentExpiryService::markExpired(const QString& url) {
    auto& s = instance();
    if (url.isEmpty() || s._expired.contains(url)) return;
    s._expired.insert(url);
    if (s._notifyPending) return;
    s._notifyPending = true;
    korv::postMicrotask([&s] {
        s._notifyPending = false;
        Q_EMIT s.changed();
    });
}

void AttachmentExpiryService::clearForLogout() {
    auto& s = instance();
    s._expired.clear();
    Q_EMIT s.changed();
}

void AttachmentExpiryService::clearForTesting() { instance()._expired.clear(); }
