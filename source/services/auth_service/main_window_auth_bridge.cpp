#include "services/auth_service/main_window_auth_bridge.h"

#include "common/debug_log.h"
#include "services/multi_window/multi_window_channel.h"

using namespace korv;

std::optional<QString> MainWindowAuthBridge::_cachedToken;
std::optional<TimePoint> MainWindowAuthBridge::_cachedAt;

namespace {
constexpr Micros kFreshWithToken = std::chrono::seconds(180);
constexpr Micros kFreshWithoutToken = std::chrono::seconds(15);
const QString kBridgeDesc = QStringLiteral("서브윈도우 토큰 브릿지");
}  // namespace

void MainWindowAuthBridge::clearCache() {
    _cachedToken.reset();
    _cachedAt.reset();
}

QCoro::Task<std::optional<QString>> MainWindowAuthBridge::getToken() {
    const TimePoint askedAt = nowMicros();
    if (_cachedAt) {
        const Micros limit = _cachedToken ? kFreshWithToken : kFreshWithoutToken;
        if (askedAt - *_cachedAt < limit) co_return std::optional<QString>(_cachedToken);  // a copy: co_return moves lvalues
    }
    try {
        auto channel = MultiWindowChannel::instance();
        if (!channel) throw std::runtime_error("multi-window channel not set up");
        const Json answer = co_await channel->invokeMethod(MultiWindowChannel::kMainWindowId,
                                                           QStringLiteral("getAuthToken"), Json());
        std::optional<QString> token;
        if (answer.is_string() && !answer.get<std::string>().empty()) {
            token = QString::fromStdString(answer.get<std::string>());
        }
        _cachedToken = token;
        _cachedAt = askedAt;
        if (!token) qaivDebugAUTH(QStringLiteral("메인에서 토큰 수신 (없음=레거시)"), kBridgeDesc);
        co_return token;
    } catch (const std::exception& e) {
        qaivDebugAUTH(QStringLiteral("메인 토큰 요청 실패: ") + QString::fromUtf8(e.what()) + QStringLiteral(" (마지막 캐시 사용)"),
                      kBridgeDesc);
    } catch (...) {
        qaivDebugAUTH(QStringLiteral("메인 토큰 요청 실패: unknown (마지막 캐시 사용)"), kBridgeDesc);
    }
    co_return std::optional<QString>(_cachedToken);  // a copy: co_return moves lvalues
}
