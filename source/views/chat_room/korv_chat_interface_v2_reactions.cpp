// How the open room reacts to what happens outside its list: task signals,
// mention taps, translation records, a changed bubble and the room colour.
#include <QWidget>

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_message.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/async.h"
#include "platform/net_errors.h"
#include "services/chat_room/chat_message_list_controller.h"
#include "views/chat_room/korv_chat_interface_v2_state.h"


void KorvChatInterfaceV2State::_onTaskSocket(const QString& task, const QString& taskRoom) {
    if (!mounted()) return;
    if (task == QLatin1String("TASK_KICKED_FROM_ROOM") || task == QLatin1String("TASK_ROOMS_DELETED_ON_RESUME")) {
        if (presenceHooks.handleKickSignal) presenceHooks.handleKickSignal(_context);
    } else if (task == QLatin1String("TASK_NOTICE_REGSTRATION") || task == QLatin1String("TASK_NOTICE_DISABLE") ||
               task == QLatin1String("TASK_NOTICE_DELETED")) {
        if (noticeBannerRefresh) noticeBannerRefresh();
    } else if (task == QLatin1String("TASK_UPDATEBOXPOOL")) {
        _listController->syncFromDriver();
    } else if (task == QLatin1String("TASK_UPDATE_GROUPINFO") || task == QLatin1String("TASK_CREATE_GROUPINFO") ||
               task == QLatin1String("TASK_UPDATE_SCHEDULE")) {
        _rebuild();
    } else if (task == QLatin1String("TASK_UPDATE_ROOMINFO")) {
        if (taskRoom != roomCode()) return;
        if (const auto room = _config.chatData->getRoomInfo()) room->memberSetupCompletion();
        _rebuild();
    }
}

bool KorvChatInterfaceV2State::_isMessageMentioningMe(const ChatMessage& message) const {
    const QString text = chat_room_screen::shownText(message);
    const QString name = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userName;
    if (text.isEmpty() || name.isEmpty()) return false;
    const QString needle = QLatin1Char('@') + name;
    for (qsizetype at = text.indexOf(needle); at >= 0; at = text.indexOf(needle, at + 1)) {
        const qsizetype end = at + needle.size();
        if (end == text.size() || text.at(end).isSpace()) return true;
    }
    return false;
}

QCoro::Task<void> KorvChatInterfaceV2State::_onMarkMentionRead(ChatMessagePtr message) {
    if (!message || !_isMessageMentioningMe(*message)) co_return;
    bool ok = false;
    const qint64 code = message->msgcode.toLongLong(&ok);
    if (!ok) co_return;
    const QString room = roomCode();
    try {
        const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
        auto helper = HttpChatHelper::create();
        auto done = korv::startDetached(helper->updateMentionRead(code, me));
        co_await done->wait(this);
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_MENTION_READ(room, code);
    } catch (...) {
        qaivDebugPrint(QStringLiteral("[CIF_V2] 멘션 읽음 처리 중 오류: ") + korv::errorText(std::current_exception()));
    }
}

chat_room_screen::TransLite KorvChatInterfaceV2State::_toTransLite(const ChatMessage& m, const QString& userCode) {
    const bool plain = !m.hasAttachments() && (!m.boxcode || m.boxcode->isEmpty());
    return chat_room_screen::TransLite{m.insertDate, m.isDeleted, m.usercode == userCode, plain, m.isProtected, m.msgcode, chat_room_screen::shownText(m)};
}

QList<chat_room_screen::TransLite> KorvChatInterfaceV2State::_transMessages() const {
    QList<chat_room_screen::TransLite> out;
    if (!_listController) return out;
    const QString me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode;
    for (const auto& m : _listController->messages()) out << _toTransLite(*m, me);
    return out;
}

void KorvChatInterfaceV2State::_loadBgColorId() {
    _bgColorId = int(getKorvPreferInt(QStringLiteral("ROOM_BG_COLOR_SELECTION"), groupCode(), roomCode(), -1));
}

void KorvChatInterfaceV2State::_refreshBgColor() {
    if (!mounted()) return;
    _loadBgColorId();
    _rebuild();
}

void KorvChatInterfaceV2State::_onBubbleMutated() {
    if (mounted()) _listController->syncFromDriver();
}
