#include "library_statusManager/room_title_helper.h"

#include "common/user_display_names.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/image_url.h"
#include "models/json_read.h"
#include "models/room_main.h"
#include "models/user.h"

namespace room_title_work {

using korv::Json;

struct RoomTitleWork {
    RoomMain& room;
    KORV_INTERFACE_PROVIDER& session = KORV_INTERFACE_PROVIDER::instance();
    QString me = session.loginUserInfo().userCode;
    QString title;
    QString image;
    QString thumb;

    UserPtr pick(const QString& userCode) const { return session.PickUserFromPool(room.groupcode, userCode, true); }
    // The first entry of members, in the sorted order, that is not the signed-in user.
    UserPtr firstOther() const {
        for (const UserPtr& m : std::as_const(room.members)) {
            if (m && m->userCode != me) return m;
        }
        return nullptr;
    }
    // Title, name and search text from the title; images from the user.
    void storeFrom(const User& user) {
        room.roomname = title;
        room.searching_table = title;
        image = user.userImage;
        thumb = user.userImagethumb;
        room.roomimage = image;
        room.roomimagethumb = thumb;
    }
    // "<first other's name> and <n - 2> people", the search text listing every member.
    void titleForMany(const User& partner) {
        const qsizetype n = room.members.size();
        title = partner.userName +
                korv_localization::getLocalizedLabelWithParams(
                    QStringLiteral("room_title_more_members"),
                    {{QStringLiteral("count"), QString::number(n - 2)},
                     {QStringLiteral("unit"), korv_localization::getLocalizedLabel(QStringLiteral("people_count_unit"))}});
        room.roomname.clear();
        room.searching_table.clear();
        appendMemberNames();
    }
    void appendMemberNames() {
        for (const UserPtr& m : std::as_const(room.members)) {
            room.searching_table += getUserNameFromInfomation(m.get()) + QLatin1Char(',');
        }
    }
};

User unknownUserInfo() {
    User u;
    u.userCode = QStringLiteral("0");
    u.userName = korv_localization::getLocalizedLabel(QStringLiteral("unknown_user"));
    return u;
}

Json titleMap(const QString& title, const QString& thumb, const QString& image, const QStringList& unknown) {
    Json codes = Json::array();
    for (const QString& c : unknown) codes.push_back(c.toStdString());
    return Json{{"titleName", title.toStdString()},
                {"thumbImage", thumb.toStdString()},
                {"roomImage", image.toStdString()},
                {"unKnownCodes", std::move(codes)}};
}

Json personalRoomTitle(RoomTitleWork& w) {
    RoomMain& room = w.room;
    if (room.members.isEmpty()) room.memberSetupCompletion();
    auto partner = std::make_shared<User>(unknownUserInfo());
    const QString& kind = room.private_;
    if (kind == QLatin1String("1")) {
        partner = w.session.loginUserPtr();
        w.title = partner->userName;
        w.storeFrom(*partner);
    } else if (kind == QLatin1String("2")) {
        if (w.me == QLatin1String("1")) {
            // The assistant account itself: the room is named after its human partner.
            QString other;
            for (const QString& c : std::as_const(room.memberCodes)) {
                if (c != QLatin1String("1")) {
                    other = c;
                    break;
                }
            }
            if (!other.isEmpty()) {
                partner = w.pick(other);
                w.title = getUserNameFromInfomation(partner.get());
            } else {
                partner = w.pick(QStringLiteral("1"));
                w.title = korv_localization::getLocalizedLabelWithParams(
                    QStringLiteral("room_title_no_partner"),
                    {{QStringLiteral("name"), getUserNameFromInfomation(partner.get())}});
            }
        } else {
            partner = w.pick(QStringLiteral("1"));
            w.title = getUserNameFromInfomation(partner.get());
        }
        w.storeFrom(*partner);
    } else if (kind == QLatin1String("3")) {
        // The room model keeps every key of the private information as text,
        // so an empty code is how a missing partner shows.
        const Json* other = korv::json::member(room.private_information, "usercode2");
        if (other && other->is_string() && !other->get_ref<const std::string&>().empty()) {
            partner = w.pick(QString::fromStdString(other->get<std::string>()));
            w.title = getUserNameFromInfomation(partner.get());
        } else if (UserPtr first = w.firstOther()) {
            partner = first;
            w.title = getUserNameFromInfomation(partner.get());
        } else {
            // Nobody but the signed-in user: no partner to name the room after.
            w.title = korv_localization::getLocalizedLabel(QStringLiteral("chatroom_no_partner"));
        }
        w.storeFrom(*partner);
    } else if (kind == QLatin1String("4")) {
        w.title = room.roomname.trimmed();
        if (w.title.isEmpty()) w.title = korv_localization::getLocalizedLabel(QStringLiteral("project_room_check"));
        room.searching_table = w.title;
        partner = w.session.loginUserPtr();
        w.image = room.roomimage.trimmed();
        if (!w.image.isEmpty()) {
            w.thumb = RoomMain::thumbUrlFromRoomImageUrl(w.image);
        } else {
            w.image = korv::imageUrl(QStringLiteral("room"), room.roomcode);
            w.thumb = korv::imageUrl(QStringLiteral("roomthumb"), room.roomcode);
        }
        room.roomimage = w.image;
        room.roomimagethumb = w.thumb;
    } else if (kind == QLatin1String("0")) {
        const qsizetype n = room.members.size();
        if (n <= 1) {
            w.title = korv_localization::getLocalizedLabel(QStringLiteral("chatroom_no_partner"));
            w.image = korv::imageUrl(QStringLiteral("user"), QStringLiteral("default"));
            w.thumb = korv::imageUrl(QStringLiteral("userthumb"), QStringLiteral("default"));
            room.roomimage = w.image;
            room.roomimagethumb = w.thumb;
            room.roomname = w.title;
            room.searching_table = w.title;
        } else if (UserPtr first = w.firstOther()) {
            partner = first;
            if (n == 2) {
                w.title = getUserNameFromInfomation(partner.get());
                w.storeFrom(*partner);
            } else {
                w.titleForMany(*partner);
                w.image = partner->userImage;
                w.thumb = partner->userImagethumb;
                room.roomimage = w.image;
                room.roomimagethumb = w.thumb;
            }
        }
    }
    if (kind != QLatin1String("4") && !room.overrideRoomImage.isEmpty()) {
        w.image = room.overrideRoomImage;
        w.thumb = room.overrideRoomImage;
        room.roomimagethumb = room.overrideRoomImage;
    }
    if (!w.image.isEmpty()) room.displayRoomImage = w.image;
    QStringList unknown;
    if (partner->userCode == QLatin1String("0") && !room.members.isEmpty()) {
        if (UserPtr first = w.firstOther()) unknown << first->userCode;
    }
    if (room.displayRoomName != w.title) room.displayRoomName = w.title;
    return titleMap(w.title, w.thumb, w.image, unknown);
}

Json sharedRoomTitle(RoomTitleWork& w) {
    RoomMain& room = w.room;
    room.searching_table = korv_localization::getLocalizedLabel(QStringLiteral("room_title_our_room"));
    const qsizetype n = room.members.size();
    const UserPtr first = w.firstOther();
    if (n <= 1 || !first) {
        w.title = korv_localization::getLocalizedLabel(QStringLiteral("chatroom_no_partner"));
        room.roomname = w.title;
        room.searching_table = w.title;
    } else if (n == 2) {
        w.title = getUserNameFromInfomation(first.get());
        room.roomname = w.title;
        room.searching_table = w.title;
    } else {
        w.titleForMany(*first);
    }
    w.appendMemberNames();
    room.displayRoomImage = room.roomimage;
    room.roomimagethumb = RoomMain::thumbUrlFromRoomImageUrl(room.roomimage);
    return titleMap(w.title, room.roomimagethumb, room.displayRoomImage, {});
}

}  // namespace room_title_work

korv::Json getAndsetRoomTitle(RoomMain& room) {
    room.members.removeIf([](const UserPtr& u) { return !u || u->userCode == QLatin1String("0"); });
    room.memberSort();
    room_title_work::RoomTitleWork work{room};
    return room.roomtype == QLatin1String("2") ? room_title_work::personalRoomTitle(work)
                                               : room_title_work::sharedRoomTitle(work);
}

namespace room_title_detail {

TitleSource chooseTitleSource(const QString& computed, const QString& server, const QString& own,
                              const QString& privateKind, const QString& roomType) {
    if (privateKind != QLatin1String("4")) {
        if (roomType == QLatin1String("1")) {
            return server.isEmpty() && !computed.isEmpty() ? TitleSource::indexed : TitleSource::main;
        }
        if (!own.isEmpty()) return TitleSource::override_;
    }
    return computed.isEmpty() && !server.isEmpty() ? TitleSource::main : TitleSource::indexed;
}

}  // namespace room_title_detail

QString getRoomTitle(const RoomMain& room, const korv::Json& titleMap) {
    const QString own = room.overrideRoomName.trimmed();
    const QString server = room.roomMainTitle.trimmed();
    const korv::Json* computedValue = korv::json::member(titleMap, "titleName");
    const QString computed = korv::json::textForm(computedValue, QString()).trimmed();
    switch (room_title_detail::chooseTitleSource(computed, server, own, room.private_, room.roomtype)) {
        case TitleSource::override_:
            return own;
        case TitleSource::main:
            return server;
        case TitleSource::indexed:
            break;
    }
    return computed;
}

QString getResolvedRoomName(const RoomMain& room) {
    if (room.private_ == QLatin1String("4")) {
        const QString name = room.roomname.trimmed();
        return name.isEmpty() ? korv_localization::getLocalizedLabel(QStringLiteral("project_room_check")) : name;
    }
    if (room.roomtype == QLatin1String("1")) {
        if (const QString t = room.roomMainTitle.trimmed(); !t.isEmpty()) return t;
        if (const QString t = room.displayRoomName.trimmed(); !t.isEmpty()) return t;
    } else {
        if (const QString t = room.overrideRoomName.trimmed(); !t.isEmpty()) return t;
        if (!room.displayRoomName.isEmpty()) return room.displayRoomName;
    }
    return room.roomname;
}
