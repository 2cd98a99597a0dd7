#include "views/mobile_main/chat_list/chat_list_sub_window.h"

#include "common/debug_log.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "models/user.h"
#include "services/multi_window/multi_window_channel.h"
#include "views/desktop_main/box/models/box_pools.h"

std::optional<QString> chatListSubWindowData(const WindowCaller& caller, const QString& method, const korv::Json& args) {
    if (method != QLatin1String("getInitData")) return std::nullopt;
    // Only a window this launch started may read the session's data.
    if (!caller.authenticated) {
        qaivDebugPrint(QStringLiteral("[DATA_BRIDGE] 확인되지 않은 창(") + QString::number(caller.windowId) +
                       QStringLiteral(")의 초기 데이터 요청 거절"));
        return std::nullopt;
    }
    try {
        const korv::Json map = args.is_object() ? args : korv::Json::object();
        const auto code = map.find("groupCode");
        const QString groupCode =
            code != map.end() && code->is_string() ? QString::fromStdString(code->get<std::string>()) : QString();
        qaivDebugPrint(QStringLiteral("[DATA_BRIDGE] 서브윈도우(") + QString::number(caller.windowId) +
                       QStringLiteral(") 초기 데이터 요청 — groupCode:") + groupCode);
        auto& groups = KORV_GROUP_PROVIDER::instance();
        korv::Json answer = korv::Json::object();
        answer["userGroups"] = korv::Json::array();
        for (const auto& g : groups.userGroups())
            if (g) answer["userGroups"].push_back(g->toJson());
        answer["userPool"] = korv::Json::array();
        for (const auto& u : groups.userPool())
            if (u && u->groupCode == groupCode) answer["userPool"].push_back(u->toJson());
        // The group's boxes and the answers to them, as the pools hold them.
        answer["userBoxPool"] = korv::Json::array();
        answer["userRCVBoxPool"] = korv::Json::array();
        const BoxPools& pools = BoxPools::instance();
        for (const BoxPtr& b : pools.userBoxPool())
            if (b->groupcode == groupCode) answer["userBoxPool"].push_back(b->toJson());
        for (const BoxResponsePtr& r : pools.userRCVBoxPool())
            if (r->groupcode == groupCode) answer["userRCVBoxPool"].push_back(r->toJson());
        qaivDebugPrint(QStringLiteral("[DATA_BRIDGE] 전달 — groups:%1 users:%2 boxes:%3 rcvBoxes:%4")
                           .arg(answer["userGroups"].size())
                           .arg(answer["userPool"].size())
                           .arg(answer["userBoxPool"].size())
                           .arg(answer["userRCVBoxPool"].size()));
        return QString::fromStdString(answer.dump());
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[DATA_BRIDGE] 데이터 직렬화 실패: ") + QString::fromUtf8(e.what()));
    }
    return std::nullopt;
}
