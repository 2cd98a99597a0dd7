#include "services/chat_message/content_compatibility.h"

#include "models/json_read.h"

namespace {
qint64 versionOf(const korv::Json* v) {
    if (!v || v->is_null()) return 0;
    if (v->is_number_integer()) return v->get<std::int64_t>() < 0 ? -1 : v->get<std::int64_t>();
    if (v->is_number_unsigned()) return static_cast<qint64>(v->get<std::uint64_t>());
    if (v->is_string()) {
        const std::string& s = v->get_ref<const std::string&>();
        if (s.empty() || s.find_first_not_of("0123456789") != std::string::npos) return -1;
        return korv::json::parseInt(std::string_view(s)).value_or(-1);
    }
    return -1;
}
}  // namespace

ContentCompatibility ContentCompatibility::chat(qint64 payloadVersion) {
    ContentCompatibility c;
    if (payloadVersion <= 1 && payloadVersion >= 0) return c;
    // The only chat capability is the renderer at revision 1: any version
    // above 1 is unmet and blocks every action.
    c._blocked = kAllActions;
    c.support = payloadVersion < 0 || payloadVersion > 65535 ? ContentSupport::invalidMetadata
                                                              : ContentSupport::updateRequired;
    return c;
}

qint64 ContentCompatibility::parseChatPayloadVersion(const korv::Json& message) {
    return parseChatPayloadVersion(korv::json::member(message, "msg_version"), korv::json::member(message, "msgversion"));
}

qint64 ContentCompatibility::parseChatPayloadVersion(const korv::Json* a, const korv::Json* b) {
    if (a && b) {
        const qint64 va = versionOf(a);
        return va == versionOf(b) ? va : -1;
    }
    if (a) return versionOf(a);
    if (b) return versionOf(b);
    return 0;
}
