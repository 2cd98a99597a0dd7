#include "views/mobile_main/chat_list/chat_list_room_actions.h"

#include <QPointer>
#include <QWidget>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "library_widgets/korv_adaptive_alert.h"
#include "library_widgets/korv_dialogs.h"
#include "models/project_room_operations.h"
#include "models/room_main.h"
#include "models/room_operations.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "platform/async.h"
#include "lib_data/http_helpers/http_helper.h"

namespace chat_room_actions {

namespace {
QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

QString arrayText(const korv::Json& record) {
    korv::Json list = korv::Json::array();
    list.push_back(record);
    return QString::fromStdString(list.dump());
}

void snack(QWidget* context, const char* key) {
    lib_korv_ui::showKorvSnackBar(context, label(key), std::chrono::seconds(3));
}
}  // namespace

korv::Json preferenceRecord(KorvChatData& chat) {
    const RoomMainPtr room = chat.getRoomInfo();
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json preference = korv::Json::object();
    preference["mute"] = room && room->mute;
    preference["pined"] = room && room->pined;
    preference["favorite"] = room && room->favorite;
    korv::Json tags = korv::Json::array();
    if (room) {
        for (const QString& tag : room->tags) tags.push_back(tag.toStdString());
    }
    preference["tags"] = tags;
    korv::Json record = korv::Json::object();
    record["editor"] = me.userCode.toStdString();
    record["groupcode"] = chat.groupCode.toStdString();
    record["roomcode"] = room ? room->roomcode.toStdString() : std::string();
    record["usercode"] = me.userCode.toStdString();
    record["preference"] = preference.dump();
    record["roomtype"] = room ? room->roomtype.toStdString() : std::string();
    record["originDeviceUuid"] = KORV_DEVICE_PROVIDER::instance().deviceId().value_or(QString()).toStdString();
    return record;
}

void updataUserRoomPreference(const KorvChatDataPtr& chat) {
    if (!chat || !chat->getRoomInfo()) return;
    const QString body = arrayText(preferenceRecord(*chat));
    const RoomMain room = *chat->getRoomInfo();
    korv::runDetached(
        [](QString text, RoomMain r) -> QCoro::Task<void> {
            std::optional<RoomMain> withRoom(std::move(r));
            co_await model_room::updateUserRoomInformation(std::move(text), std::move(withRoom));
        }(body, room),
        "CHATLIST.preference");
}

QCoro::Task<void> updataUserRoomPreferenceBatch(QList<KorvChatDataPtr> chats) {
    korv::Json list = korv::Json::array();
    for (const auto& chat : chats) {
        if (chat && chat->getRoomInfo()) list.push_back(preferenceRecord(*chat));
    }
    if (list.empty()) co_return;
    const QString body = QString::fromStdString(list.dump());
    co_await model_room::updateUserRoomInformation(body);
}

namespace {
void toggle(const KorvChatDataPtr& chat, bool RoomMain::*flag, const char* preference) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) return;
    room.get()->*flag = !(room.get()->*flag);
    korv::runDetached(setKorvPreferBool(QString::fromLatin1(preference), room->groupcode, room->roomcode, room.get()->*flag),
                      "CHATLIST.togglePreference");
    updataUserRoomPreference(chat);
}
}  // namespace

void toggleRoomMute(const KorvChatDataPtr& chat) { toggle(chat, &RoomMain::mute, "notification_mute"); }
void toggleRoomPin(const KorvChatDataPtr& chat) { toggle(chat, &RoomMain::pined, "notification_pined"); }

korv::Json leaveRecord(const RoomMain& room) {
    const User& me = KORV_INTERFACE_PROVIDER::instance().loginUserInfo();
    korv::Json record = korv::Json::object();
    record["editor"] = me.userCode.toStdString();
    record["roomcode"] = room.roomcode.toStdString();
    record["groupcode"] = me.groupCode.toStdString();
    record["usercode"] = me.userCode.toStdString();
    record["del_yn"] = "Y";
    record["roomname"] = "";
    record["roomimage"] = "";
    record["message"] = "";
    return record;
}

QCoro::Task<bool> leaveRoom(QWidget* context, KorvChatDataPtr chat) {
    const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
    if (!room) co_return false;
    QPointer<QWidget> screen(context);
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const QString roomCode = room->roomcode;
    const bool project = room->private_ == QLatin1String("4");
    bool creator = false;
    if (project) {
        const std::optional<ProjectRoomMeta> meta =
            co_await model_room::getProjectRoomMeta(roomCode, session.loginUserInfo().userCode);
        if (!screen) co_return false;
        if (!meta) {
            snack(screen, "chatlist_room_info_check_failed");
            co_return false;
        }
        creator = meta->isCreator;
        const QString warning = label(creator ? "chat_leave_project_creator_warn" : "chat_leave_project_confirm");
        QCoro::Task<bool> asked = lib_korv_ui::showKorvAdaptiveConfirm(screen, warning, QStringLiteral("caution_wait_label"),
                                                                        QStringLiteral("ok"), QStringLiteral("no"), false);
        const bool first = co_await std::move(asked);
        if (!first || !screen) co_return false;
    }
    QCoro::Task<bool> ask = lib_korv_ui::showKorvAdaptiveConfirm(screen, label("chatroom_leave_confirm"),
                                                                  QStringLiteral("caution_wait_label"),
                                                                  QStringLiteral("chatroom_leave_yes"), QStringLiteral("no"));
    const bool confirmed = co_await std::move(ask);
    if (!confirmed || !screen) co_return false;
    if (creator) {
        const std::unique_ptr<HttpHelper> client = HttpHelper::create();
        const bool closed = co_await client->closeProjectRoom(roomCode);
        if (!screen) co_return false;
        if (!closed) {
            snack(screen, "chatlist_room_close_failed");
            co_return false;
        }
    }
    const LocalDataFence fence;
    bool done = false;
    try {
        // The room leaves this device only once the server took the user out.
        const QString body = arrayText(leaveRecord(*room));
        const std::optional<QString> answer = co_await model_room::updateUserRoomInformation(body);
        if (!answer) throw std::runtime_error("the server did not take the leave");
        if (fence.stale()) co_return false;
        // The members hear of the change only once it happened.
        KORV_SOCKETSERVICE_PROVIDER::instance().sendTaskSignal_UPDATE_ROOMINFO(*room);
        QStringList mine = session.loginUserInfo().userRoomOur.split(QLatin1Char(','), Qt::SkipEmptyParts);
        mine.removeOne(roomCode);
        User me = session.loginUserInfo();
        me.userRoomOur = mine.join(QLatin1Char(','));
        session.setLoginUserInfo(me);
        QList<KorvChatDataPtr>& personal = session.personalUserChatData();
        const auto it = std::find_if(personal.begin(), personal.end(), [&](const KorvChatDataPtr& c) {
            const RoomMainPtr r = c ? c->getRoomInfo() : nullptr;
            return r && r->roomcode == roomCode;
        });
        if (it != personal.end()) {
            const KorvChatDataPtr held = *it;
            co_await held->removeChatData();
            if (fence.stale()) co_return false;
            session.personalUserChatData().removeOne(held);
        }
        const auto drop = [&](QList<RoomMainPtr>& list) {
            list.removeIf([&](const RoomMainPtr& r) { return r && r->roomcode == roomCode; });
        };
        drop(session.roomStructure().public_);
        drop(session.roomStructure().personal);
        const QStringList gone{roomCode};
        if (KorvDatabaseHelper* db = session.databaseHelper()) co_await db->deleteRoomAndMessages(gone);
        if (fence.stale()) co_return false;
        const std::optional<QString> anyGroup;
        co_await SCHEDULE_INTERFACE_PROVIDER::instance().purgeSchedules(anyGroup, gone);
        session.getAllChatData();
        done = true;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("채팅방 나가기 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!done && screen) showKorvAdaptiveAlert(screen, label("notification"), label("chatroom_leave_failed"));
    co_return done;
}

}  // namespace chat_room_actions
