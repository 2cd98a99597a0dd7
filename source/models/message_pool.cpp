#include "models/message_pool.h"

#include "common/debug_log.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"

namespace {
message_pool_detail::Recorder& recorder() {
    static message_pool_detail::Recorder r;
    return r;
}
}  // namespace

void message_pool_detail::setRecorder(Recorder r) { recorder() = std::move(r); }

QCoro::Task<bool> recordMessege(QList<ChatMessagePtr> messages, QString tag, bool isLoginTime) {
    if (KORV_INTERFACE_PROVIDER::instance().isSubWindow()) co_return false;
    if (messages.isEmpty()) co_return true;
    if (auto& r = recorder()) co_return co_await r(std::move(messages), std::move(tag), isLoginTime);
    qaivDebugCHATMSG(QStringLiteral("recordMessege(") + tag + QStringLiteral(") message table not available"));
    co_return false;
}
