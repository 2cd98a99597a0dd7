#include "library_statusManager/chat_events_watermark_store.h"

#include "common/korv_json.h"
#include "common/korv_time_text.h"

std::optional<korv::TimePoint> AllChatEventsWatermarkStore::readFor(
    const ChatSyncScope& scope) const {
    const std::optional<QString> text = _store.read(kChatEventsWatermarkKey);
    if (!text || text->isEmpty()) return std::nullopt;
    const QByteArray utf8 = text->toUtf8();
    const korv::Json v =
        korv::Json::parse(utf8.constData(), utf8.constData() + utf8.size(), nullptr, false);
    if (!v.is_object() || v.empty()) return std::nullopt;
    const auto member = [&v](const char* key) -> std::optional<QString> {
        const auto it = v.find(key);
        if (it == v.end() || !it->is_string()) return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto user = member("user");
    const auto db = member("db");
    const auto at = member("at");
    if (!user || !db || !at || *user != scope.user || *db != scope.db) return std::nullopt;
    return korv::parseDateTime(QStringView(*at));
}

QCoro::Task<bool> AllChatEventsWatermarkStore::write(ChatSyncScope scope, ChatSyncScope current,
                                                     korv::TimePoint at) {
    if (!scope.sameAs(current)) co_return false;
    const std::optional<korv::TimePoint> stored = readFor(scope);
    if (stored && !(at > *stored)) co_return true;
    const korv::Json v{{"user", scope.user.toStdString()},
                       {"db", scope.db.toStdString()},
                       {"at", korv::formatIsoDateTime(at, true).toStdString()}};
    co_await _store.write(kChatEventsWatermarkKey, QString::fromStdString(v.dump()));
    co_return true;
}

QCoro::Task<void> AllChatEventsWatermarkStore::clear() {
    co_await _store.remove(kChatEventsWatermarkKey);
}

AllChatEventsWatermarkStore& chatEventsWatermarkStore() {
    static auto* keyValue = new PrefsChatSyncKeyValue();
    static auto* store = new AllChatEventsWatermarkStore(*keyValue);
    return *store;
}
