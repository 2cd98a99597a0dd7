#include "library_statusManager/box_recivers_object.h"

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/korv_chat_data.h"

namespace box_recivers_detail {
// The text codes of an array member, each once, in first-seen order; any
// other value gives none.
QStringList distinctCodes(const korv::Json& map, const char* key) {
    QStringList out;
    const korv::Json* list = korv::json::member(map, key);
    if (!list || !list->is_array()) return out;
    for (const korv::Json& v : *list) {
        const QString code = korv::json::textForm(v);
        if (!out.contains(code)) out << code;
    }
    return out;
}

// The member in the group; none for the pool's stand-ins (code "0", or a
// record marked deleted for a code it does not know).
UserPtr resolveMember(const QString& groupcode, const QString& code) {
    const UserPtr user = KORV_GROUP_PROVIDER::instance().PickUserFromPool(groupcode, code);
    if (!user || user->userCode == QLatin1String("0") || user->isDeleted) return nullptr;
    return user;
}
}  // namespace box_recivers_detail

BoxReciversObject BoxReciversObject::fromJson(const QString& boxcode, const korv::Json& map) {
    BoxReciversObject r;
    r.boxcode = boxcode;
    r.groupcode = korv::json::textForm(map, "groupcode", QStringLiteral("0"));
    r.userCodeList = box_recivers_detail::distinctCodes(map, "userlist");
    r.roomCodeList = box_recivers_detail::distinctCodes(map, "roomlist");
    for (const QString& code : std::as_const(r.userCodeList)) {
        if (const UserPtr user = box_recivers_detail::resolveMember(r.groupcode, code)) r.userList << user;
    }
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    // The registry follows the room structure once, not once per room.
    if (!r.roomCodeList.isEmpty()) session.getAllChatData();
    for (const QString& code : std::as_const(r.roomCodeList)) {
        if (const auto chatData = session.getChatDataByRoomCode(code, false)) {
            if (RoomMainPtr room = chatData->getRoomInfo()) r.roomList << room;
        }
    }
    return r;
}

korv::Json BoxReciversObject::toJson() const {
    korv::Json users = korv::Json::array();
    for (const QString& code : userCodeList) users.push_back(code.toStdString());
    korv::Json rooms = korv::Json::array();
    for (const QString& code : roomCodeList) rooms.push_back(code.toStdString());
    korv::Json m = korv::Json::object();
    m["groupcode"] = groupcode.toStdString();
    m["boxcode"] = boxcode.toStdString();
    m["userlist"] = std::move(users);
    m["roomlist"] = std::move(rooms);
    return m;
}

QList<UserPtr> BoxReciversObject::getTargetUserList(const QStringList& answeringMembers) {
    QStringList codes;
    if (!userCodeList.isEmpty()) {
        for (const QString& code : std::as_const(userCodeList)) {
            if (!codes.contains(code)) codes << code;
        }
    } else {
        userCodeList = answeringMembers;
        codes = answeringMembers;
    }
    QList<UserPtr> users;
    for (const QString& code : std::as_const(codes)) {
        if (const UserPtr user = box_recivers_detail::resolveMember(groupcode, code)) users << user;
    }
    userList = users;
    return users;
}

QList<std::shared_ptr<KorvChatData>> BoxReciversObject::getTargetChatDataList() const {
    QList<std::shared_ptr<KorvChatData>> out;
    if (roomCodeList.isEmpty()) return out;
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.getAllChatData();
    QStringList seen;
    for (const QString& code : roomCodeList) {
        if (seen.contains(code)) continue;
        seen << code;
        if (auto chatData = session.getChatDataByRoomCode(code, false)) out << chatData;
    }
    return out;
}
