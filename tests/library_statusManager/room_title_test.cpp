// Room titles and pictures: what each kind of room is called and shows, and
// which of the computed, server and own names a screen picks.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/room_title_helper.h"
#include "models/image_url.h"
#include "models/room_main.h"
#include "support/session_fixture.h"

namespace {

using korv::Json;

QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
QString moreMembers(int count) {
    return korv_localization::getLocalizedLabelWithParams(
        QStringLiteral("room_title_more_members"),
        {{QStringLiteral("count"), QString::number(count)}, {QStringLiteral("unit"), label("people_count_unit")}});
}

class RoomTitles : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // Signed in as "7" (Me, Ara in the group); "8" and "9" are members of group 100.
        addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Ara"))->userImage = QStringLiteral("me.png");
        const UserPtr b = addPoolUser(QStringLiteral("100"), QStringLiteral("8"), QStringLiteral("Bora"));
        b->userImage = QStringLiteral("b.png");
        b->userImagethumb = QStringLiteral("b_t.png");
        addPoolUser(QStringLiteral("100"), QStringLiteral("9"), QStringLiteral("Chan"));
    }
    static RoomMain room(const QString& type, const QString& kind, const QStringList& members, Json extra = Json::object()) {
        Json map = {{"roomcode", "55"}, {"groupcode", "100"}, {"roomtype", type.toStdString()},
                    {"private", kind.toStdString()}};
        Json codes = Json::array();
        for (const QString& c : members) codes.push_back(c.toStdString());
        map["membercodes"] = codes;
        for (auto& [k, v] : extra.items()) map[k] = v;
        return RoomMain::fromJson(map);
    }
    static QString text(const Json& map, const char* key) { return QString::fromStdString(map.at(key).get<std::string>()); }
};

TEST_F(RoomTitles, ConversationsAreNamedAfterTheirOtherMembers) {
    RoomMain three = room("2", "0", {"7", "8", "9"});
    Json t = getAndsetRoomTitle(three);
    EXPECT_EQ(text(t, "titleName"), QStringLiteral("Bora") + moreMembers(1));
    EXPECT_EQ(three.searching_table, QStringLiteral("Ara,Bora,Chan,"));
    EXPECT_TRUE(three.roomname.isEmpty());
    EXPECT_EQ(text(t, "roomImage"), QStringLiteral("b.png"));
    EXPECT_EQ(three.displayRoomImage, QStringLiteral("b.png"));
    EXPECT_EQ(three.displayRoomName, text(t, "titleName"));

    RoomMain two = room("2", "0", {"7", "8"});
    t = getAndsetRoomTitle(two);
    EXPECT_EQ(text(t, "titleName"), QStringLiteral("Bora"));
    EXPECT_EQ(two.roomname, QStringLiteral("Bora"));
    EXPECT_EQ(two.searching_table, QStringLiteral("Bora"));
    EXPECT_EQ(text(t, "thumbImage"), QStringLiteral("b_t.png"));

    RoomMain alone = room("2", "0", {"7"});
    t = getAndsetRoomTitle(alone);
    EXPECT_EQ(text(t, "titleName"), label("chatroom_no_partner"));
    EXPECT_EQ(text(t, "roomImage"), korv::imageUrl(QStringLiteral("user"), QStringLiteral("default")));
    EXPECT_EQ(text(t, "thumbImage"), korv::imageUrl(QStringLiteral("userthumb"), QStringLiteral("default")));
    EXPECT_TRUE(t.at("unKnownCodes").empty());

    RoomMain withOther = room("2", "0", {"8"});
    t = getAndsetRoomTitle(withOther);
    EXPECT_EQ(t.at("unKnownCodes"), Json::array({"8"}));

    // A room with an own image shows it as image and thumbnail.
    RoomMain own = room("2", "0", {"7", "8"}, {{"overrideroomimage", "own.png"}});
    t = getAndsetRoomTitle(own);
    EXPECT_EQ(text(t, "roomImage"), own.overrideRoomImage);
    EXPECT_EQ(text(t, "thumbImage"), own.overrideRoomImage);
    EXPECT_EQ(own.roomimagethumb, own.overrideRoomImage);
}

TEST_F(RoomTitles, AssistantOwnAndProjectRooms) {
    const QString assistant = label("ai_agent_name_default");
    RoomMain ai = room("2", "2", {"7", "1"});
    EXPECT_EQ(text(getAndsetRoomTitle(ai), "titleName"), assistant);

    signIn(QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("0"));
    RoomMain seenByAssistant = room("2", "2", {"1"});
    EXPECT_EQ(text(getAndsetRoomTitle(seenByAssistant), "titleName"),
              korv_localization::getLocalizedLabelWithParams(QStringLiteral("room_title_no_partner"),
                                                             {{QStringLiteral("name"), assistant}}));
    signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));

    RoomMain mine = room("2", "1", {"7"});
    EXPECT_EQ(text(getAndsetRoomTitle(mine), "titleName"), QStringLiteral("Me"));

    RoomMain oneToOne = room("2", "3", {"7", "9"}, {{"private_information", {{"usercode2", "8"}}}});
    EXPECT_EQ(text(getAndsetRoomTitle(oneToOne), "titleName"), QStringLiteral("Bora"));
    RoomMain withoutInfo = room("2", "3", {"7", "9"});
    EXPECT_EQ(text(getAndsetRoomTitle(withoutInfo), "titleName"), QStringLiteral("Chan"));

    // A project room without name or image: the fixed title and the
    // server's room images; an own image does not replace them.
    RoomMain project = room("2", "4", {"7", "8"}, {{"roomname", " "}, {"overrideroomimage", "own.png"}});
    const Json t = getAndsetRoomTitle(project);
    EXPECT_EQ(text(t, "titleName"), label("project_room_check"));
    EXPECT_EQ(text(t, "roomImage"), korv::imageUrl(QStringLiteral("room"), QStringLiteral("55")));
    EXPECT_EQ(text(t, "thumbImage"), korv::imageUrl(QStringLiteral("roomthumb"), QStringLiteral("55")));
    EXPECT_EQ(project.roomname, QStringLiteral(" "));
}

TEST_F(RoomTitles, SharedRoomsListEveryMemberInTheirSearchText) {
    RoomMain shared = room("1", "0", {"7", "8", "9"}, {{"roomimage", "r.png"}});
    const Json t = getAndsetRoomTitle(shared);
    EXPECT_EQ(text(t, "titleName"), QStringLiteral("Bora") + moreMembers(1));
    EXPECT_EQ(shared.searching_table, QStringLiteral("Ara,Bora,Chan,Ara,Bora,Chan,"));
    EXPECT_EQ(text(t, "roomImage"), shared.roomimage);
    EXPECT_EQ(text(t, "thumbImage"), RoomMain::thumbUrlFromRoomImageUrl(shared.roomimage));
    EXPECT_TRUE(shared.displayRoomName.isEmpty());
}

TEST_F(RoomTitles, ShownTitleAndResolvedName) {
    const Json computed{{"titleName", "Bora"}};
    const struct {
        const char* type;
        const char* kind;
        const char* server;
        const char* own;
        Json titles;
        const char* shown;
    } cases[] = {
        {"1", "0", "", "", computed, "Bora"},
        {"1", "0", "", "", Json::object(), ""},
        {"1", "0", "Class 3", "Mine", computed, "Class 3"},
        {"2", "0", "", "Mine", computed, "Mine"},
        {"2", "0", "Srv", "", computed, "Bora"},
        {"2", "4", "Srv", "Mine", Json::object(), "Srv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + "/" + c.kind + "/" + c.server + "/" + c.own);
        RoomMain r = room(c.type, c.kind, {}, {{"roommain_title", c.server}, {"overrideroomname", c.own}});
        EXPECT_EQ(getRoomTitle(r, c.titles), QString::fromUtf8(c.shown));
    }

    RoomMain personal = room("2", "0", {}, {{"roomname", "stored"}, {"displayroomname", " "}});
    EXPECT_EQ(getResolvedRoomName(personal), QStringLiteral(" "));
    RoomMain shared = room("1", "0", {}, {{"roomname", "stored"}, {"displayroomname", " "}});
    EXPECT_EQ(getResolvedRoomName(shared), QStringLiteral("stored"));
    RoomMain project = room("2", "4", {}, {{"roomname", ""}});
    EXPECT_EQ(getResolvedRoomName(project), label("project_room_check"));
}

}  // namespace
