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
    // Callers may be drawing: the set changes only after their step. An
    // addition posted before a logout is dropped with the old account.
    const quint64 generation = s._generation;
    korv::postMicrotask([&s, url, generation] {
        if (generation != s._generation || s._expired.contains(url)) return;
        s._expired.insert(url);
        Q_EMIT s.changed();
    });
}

void AttachmentExpiryService::clearForLogout() {
    auto& s = instance();
    s._expired.clear();
    ++s._generation;
    Q_EMIT s.changed();
}

void AttachmentExpiryService::clearForTesting() {
    auto& s = instance();
    s._expired.clear();
    ++s._generation;
}
