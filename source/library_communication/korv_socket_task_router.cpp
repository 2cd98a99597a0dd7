// The task signal router ("mts") and its box, schedule, meal, reaction,
// group, user, room-preference, student-record, board and briefing handlers.
#include <QJsonDocument>
#include <QJsonObject>

#include "common/codes.h"
#include "common/room_group_context.h"
#include "library_communication/sinks/box_signal_sink.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/chat_screen_triggers.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_communication/korv_socket_internal.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "models/group_main.h"
#include "library_communication/sinks/pool_sink.h"
#include "models/room_main.h"
#include "models/user.h"
#include "platform/async.h"
#include "library_communication/sinks/edr_sink.h"
#include "library_communication/sinks/audience_sink.h"
#include "library_communication/sinks/media_viewer_sink.h"
#include "platform/net_errors.h"
#include "services/multi_window/window_scope_registry.h"
#include "models/korv_schedule.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "library_communication/sinks/open_screens_sink.h"

using namespace korv_socket_detail;
using namespace std::chrono_literals;

namespace {

const korv::Json& emptyObject() {
    static const korv::Json empty = korv::Json::object();
    return empty;
}

// The task body; a frame whose task is no map fails the routing.
const korv::Json& taskBody(const korv::Json& frame) {
    const korv::Json* task = jr::member(frame, "task");
    if (!task || !task->is_object()) throw std::runtime_error("task is not a map");
    return *task;
}

const korv::Json& taskData(const korv::Json& frame) {
    const korv::Json* data = jr::member(taskBody(frame), "data");
    return data ? *data : emptyObject();
}

bool isDesktop() { return true; }

QCoro::Task<void> closeKickedWindows(WindowScopeMatch match) {
    co_await WindowScopeRegistry::invalidate(match, WindowCloseReason::roomKick);
}

}  // namespace

// ---------------------------------------------------------------- routing

bool KORV_SOCKETSERVICE_PROVIDER::_signalGroupAllowed(const QString& groupCode, const QString& what) {
    if (groupCode.isEmpty() || groupCode == QLatin1String("0") || groupCode == QLatin1String("grouplist")) return true;
    // Before the user's groups are known nothing can be told apart.
    if (KORV_GROUP_PROVIDER::instance().userGroups().isEmpty()) return true;
    if (room_group_context::isJoinedGroupCode(groupCode)) return true;
    qaivDebugSOCKET(QStringLiteral("[SIGNAL-DROP] %1 for a group the user is not in: group=%2").arg(what, groupCode));
    return false;
}

bool KORV_SOCKETSERVICE_PROVIDER::_signalRoomAllowed(const QString& roomCode, const QString& what) {
    if (roomCode.isEmpty()) return true;
    const auto room = PoolSink::instance().chatRoom(roomCode);
    if (!room) return true;  // not held here: the room's own checks decide
    if (!_signalGroupAllowed(room->groupcode, what)) return false;
    const QString me = myCode();
    if (room->memberCodes.isEmpty() || room->memberCodes.contains(me)) return true;
    qaivDebugSOCKET(QStringLiteral("[SIGNAL-DROP] %1 for a room the user is not in: room=%2").arg(what, roomCode));
    return false;
}

bool KORV_SOCKETSERVICE_PROVIDER::_isOwnEntry(const QString& userCode) const {
    return !userCode.isEmpty() && userCode == myCode();
}

void KORV_SOCKETSERVICE_PROVIDER::notifyListeners() {
    if (!shouldExecFunction_Task_Trigger.isEmpty())
        ChatScreenTriggers::instance().publish(
            {shouldExecFunction_Task_Trigger, lastUpdatedRoomCode.value_or(QString()), QString()});
    Q_EMIT changed();
}

void KORV_SOCKETSERVICE_PROVIDER::_publishTask(const QString& trigger) {
    shouldExecFunction_Task_Trigger = trigger;
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::_badgeRefresh(const QString& reasonAtGroupList, const QString& reasonInGroup) {
    auto& providers = ProviderSink::instance();
    if (myGroupCode() == QLatin1String("0")) {
        providers.notifyBadgeListeners();
        korv::runDetached(providers.setAppBadgeCount(reasonAtGroupList, false), "badge");
    } else {
        korv::runDetached(providers.updateBddgeCount(reasonInGroup, false), "badge");
    }
}

void KORV_SOCKETSERVICE_PROVIDER::process_about_task(const korv::Json& frame) {
    const korv::Json* codeValue = jr::member(frame, "taskcode");
    if (!codeValue) return;
    const QString task = jr::textForm(*codeValue);
    try {
        // A signal about a group or room the user is not in is never applied.
        const korv::Json* body = jr::member(frame, "task");
        const korv::Json* data = body && body->is_object() ? jr::member(*body, "data") : nullptr;
        QString room;
        if (const korv::Json* targets = jr::member(frame, "target_roomcodes"); targets && targets->is_array() &&
                                                                            !targets->empty()) {
            room = jr::textForm(targets->front());
        } else if (data && data->is_object()) {
            room = tx(*data, "roomcode");
            if (room.isEmpty()) room = tx(*data, "room_code");
        }
        const QString what = QStringLiteral("task ") + task;
        // An entry told by another device of the user, about the user.
        const bool ownEntry = task == QLatin1String("USER_ENTERING") && _isOwnEntry(tx(frame, "usercode")) &&
                              data && data->is_object() && _isOwnEntry(tx(*data, "usercode"));
        if (!ownEntry && (!_signalGroupAllowed(tx(frame, "groupcode"), what) || !_signalRoomAllowed(room, what))) return;

        if (task == QLatin1String("EDR_TASK")) {
            subProcess_about_task_EDR(taskBody(frame));
        } else if (task == QLatin1String("USER_ROOM_PREFERENCE_UPDATED")) {
            subProcess_about_task_USER_ROOM_PREFERENCE_UPDATED(frame.value("task", korv::Json()));
        } else if (task == QLatin1String("UPDATE_GROUPINFO") || task == QLatin1String("CREATE_GROUPINFO")) {
            const auto sender = has(frame, "usercode") ? std::optional<QString>(tx(frame, "usercode")) : std::nullopt;
            korv::runDetached(subProcess_about_task_GROUP_INFORMATION(taskBody(frame), sender), "group information");
        } else if (task == QLatin1String("AUDIENCE_PROFILE")) {
            subProcess_about_task_AUDIENCE_PROFILE(frame.value("task", korv::Json()));
        } else if (task == QLatin1String("notice_registration")) {
            subProcess_about_task_notice(taskBody(frame), task, QStringLiteral("TASK_NOTICE_REGSTRATION"));
        } else if (task == QLatin1String("notice_disable")) {
            subProcess_about_task_notice(taskBody(frame), task, QStringLiteral("TASK_NOTICE_DISABLE"));
        } else if (task == QLatin1String("notice_delete")) {
            subProcess_about_task_notice(taskBody(frame), task, QStringLiteral("TASK_NOTICE_DELETED"));
        } else if (task == QLatin1String("USER_BLOCK")) {
            subProcess_about_task_USER_BLOCK(taskBody(frame));
        } else if (task == QLatin1String("BOXMESSAGE")) {
            korv::runDetached(subProcess_about_task_BOXMESSAGE(taskBody(frame)), "BOXMESSAGE");
        } else if (task == QLatin1String("EMOTION")) {
            korv::runDetached(subProcess_about_task_EMOTION(taskBody(frame)), "EMOTION");
        } else if (task == QLatin1String("SCH_MEAL_UPDATE")) {
            subProcess_about_task_SCH_MEAL_UPDATE(frame.value("task", korv::Json()));
        } else if (task == QLatin1String("AI_ASSISTANT_SEARCH_DEBUG") || task == QLatin1String("AI_ASSISTANT_ASK_DEBUG")) {
            // Consumed; the assistant's debug flag is only read.
        } else if (task == QLatin1String("SCHEDULE")) {
            korv::runDetached(subProcess_about_task_SCHEDULE(taskBody(frame)), "SCHEDULE");
        } else if (task == QLatin1String("BOARD_COMMENT")) {
            subProcess_about_task_BOARD_COMMENT(taskBody(frame), tx(frame, "groupcode"));
        } else if (task == QLatin1String("PROJECT_BRIEFING_PUSH")) {
            const korv::Json* b = jr::member(frame, "task");
            subProcess_about_task_PROJECT_BRIEFING_PUSH(b ? std::optional<korv::Json>(*b) : std::nullopt);
        } else if (task == QLatin1String("USER_ENTERING")) {
            _taskUserEntering(taskData(frame));
        } else if (task == QLatin1String("UPDATE_ROOMINFO")) {
            korv::runDetached(_taskUpdateRoomInfo(taskData(frame)), "UPDATE_ROOMINFO");
        } else if (task == QLatin1String("KICKED_FROM_ROOM")) {
            _taskKickedFromRoom(taskData(frame));
        } else if (task == QLatin1String("MESSAGE_EDITED") || task == QLatin1String("MESSAGE_DELETED") ||
                   task == QLatin1String("MESSAGE_PROTECTED") || task == QLatin1String("MESSAGE_REANALYZE_RESULT") ||
                   task == QLatin1String("MENTION_NOTIFICATION") || task == QLatin1String("MENTION_READ")) {
            _chatEventDispatch(task, frame);
        } else if (task == QLatin1String("CHAT_TRANSLATION_READY")) {
            const korv::Json& d = taskData(frame);
            if (!d.is_object()) throw std::runtime_error("data is not a map");
            qaivDebugSOCKET(QStringLiteral("CHAT_TRANSLATION_READY 시그널 수신: msgcode=") + tx(d, "msgcode"));
            _handleChatTranslationReady(d);
        } else if (task == QLatin1String("CHAT_AUTOTRANS_STATE")) {
            const korv::Json& d = taskData(frame);
            if (!d.is_object()) throw std::runtime_error("data is not a map");
            qaivDebugSOCKET(QStringLiteral("CHAT_AUTOTRANS_STATE 시그널 수신: room=%1 action=%2")
                                .arg(tx(d, "room_code"), tx(d, "action")));
            _handleChatAutoTransState(d);
        } else if (task == QLatin1String("INTEREST_GROUP")) {
            subProcess_about_task_INTEREST_GROUP(taskBody(frame));
        } else if (task == QLatin1String("UPDATE_USERINFO")) {
            korv::runDetached(_taskUpdateUserInfo(taskData(frame), frame), "UPDATE_USERINFO");
        } else if (task == QLatin1String("MEMBER_READ_UPDATED")) {
            subProcess_about_task_MEMBER_READ_UPDATED(taskData(frame));
        }
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("process_about_task() %1 error: %2").arg(task, QString::fromUtf8(e.what())));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::_chatEventDispatch(const QString& task, const korv::Json& frame) {
    const korv::Json& data = taskData(frame);
    QString line = QStringLiteral("%1 시그널 수신: msgcode=%2").arg(task, tx(data, "msgcode"));
    if (task == QLatin1String("MESSAGE_REANALYZE_RESULT")) line += QStringLiteral(" status=") + tx(data, "status");
    qaivDebugSOCKET(line);
    handleRealTimeMessageEvent(frame, PoolSink::instance().chatMessagePool());
    MediaViewerSink::instance().messageChanged(data);
    _publishChatTrigger(task, chatInterfaceTriggerRoomCode);
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::CIF_REFRESH(const QString& roomCode) {
    try {
        if (roomCode.isEmpty()) return;
        auto& screens = OpenScreensSink::instance();
        if (screens.legacyChatRoomMounted() && screens.legacyChatRoomCode() == roomCode) screens.legacyRefresh();
    } catch (...) {
        qaivDebugSOCKET(QStringLiteral("CIF_REFRESH 실패 room=") + roomCode + QStringLiteral(": ") +
                        korv::errorText(std::current_exception()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_notice(const korv::Json& task, const QString& which,
                                                               const QString& trigger) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_%1( %2 )").arg(which, dumpText(task)));
    _publishTask(trigger);
}

void KORV_SOCKETSERVICE_PROVIDER::_taskUserEntering(const korv::Json& data) {
    const QString user = tx(data, "usercode");
    const bool mine = user == myCode();
    if (!has(data, "roomcode")) {
        if (mine) {
            korv::runDetached(AppShellSink::instance().refreshUnreadStatus(QStringLiteral("USER_ENTERING self-sync (no roomCode)")),
                              "unread status");
        } else {
            _badgeRefresh(QStringLiteral("USER_ENTERING #2 groupCode==0"),
                          QStringLiteral("process_about_task() USER_ENTERING #2 ENDL"));
        }
        return;
    }
    if (!mine) return;
    const QString room = tx(data, "roomcode");
    korv::runDetached(_markRoomReadAfterEntering(room), "USER_ENTERING read");
    const auto now = korv::steadyNow();
    if (!_lastSelfSyncAt || std::chrono::duration_cast<std::chrono::seconds>(now - *_lastSelfSyncAt).count() > 2) {
        _lastSelfSyncAt = now;
        korv::runDetached(AppShellSink::instance().refreshUnreadStatus(QStringLiteral("USER_ENTERING self-sync")),
                          "unread status");
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_markRoomReadAfterEntering(QString room) {
    co_await SessionSink::instance().update_ChatData_LastRead_ByRoomCode(room, myCode(), true, true);
    _badgeRefresh(QStringLiteral("USER_ENTERING #1 groupCode==0"), QStringLiteral("process_about_task() USER_ENTERING #1 ENDL"));
    ProviderSink::instance().closeAllNotificationsForRoomCode(room);
    CIF_REFRESH(room);
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_taskUpdateRoomInfo(korv::Json data) {
    auto& pools = PoolSink::instance();
    co_await pools.getRoomStructure(myCode());
    co_await pools.postProcessRoomStructure();
    MediaViewerSink::instance().roomInformationChanged();
    _badgeRefresh(QStringLiteral("UPDATE_ROOMINFO groupCode==0"), QString());
    lastUpdatedRoomCode = has(data, "roomcode") ? std::optional<QString>(tx(data, "roomcode")) : std::nullopt;
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_UPDATE_ROOMINFO");
    CIF_REFRESH(lastUpdatedRoomCode.value_or(QString()));
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::_taskKickedFromRoom(const korv::Json& data) {
    const QString room = tx(data, "roomcode");
    qaivDebugSOCKET(QStringLiteral("KICKED_FROM_ROOM 시그널 수신: roomcode=") + room);
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_KICKED_FROM_ROOM");
    kickedRoomData = data;
    if (!room.isEmpty()) {
        WindowScopeMatch match;
        match.room = room;
        korv::runDetached(closeKickedWindows(match), "kick windows");
    }
    notifyListeners();
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_taskUpdateUserInfo(korv::Json data, korv::Json frame) {
    try {
        if (!has(data, "groupcode") || !has(data, "usertype")) co_return;
        qaivDebugSOCKET(QStringLiteral("process_about_task() ") + dumpText(frame));
        const korv::Json* type = jr::member(data, "usertype");
        static const char* const types[] = {"0", "1", "2", "3"};
        bool known = false;
        for (const char* t : types) known = known || (type->is_string() && type->get<std::string>() == t);
        if (!known) co_return;
        const QString group = tx(data, "groupcode");
        const QString me = myCode();
        QString target;
        if (const korv::Json* codes = jr::member(data, "usercodes"); codes && codes->is_array()) {
            for (const auto& c : *codes) {
                if (jr::textForm(c) == me) target = me;
            }
        }
        if (target.isEmpty() && has(data, "usercode")) target = tx(data, "usercode");
        if (target.isEmpty()) co_return;
        co_await SessionSink::instance().runTime_TargetUserInformationUpdate(group, target);
        lastUpdatedUserCode = target;
        _publishTask(QStringLiteral("TASK_UPDATE_USERINFO"));
    } catch (const std::exception&) {
        qaivDebugSOCKET(QStringLiteral("process_about_task() UPDATE_USERINFO ERROR"));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_MEMBER_READ_UPDATED(const korv::Json& data) {
    try {
        if (!data.is_object()) return;
        const QString room = tx(data, "roomcode");
        const QString user = tx(data, "usercode");
        const QString mark = tx(data, "lastread");
        if (room.isEmpty() || user.isEmpty() || mark.isEmpty()) return;
        if (jr::parseInt(QStringView(mark)).value_or(-1) <= 0) return;
        if (user == myCode()) return;
        const auto target = PoolSink::instance().chatRoom(room);
        if (!target || !target->lastreadinfo().is_array() || target->lastreadinfo().empty()) return;
        korv::Json read = korv::Json::object();
        read["usercode"] = js(user);
        read["lastread"] = js(mark);
        target->ingestMemberReads({read});
        qaivDebugSOCKET(QStringLiteral("[MEMBER_READ_UPDATED] room=%1 user=%2 lastread=%3 (표시 반영)").arg(room, user, mark));
        _scheduleMemberReadRepaint();
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_MEMBER_READ_UPDATED error: ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::_scheduleMemberReadRepaint() {
    auto& clock = korv::Clock::instance();
    if (_memberReadRepaintTimer) clock.cancel(*_memberReadRepaintTimer);
    _memberReadRepaintTimer = clock.schedule(350ms, this, [this] {
        _memberReadRepaintTimer.reset();
        _publishChatTrigger(QStringLiteral("MEMBER_READ_UPDATED"), chatInterfaceTriggerRoomCode);
        notifyListeners();
    });
}

// ---------------------------------------------------------------- boxes, schedules, meals, reactions

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_BOXMESSAGE(korv::Json task) {
    auto& boxSync = BoxSignalSink::instance();
    const auto scope = boxSync.boxFetchStartScopeNow(QStringLiteral("BOXMESSAGE signal"));
    if (!scope) co_return;
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_BOXMESSAGE( %1 )").arg(dumpText(task)));
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_UPDATEBOXPOOL");
    const korv::Json* dataValue = jr::member(task, "data");
    const korv::Json data = dataValue && dataValue->is_object() ? *dataValue : task;
    const QString box = tx(data, "boxcode");
    QString group = tx(data, "groupcode");
    const QString method = tx(data, "method");
    const QString me = myCode();
    auto& providers = ProviderSink::instance();
    if (!box.isEmpty() && (method == QLatin1String("RESPONSE_SUBMITTED") || method == QLatin1String("SKETCH_REGISTERED"))) {
        const bool sketch = method == QLatin1String("SKETCH_REGISTERED");
        const auto pooledTitle = providers.sentBoxTitle(box);
        if (pooledTitle) {
            try {
                co_await providers.getResponsesAfterChange(box, method);
            } catch (const std::exception& e) {
                qaivDebugSOCKET(QStringLiteral("subProcess %1 getResponses 실패(무시): %2").arg(method, QString::fromUtf8(e.what())));
            }
        }
        const QString title = pooledTitle.value_or(tx(data, "boxtitle"));
        if (!sketch) {
            if (has(data, "boxowner") && tx(data, "boxowner") == me && tx(data, "submitter") != me && isDesktop()) {
                qaivDebugBOX(QStringLiteral("[RESPONSE_SUBMITTED] 소유자 데스크톱 로컬 노티 발동 — box:%1 submitter:%2")
                                 .arg(box, tx(data, "submitter")));
                _showBoxResponseLocalNotification(box, title, group, tx(data, "submitter"), tx(data, "submittername"),
                                                  false, QString());
            }
        } else {
            const QString registrant = tx(data, "registrant");
            const QString responder = tx(data, "responder");
            const QString notify = registrant == responder ? tx(data, "boxowner") : responder;
            if (!notify.isEmpty() && notify == me && registrant != me && isDesktop()) {
                qaivDebugBOX(QStringLiteral("[SKETCH_REGISTERED] 스케치 데스크톱 로컬 알림 발동 — box:%1 response:%2 registrant:%3")
                                 .arg(box, tx(data, "responsecode"), registrant));
                _showBoxResponseLocalNotification(box, title, group, registrant, tx(data, "registrantname"), true,
                                                  tx(data, "responsecode"));
            }
        }
    }
    if (!box.isEmpty() && method == QLatin1String("DEL_YN")) {
        const QString del = has(data, "del_yn") ? tx(data, "del_yn") : QStringLiteral("Y");
        if (del == QLatin1String("Y")) {
            providers.removeBoxByCode(box);
            qaivDebugBOX(QStringLiteral("DEL_YN 실시간 박스 제거 ") + box);
        }
    }
    if (group == QLatin1String("0")) group.clear();
    if (!boxSync.boxFetchResultMayApplyNow(*scope, QStringLiteral("BOXMESSAGE refetch"))) co_return;
    if (!group.isEmpty()) {
        co_await boxSync.refreshBoxGroupAfterSignal(group, *scope);
    } else {
        co_await boxSync.updateBoxPoolAllGroups(scope->userCode, QStringLiteral("BOXMESSAGE refetch"), *scope);
    }
    providers.notifyBoxListeners();
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::_showBoxResponseLocalNotification(const QString& boxCode, const QString& boxTitle,
                                                                    const QString& groupCode, const QString& senderCode,
                                                                    const QString& senderName, bool isSketch,
                                                                    const QString& responseCode) {
    using korv_localization::getLocalizedLabel;
    const QString title = boxTitle.isEmpty() ? getLocalizedLabel(QStringLiteral("box_response_notify_title")) : boxTitle;
    QString body;
    if (isSketch) {
        body = senderName.isEmpty() ? getLocalizedLabel(QStringLiteral("box_sketch_notify_body"))
                                    : senderName + getLocalizedLabel(QStringLiteral("box_sketch_notify_body_by"));
    } else if (!senderName.isEmpty()) {
        body = senderName + getLocalizedLabel(QStringLiteral("box_response_notify_body_by"));
    } else if (!boxTitle.isEmpty()) {
        body = QStringLiteral("\"%1\" — %2").arg(boxTitle, getLocalizedLabel(QStringLiteral("box_response_notify_body")));
    } else {
        body = getLocalizedLabel(QStringLiteral("box_response_notify_body"));
    }
    PushMessageRecord record;
    record.data["msgType"] = "BOX_RESPONSE";
    record.data["msgCode"] = isSketch ? "SKETCH_REGISTERED" : "RESPONSE_SUBMITTED";
    record.data["groupCode"] = js(groupCode);
    record.data["boxcode"] = js(boxCode);
    record.data["responsecode"] = js(responseCode);
    record.data["senderCode"] = js(senderCode);
    record.data["pageRoute"] = "box";
    record.notification = PushMessageRecord::Notification{title, body, QStringLiteral("korv_box_channel")};
    ProviderSink::instance().showPushMessageNotification(
        record, QStringLiteral("subProcess_about_task_BOXMESSAGE RESPONSE_SUBMITTED (online local notif)"),
        _monitorState == QLatin1String("MONITOR_ON"));
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_SCHEDULE(korv::Json task) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_SCHEDULE(%1)").arg(dumpText(task)));
    if (!has(task, "data")) co_return;
    try {
        const auto schedules = co_await ProviderSink::instance().getChatSchedules2(myCode());
        qaivDebugSOCKET(QStringLiteral("TASK_UPDATE_SCHEDULE.getChatSchedules2: count=%1").arg(schedules.size()));
        _publishTask(QStringLiteral("TASK_UPDATE_SCHEDULE"));
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_SCHEDULE ERROR: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_EMOTION(korv::Json task) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_EMOTION(%1)").arg(dumpText(task)));
    const korv::Json* data = jr::member(task, "data");
    if (!data) co_return;
    try {
        co_await ProviderSink::instance().getEmotionAsList(myCode(), tx(*data, "roomcode"));
        _publishTask(QStringLiteral("TASK_UPDATE_EMOTION"));
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_EMOTION ERROR: ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_SCH_MEAL_UPDATE(const korv::Json& task) {
    try {
        korv::Json map = korv::Json::object();
        if (task.is_object()) {
            const korv::Json* data = jr::member(task, "data");
            map = data && data->is_object() ? *data : task;
        }
        qaivDebugSCHOOL(QStringLiteral("[SCH_MEAL_UPDATE] 신호 수신: ") + dumpText(map));
        schoolMealUpdateNotifier().setValue(
            QJsonDocument::fromJson(QByteArray::fromStdString(map.dump())).object().toVariantMap());
    } catch (const std::exception& e) {
        qaivDebugSCHOOL(QStringLiteral("[SCH_MEAL_UPDATE] 처리 오류(무시): ") + QString::fromUtf8(e.what()));
    }
}

// ---------------------------------------------------------------- group, user, preference, record

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_USER_BLOCK(const korv::Json& task) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_USER_BLOCK( %1 )").arg(dumpText(task)));
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_USER_BLOCK");
    const korv::Json& data = task.at("data");
    const korv::Json& methodValue = data.at("method");
    if (!methodValue.is_string()) throw std::runtime_error("method is not text");
    const QString method = jr::qstr(methodValue.get<std::string>());
    const QString blocker = tx(data, "blocker_usercode");
    const QString blocked = tx(data, "blocked_usercode");
    const QString me = myCode();
    auto& session = SessionSink::instance();
    if (blocker == me) {
        session.setUserBlockedLocal(blocked, method == QLatin1String("ADD"));
        korv::runDetached(session.syncMyBlockedUserCodesDelta(), "blocked users delta");
        notifyListeners();
        return;
    }
    auto& pool = KORV_GROUP_PROVIDER::instance().userPool();
    if (method == QLatin1String("ADD")) {
        User login = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        if (!login.blockersUserCodes.contains(blocker)) {
            login.blockersUserCodes << blocker;
            KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(login);
        }
        for (const auto& u : pool) {
            if (!u) continue;
            if (u->userCode == me && !u->blockersUserCodes.contains(blocker)) u->blockersUserCodes << blocker;
            if (u->userCode == blocker && !u->blockedUserCodes.contains(me)) u->blockedUserCodes << me;
        }
    } else if (method == QLatin1String("REMOVE")) {
        User login = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
        if (login.blockersUserCodes.removeOne(blocker)) KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(login);
        for (const auto& u : pool) {
            if (!u) continue;
            if (u->userCode == me) u->blockersUserCodes.removeAll(blocker);
            if (u->userCode == blocker) u->blockedUserCodes.removeAll(me);
        }
    }
    notifyListeners();
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_INTEREST_GROUP(const korv::Json& task) {
    try {
        const korv::Json& data = task.at("data");
        const korv::Json& action = data.at("action");
        const korv::Json& group = data.at("groupCode");
        if (!action.is_string() || !group.is_string()) throw std::runtime_error("action or groupCode is not text");
        const QString a = jr::qstr(action.get<std::string>());
        const QString g = jr::qstr(group.get<std::string>());
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_INTEREST_GROUP() action:%1 groupCode:%2").arg(a, g));
        auto& session = SessionSink::instance();
        if (a == QLatin1String("add") && !session.isInterestGroup(g)) {
            korv::runDetached(session.loadInterestGroups(myCode()), "interest groups");
        } else if (a == QLatin1String("remove") && session.isInterestGroup(g)) {
            session.removeInterestGroup(g);
        }
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_INTEREST_GROUP() error: ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_USER_ROOM_PREFERENCE_UPDATED(const korv::Json& task) {
    try {
        if (!task.is_object()) return;
        const korv::Json* dataValue = jr::member(task, "data");
        if (!dataValue || !dataValue->is_object()) return;
        const korv::Json data = *dataValue;
        const QString user = tx(data, "usercode");
        const QString roomCode = tx(data, "roomcode");
        const QString origin = tx(data, "originDeviceUuid");
        if (user.isEmpty() || roomCode.isEmpty() || user != myCode()) return;
        const QString device = _deviceUuid();
        if (!origin.isEmpty() && !device.isEmpty() && origin == device) return;
        const korv::Json* pref = jr::member(data, "preference");
        if (!pref || !pref->is_object()) return;
        const auto room = PoolSink::instance().chatRoom(roomCode);
        if (!room) return;
        bool changed = false;
        const auto applyFlag = [&](const char* key, bool& field) {
            const korv::Json* v = jr::member(*pref, key);
            if (!v) return;
            const bool value = v->is_boolean() && v->get<bool>();
            if (value != field) {
                field = value;
                changed = true;
            }
        };
        applyFlag("mute", room->mute);
        applyFlag("pined", room->pined);
        applyFlag("favorite", room->favorite);
        if (const korv::Json* tags = jr::member(*pref, "tags")) {
            QStringList list;
            if (tags->is_array()) {
                for (const auto& t : *tags) list << jr::textForm(t);
            }
            const bool same = list.size() == room->tags.size() &&
                              QSet<QString>(list.begin(), list.end()) == QSet<QString>(room->tags.begin(), room->tags.end());
            if (!same) {
                room->tags = list;
                changed = true;
            }
        }
        if (!changed) return;
        room->modifydate = korv::nowMicros();
        notifyListeners();
    } catch (const std::exception& e) {
        qaivDebugSOCKET(QStringLiteral("subProcess_about_task_USER_ROOM_PREFERENCE_UPDATED error: ") +
                        QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_GROUP_INFORMATION(korv::Json task,
                                                                                      std::optional<QString> sender) {
    const korv::Json data = task.value("data", korv::Json::object());
    const korv::Json* methodValue = jr::member(data, "method");
    if (methodValue && !methodValue->is_string() && !methodValue->is_null()) throw std::runtime_error("method is not text");
    const QString method = methodValue && methodValue->is_string() ? jr::qstr(methodValue->get<std::string>()) : QString();
    const QString group = tx(data, "groupcode");
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_GROUP_INFORMATION( %1 %2 %3 sender:%4")
                        .arg(tx(task, "taskcode"), method, group, sender.value_or(QStringLiteral("null"))));
    static const QStringList methods = {QStringLiteral("REMOVE"), QStringLiteral("UPATE"), QStringLiteral("UPDATE"),
                                        QStringLiteral("CREATE")};
    if (method.isEmpty() || group.isEmpty() || !methods.contains(method)) co_return;
    const auto groups = co_await PoolSink::instance().getGroup(myCode());
    co_await SessionSink::instance().set_UserGroups_And_Update_UserPool(groups, false);
    if (method != QLatin1String("REMOVE")) korv::runDetached(AudienceSink::instance().refreshIfLoaded(group), "audience");
    _publishTask(QStringLiteral("TASK_") + tx(task, "taskcode"));
    groupInfoUpdates.setValue(GroupInfoUpdateEvent{group, sender});
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_AUDIENCE_PROFILE(const korv::Json& task) {
    try {
        if (!task.is_object()) return;
        const korv::Json* dataValue = jr::member(task, "data");
        if (!dataValue || !dataValue->is_object()) return;
        const korv::Json& data = *dataValue;
        const QString method = tx(data, "method");
        const QString group = tx(data, "groupcode");
        if (group.isEmpty()) return;
        qaivDebugAUDIENCE(QStringLiteral("[AUDIENCE_PROFILE] 수신 method=%1 group=%2").arg(method, group));
        if (method == QLatin1String("ASSIGN")) {
            const QString target = tx(data, "targetusercode");
            if (target.isEmpty()) return;
            bool mine = false;
            for (const auto& g : KORV_INTERFACE_PROVIDER::instance().getUserGroup(group)) {
                const auto me = room_group_context::meInGroup(*g);
                if (me && me->userCode == target) mine = true;
            }
            if (mine) {
                korv::runDetached(_audienceReReadOwn(group, target), "audience re-read");
                return;
            }
            const auto pooled = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(group, target);
            if (pooled && pooled->userCode == target && pooled->del_yn != QLatin1String("Y") && !pooled->isDeleted) {
                pooled->audienceProfileId = tx(data, "profileid");
                AudienceSink::instance().notifyListeners();
            }
            return;
        }
        korv::runDetached(AudienceSink::instance().refreshIfLoaded(group), "audience refresh");
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("subProcess_about_task_AUDIENCE_PROFILE error: ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::_audienceReReadOwn(QString groupCode, QString target) {
    try {
        const auto answer = co_await SessionSink::instance().getUserByGroupCode(groupCode, target);
        if (answer.isEmpty()) co_return;
        const auto pooled = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(groupCode, target);
        if (pooled && pooled->userCode == target && pooled->del_yn != QLatin1String("Y") && !pooled->isDeleted) {
            pooled->audienceProfileId = answer.first().audienceProfileId;
            AudienceSink::instance().notifyListeners();
        }
    } catch (const std::exception& e) {
        qaivDebugAUDIENCE(QStringLiteral("[AUDIENCE_PROFILE] 내 배정 재조회 실패(무시): ") + QString::fromUtf8(e.what()));
    }
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_EDR(const korv::Json& task) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_EDR( %1 )").arg(dumpText(task)));
    const auto doc = currentEdrCode();
    if (!doc) {
        qaivDebugSOCKET(QStringLiteral("현재 열람중인 생기부 문서 정보가 없음"));
        return;
    }
    shouldExecFunction_Task_Trigger = QStringLiteral("TASK_EDR");
    // A signal without its document is ignored, not an error of the link.
    const korv::Json* infoValue = jr::member(task, "edrinfo");
    if (!infoValue || !infoValue->is_object() || !has(*infoValue, "edrcode")) {
        qaivDebugSOCKET(QStringLiteral("EDR_TASK without edrinfo/edrcode ignored"));
        return;
    }
    const korv::Json& info = *infoValue;
    if (tx(info, "edrcode") != *doc) return;
    qaivDebugSOCKET(QStringLiteral("내가 열람 중인 문서가 변경되었음."));
    korv::runDetached(updateModifiedDataScopePool(info), "edr pool update");
}

QCoro::Task<void> KORV_SOCKETSERVICE_PROVIDER::updateModifiedDataScopePool(korv::Json edrInfo) {
    const QString scope = tx(edrInfo, "updatescope");
    auto& edr = EdrSink::instance();
    const QString doc = currentEdrCode().value_or(QString());
    const auto logChanged = [&] { qaivDebugSOCKET(scope + QStringLiteral(" 에 변화 있었음")); };
    const QString by = QStringLiteral("소켓 서버에 의한 ");
    if (scope == QLatin1String("EDR_MAIN")) {
        logChanged();
        co_await edr.updateEdrMainPool();
    } else if (scope == QLatin1String("EDR_TAB")) {
        logChanged();
        co_await edr.updateEdrTabPool(doc, by + QStringLiteral("Tab 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_SECTION")) {
        logChanged();
        co_await edr.updateEdrSectionPool(edr.tabCodeList(), by + QStringLiteral("EdrSection 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_ACTIVITY")) {
        logChanged();
        co_await edr.updateEdrActivityPool(edr.sectionCodeList(), by + QStringLiteral("EdrActivity 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_ACTIVITY_CONTENT")) {
        logChanged();
        co_await edr.updateEdrActivityContentPool(edr.activityCodeList(), by + QStringLiteral("EdrActivityContent 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_PERMISSION")) {
        logChanged();
        co_await edr.updateEdrPermissionPool(myCode(), by + QStringLiteral("Permission 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_USER")) {
        logChanged();
        co_await edr.updateEdrUserPool(doc, by + QStringLiteral("EDR_USER 데이터 동기화"));
    } else if (scope == QLatin1String("EDR_FINAL")) {
        logChanged();
        co_await edr.updateEdrFinalPool(doc, by + QStringLiteral("EDR_FINAL 데이터 동기화"));
    }
}

// ---------------------------------------------------------------- board and briefing

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_BOARD_COMMENT(const korv::Json& task, const QString& groupCode) {
    qaivDebugSOCKET(QStringLiteral("subProcess_about_task_BOARD_COMMENT(%1)").arg(dumpText(task)));
    const korv::Json* dataValue = jr::member(task, "data");
    if (!dataValue || dataValue->is_null()) return;
    const korv::Json& data = *dataValue;
    const korv::Json* comment = jr::member(data, "comment");
    QString author;
    if (comment && comment->is_object()) {
        author = tx(*comment, "USER_CODE");
        if (author.isEmpty()) author = tx(*comment, "userCode");
    }
    if (!author.isEmpty() && author == myCode()) return;
    lastBoardCommentSignal = data;
    _publishTask(QStringLiteral("TASK_BOARD_COMMENT"));
    _showBoardCommentDesktopNotification(data, groupCode);
}

namespace {
QString firstOf(const korv::Json& map, const char* a, const char* b) {
    const QString first = tx(map, a);
    return first.isEmpty() ? tx(map, b) : first;
}

QString titleWithGroup(const QString& name, const QString& groupCode) {
    const auto groups = KORV_INTERFACE_PROVIDER::instance().getUserGroup(groupCode);
    if (!groups.isEmpty() && KORV_GROUP_PROVIDER::instance().userGroups().size() > 1) {
        return QStringLiteral("%1 (%2)").arg(name, groups.first()->groupName);
    }
    return name;
}
}  // namespace

void KORV_SOCKETSERVICE_PROVIDER::_showBoardCommentDesktopNotification(const korv::Json& data, const QString& groupCode) {
    if (tx(data, "action") != QLatin1String("CREATE")) return;
    const QString recipient = tx(data, "recipientCode");
    if (!recipient.isEmpty() && recipient != myCode()) return;
    const QString article = tx(data, "articleId");
    const korv::Json* commentValue = jr::member(data, "comment");
    if (article.isEmpty() || !commentValue || commentValue->is_null()) return;
    if (!commentValue->is_object()) throw std::runtime_error("comment is not a map");
    const korv::Json& comment = *commentValue;
    const QString author = firstOf(comment, "USER_CODE", "userCode");
    const QString name = firstOf(comment, "USER_NAME", "userName");
    QString text = firstOf(comment, "CONTENT", "content");
    const QString commentId = firstOf(comment, "COMMENT_ID", "commentId");
    if (text.size() > 80) text = text.left(80) + QStringLiteral("...");
    PushMessageRecord record;
    record.data["msgType"] = "board_comment";
    record.data["groupCode"] = js(groupCode);
    record.data["boardId"] = js(tx(data, "boardId"));
    record.data["articleId"] = js(article);
    record.data["commentId"] = js(commentId);
    record.data["senderCode"] = js(author);
    record.notification =
        PushMessageRecord::Notification{titleWithGroup(name, groupCode), text, QStringLiteral("korv_board_comment_channel")};
    ProviderSink::instance().showPushMessageNotification(record,
                                                         QStringLiteral("subProcess_about_task_BOARD_COMMENT (desktop foreground)"),
                                                         _monitorState == QLatin1String("MONITOR_ON"));
}

void KORV_SOCKETSERVICE_PROVIDER::subProcess_about_task_PROJECT_BRIEFING_PUSH(const std::optional<korv::Json>& task) {
    if (!task) return;
    const korv::Json* dataValue = jr::member(*task, "data");
    if (!dataValue || !dataValue->is_object()) return;
    const korv::Json data = *dataValue;
    const QString recipient = tx(data, "recipientCode");
    if (!recipient.isEmpty() && recipient != myCode()) return;
    const QString room = tx(data, "roomCode");
    if (room.isEmpty()) return;
    const korv::Json* titleValue = jr::member(data, "title");
    const QString title = titleValue && titleValue->is_string() ? tx(data, "title")
                                                                : korv_localization::getLocalizedLabel(QStringLiteral("briefing_title"));
    const korv::Json* bodyValue = jr::member(data, "body");
    const QString body = bodyValue && bodyValue->is_string() ? tx(data, "body") : QString();
    PushMessageRecord record;
    record.data["msgType"] = "PROJECT_BRIEFING";
    record.data["groupCode"] = js(tx(data, "groupCode"));
    record.data["roomCode"] = js(room);
    record.data["briefingDate"] = js(tx(data, "briefingDate"));
    record.data["title"] = js(title);
    record.data["body"] = js(body);
    record.notification = PushMessageRecord::Notification{title, body, QStringLiteral("qaiv_message_channel")};
    ProviderSink::instance().showPushMessageNotification(record, QStringLiteral("subProcess_about_task_PROJECT_BRIEFING_PUSH (desktop)"),
                                                         _monitorState == QLatin1String("MONITOR_ON"));
}
