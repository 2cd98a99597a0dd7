// The input-method caret correction and the phone's push and call-screen
// decisions, as pure functions.
#include <gtest/gtest.h>

#include "utils/korv_windows_ime_caret_binding.h"
#include "utils/push_background_handler.h"

using korv::Json;
using korv::KorvWindowsImeCaret;
namespace push = korv::push;

TEST(ImeCaret, OnlyACollapsedCaretAtTheStartOfAOneUnitCompositionMoves) {
    const auto state = [](const char* text, int sb, int se, int cb, int ce) {
        return Json{{"text", text}, {"selectionBase", sb}, {"selectionExtent", se}, {"composingBase", cb},
                    {"composingExtent", ce}};
    };
    struct Case {
        const char* name;
        Json in;
        bool corrected;
    };
    const Case cases[] = {
        {"one unit, caret at its start", state("abc한", 3, 3, 3, 4), true},
        {"two composed units", state("abc한글", 3, 3, 3, 5), false},
        {"caret already at the end", state("abc한", 4, 4, 3, 4), false},
        {"a selection, not a caret", state("abc한", 3, 4, 3, 4), false},
        {"no composition", state("abc", 3, 3, -1, -1), false},
        {"composition beyond the text", state("ab", 2, 2, 2, 3), false},
        {"no text member", Json{{"selectionBase", 1}, {"selectionExtent", 1}, {"composingBase", 1}, {"composingExtent", 2}},
         true},
        {"positions as floating numbers", Json{{"selectionBase", 0.0}, {"selectionExtent", 0.0}, {"composingBase", 0.0},
                                               {"composingExtent", 1.0}},
         true},
    };
    for (const Case& c : cases) {
        const auto out = KorvWindowsImeCaret::correctEditingState(c.in);
        ASSERT_EQ(out.has_value(), c.corrected) << c.name;
        if (!out) continue;
        const long long end = KorvWindowsImeCaret::intOf(c.in, "composingExtent");
        EXPECT_EQ((*out)["selectionBase"], end) << c.name;
        EXPECT_EQ((*out)["selectionExtent"], end) << c.name;
        // Everything else as it was, in its order.
        Json rest = *out;
        Json restIn = c.in;
        rest.erase("selectionBase");
        rest.erase("selectionExtent");
        restIn.erase("selectionBase");
        restIn.erase("selectionExtent");
        EXPECT_EQ(rest.dump(), restIn.dump()) << c.name;
    }
}

TEST(PushBackground, LatestMessageCodesOnlyGrowAndTasksLeaveOneMarkerEach) {
    push::BackgroundPrefs prefs;
    for (const char* bad : {"0", "-5", "abc"}) push::bgSaveLatestMsgCode(prefs, "r1", bad);
    EXPECT_TRUE(prefs.values.empty());
    push::bgSaveLatestMsgCode(prefs, "r1", "130");
    push::bgSaveLatestMsgCode(prefs, "r1", "120");
    EXPECT_EQ(push::bgGetLatestMsgCode(prefs, "r1"), 130);
    push::bgSaveLatestMsgCode(prefs, "r2", "100");
    push::bgSaveLatestMsgCode(prefs, "r2", "120");
    EXPECT_EQ(push::bgGetLatestMsgCode(prefs, "r2"), 120);

    const auto task = [&](Json data) { return push::applyBgSyncTask(prefs, data); };
    task({{"taskCode", "MENTION_NOTIFICATION"}, {"roomCode", "r1"}});
    EXPECT_EQ(task({{"taskCode", "MENTION_NOTIFICATION"}, {"roomCode", "r1"}}).logLine,
              QStringLiteral("[BG_SYNC] MENTION_NOTIFICATION: room r1 mentions=2"));
    task({{"taskCode", "UPDATE_ROOMINFO"}, {"roomCode", "r1"}});
    task({{"taskCode", "KICKED_FROM_ROOM"}, {"roomCode", "r1"}});
    EXPECT_EQ(prefs.get("korv_bg_pending_room_updates"), Json::array({"r1"}));
    EXPECT_EQ(task({{"taskCode", "notice_delete"}}).logLine,
              QStringLiteral("[BG_SYNC] notice_delete: room  queued for notice refresh"));
    EXPECT_TRUE(prefs.get("korv_bg_pending_notice_rooms").is_null());
    EXPECT_EQ(task({{"taskCode", "BOXMESSAGE"}, {"groupCode", "g7"}}).boxGroup, QStringLiteral("g7"));
    task({{"taskCode", "SCHEDULE"}});
    EXPECT_EQ(prefs.get("korv_bg_pending_schedule_refresh"), Json(true));
}

TEST(CallScreen, CallKindAndTheEntriesADismissOrANewCallEnds) {
    EXPECT_FALSE(push::isVideoCall(Json{{"data", Json::object()}}));
    EXPECT_FALSE(push::isVideoCall(Json{{"calltype", "teethcall"}}));
    EXPECT_TRUE(push::isVideoCall(Json{{"data", {{"msgType", "videvozu"}}}}));
    const auto label = [](const QString& key) { return key == QLatin1String("call_incoming_request") ? QStringLiteral("{handle} calls") : key; };
    const Json params = push::setupCallKitParams(Json{{"msgType", "videvozu"}, {"data", {{"id", "c1"}, {"handle", "Kim"}, {"senderCode", "u9"}}}}, label);
    EXPECT_EQ(params["type"], 1);
    EXPECT_EQ(params["handle"], "Kim calls");
    EXPECT_EQ(params["extra"]["userId"], "u9");
    EXPECT_EQ(params["ios"]["audioSessionMode"], "videoChat");
    EXPECT_THROW(push::setupCallKitParams(Json{{"msgType", "x"}}, label), std::invalid_argument);

    const QList<Json> entries{Json{{"id", "C1"}, {"isAccepted", true}}, Json{{"id", "c2"}, {"extra", {{"senderCode", "u9"}}}},
                              Json{{"id", "c3"}, {"senderCode", "u9"}}, Json{{"id", "c4"}, {"senderCode", "u9"}, {"answered", true}},
                              Json{{"id", "c5"}, {"senderCode", "u8"}}};
    EXPECT_EQ(push::acceptedHereReason("c7", "raw7", {"raw7"}, "", entries), QStringLiteral("accepted_list"));
    EXPECT_EQ(push::acceptedHereReason("c2", "", {}, "C2", entries), QStringLiteral("current_call"));
    EXPECT_EQ(push::acceptedHereReason("c1", "", {}, "", entries), QStringLiteral("callkit_accepted"));
    EXPECT_EQ(push::acceptedHereReason("c2", "", {}, "", entries), QString());
    // A new call from u9: its older unanswered entries end; the answered one
    // and the current call stay.
    EXPECT_EQ(push::staleCallsOfSender("c9", "u9", "c3", entries), QStringList{"c2"});
    EXPECT_EQ(push::staleCallsOfSender("c9", "u9", "", entries), (QStringList{"c2", "c3"}));
}
