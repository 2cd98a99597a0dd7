// The box records: content items, sketch values, boxes and responses read
// from every accepted form and written back byte for byte, the box rules,
// the approval information and the information panel's choices.
#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/json_read.h"
#include "models/user.h"
#include "support/scoped_time_zone.h"
#include "support/test_clock.h"
#include "views/desktop_main/box/models/box_content_item.h"
#include "views/desktop_main/box/models/box_information_policy.h"
#include "views/desktop_main/box/models/box_main.h"
#include "views/desktop_main/box/models/box_pools.h"
#include "views/desktop_main/box/models/box_sketch_value.h"

using korv::Json;

namespace {

Json recordItemJson() {
    return Json{{"pageindex", 0}, {"index", 3},          {"px", 10.0},     {"py", 20.5},          {"width", 100},
                {"height", 40},   {"focus", false},      {"isselected", true}, {"bnecessity", true}, {"isalterflag", false},
                {"targetgroupid", 0}};
}

Json recordBoxJson(const char* code = "900", const char* type = "BOXMESSAGE") {
    return Json{{"boxcode", code},
                {"groupcode", "100"},
                {"usercode", "7"},
                {"type", type},
                {"title", "Plan"},
                {"insertdate", "2024-03-05 07:08:09.123Z"},
                {"moditydate", "2024-03-06T07:08:09.123456Z"}};
}

Json recordResponseJson(const char* rescode, const char* user, const char* status) {
    return Json{{"rescode", rescode},   {"groupcode", "100"},
                {"sendercode", "7"},    {"boxcode", "900"},
                {"usercode", user},     {"status", status},
                {"insertdate", "2024-03-05 07:08:09.000Z"}, {"moditydate", "2024-03-05 07:08:10.000Z"}};
}

korv::TimePoint recordAt(const char* text) { return *korv::parseDateTime(std::string_view(text)); }

void signInAs(const char* code) {
    User me;
    me.userCode = QString::fromLatin1(code);
    KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
}

}  // namespace

// ---- content items

TEST(BoxContentItem, ReadsDefaultsAndWritesItsFixedForm) {
    const MovableBoxData item = MovableBoxData::fromJson(recordItemJson());
    EXPECT_EQ(item.parentindex, -1);
    EXPECT_EQ(item.limitcount, -1);
    EXPECT_EQ(item.color, 0xFF6EA9E6u);
    EXPECT_FALSE(item.visible);
    EXPECT_TRUE(item.acceptsinput);
    EXPECT_FALSE(item.sketchenabled);
    EXPECT_EQ(item.align, QStringLiteral("CENTER"));
    EXPECT_TRUE(item.storedItem);

    const Json written = item.toJson();
    EXPECT_EQ(written.dump(),
              R"({"px":10.0,"py":20.5,"width":100.0,"height":40.0,"fontscale":1.0,"pageindex":0,"index":3,)"
              R"("parentindex":-1,"color":"#6EA9E6","visible":false,"focus":false,"isselected":false,"type":"text",)"
              R"("name":"","value":null,"bnecessity":true,"isalterflag":false,"acceptsinput":true,"imagefit":"cover",)"
              R"("sketchenabled":false,"sketchbg":"image","sketchbgcolor":"#FFFFFFFF","checkboxscale":1.0,)"
              R"("limitcount":-1,"targetgroupid":0,"targetuserid":"","targetusercodes":[],"forwardsusercodes":[],)"
              R"("listitems":[],"radioitems":[],"formatitems":[],"formatcode":"","align":"CENTER"})");
    EXPECT_EQ(MovableBoxData::fromJson(written).toJson(), written);
}

TEST(BoxContentItem, ColoursAlignmentsAndOptionalTexts) {
    Json j = recordItemJson();
    j["color"] = "#84C7AE";
    j["align"] = "LEFT";
    j["formdescription"] = 5;
    EXPECT_EQ(MovableBoxData::fromJson(j).toJson()["color"], "#84C7AE");
    EXPECT_EQ(MovableBoxData::fromJson(j).align, QStringLiteral("CENTER_LEFT"));
    EXPECT_FALSE(MovableBoxData::fromJson(j).toJson().contains("formdescription"));
    j["align"] = "left";
    EXPECT_EQ(MovableBoxData::fromJson(j).align, QStringLiteral("CENTER"));

    // Half-transparent colours lose their alpha on writing and read back opaque.
    EXPECT_EQ(ColorUtils::colorToHex(0x8012AB34), QStringLiteral("#12AB34"));
    EXPECT_EQ(ColorUtils::colorFromString(QStringLiteral("#12AB34")), 0xFF12AB34u);
    EXPECT_EQ(ColorUtils::colorFromString(QStringLiteral("8012AB34")), 0x8012AB34u);

    const struct {
        const char* key;
        Json value;
    } broken[] = {{"px", "10"}, {"index", 1.5}, {"focus", 0}, {"color", "pink"}, {"listitems", Json::array({1})}};
    for (const auto& b : broken) {
        Json bad = recordItemJson();
        bad[b.key] = b.value;
        EXPECT_THROW(MovableBoxData::fromJson(bad), korv::RecordParseError) << b.key;
    }
}

TEST(BoxContentItem, CopiesKeepIdentityAndClearWithEmptyTexts) {
    Json j = recordItemJson();
    j["daterangeend"] = "2024-01-02";
    j["value"] = "x";
    const MovableBoxData item = MovableBoxData::fromJson(j);
    MovableBoxData::Changes changes;
    changes.dateRangeEnd = QString();
    changes.value = Json("");
    const MovableBoxData copy = item.copyWith(changes);
    EXPECT_FALSE(copy.daterangeend.has_value());
    EXPECT_FALSE(copy.value.has_value());
    EXPECT_TRUE(copy.sameItem(item));
    EXPECT_FALSE(MovableBoxData::fromJson(j).sameItem(item));
}

// ---- sketch values

TEST(SketchValue, TellsSketchValuesFromOtherAnswers) {
    const auto bare = SketchValue::tryParse(Json("{\"sketch\":1}"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->encode(), QStringLiteral("{\"sketch\":1}"));
    EXPECT_TRUE(SketchValue::tryParse(Json{{"flat", Json::array({Json{{"hash", "h"}}})}}));
    EXPECT_FALSE(SketchValue::tryParse(Json{{"image", Json::array({Json{{"hash", "h"}}})}}));
    EXPECT_FALSE(SketchValue::tryParse(Json("[{\"hash\":\"h\"}]")));
    EXPECT_FALSE(SketchValue::tryParse(Json(3)));

    const auto v = SketchValue::tryParse(Json{{"sketch", true},
                                              {"image", Json::array({"a", "b"})},
                                              {"flat", Json::array({Json{{"pending", "p1"}}})},
                                              {"bgcolor", 4294967295.75}});
    ASSERT_TRUE(v);
    EXPECT_FALSE(v->image.has_value());
    EXPECT_FALSE(v->hasFlat());
    EXPECT_EQ(v->bgcolor, 4294967295);
}

// ---- boxes

TEST(BoxRecord, WritesWhatItReadsByteForByte) {
    signInAs("7");
    Json j = recordBoxJson();
    j["tags"] = "[a, b ,c]";
    j["contents"] = Json::array({recordItemJson()});
    j["properties"] = R"({"Receivers":{"groupcode":"100","userlist":["8","9","8"],"roomlist":[]},)"
                      R"("ApprovalSequence":{"hasapproval":false,"approvalseq":["8",null],"forwardseq":[]}})";
    j["settings"] = R"({"notifyOnResponse":"1"})";
    j["scheduledclosedate"] = "2024-04-01T00:00:00Z";
    j["lastresponseat"] = "garbage";

    const BoxMain box = BoxMain::fromJson(j);
    EXPECT_EQ(box.tags, (QStringList{"a", "b", "c"}));
    EXPECT_EQ(box.receivers.userCodeList, (QStringList{"8", "9"}));
    EXPECT_EQ(box.approvalSequence, QStringList{"8"});
    EXPECT_TRUE(box.notifyOnResponse);
    EXPECT_FALSE(box.lastResponseAt.has_value());

    const Json written = box.toJson();
    EXPECT_EQ(written["moditydate"], "2024-03-06 07:08:09.123456Z");
    EXPECT_EQ(written["scheduledclosedate"], "2024-04-01T00:00:00.000Z");
    EXPECT_EQ(written["properties"],
              R"({"receivers":{"groupcode":"100","boxcode":"900","userlist":["8","9"],"roomlist":[]},)"
              R"("approvalsequence":{"hasapproval":false,"approvalseq":["8"],"forwardseq":[]}})");
    EXPECT_EQ(BoxMain::fromJson(written).toJson().dump(), written.dump());
}

TEST(BoxRecord, ReadsEveryAcceptedFormAndRefusesTheRest) {
    const struct {
        const char* key;
        Json value;
        bool reads;
    } cases[] = {
        {"tags", "[]", true},          {"tags", "a,b", true},       {"tags", R"(["x",1])", true},
        {"tags", 5, false},            {"contents", "{oops", true}, {"options", "{oops", false},
        {"canvas", "{oops", false},    {"canvas", "[]", false},     {"properties", "", true},
        {"properties", "[1]", false},  {"properties", R"({"approvalsequence":{"hasapproval":"Y"}})", false},
        {"approval_info", Json{{"approval", "8"}}, false},          {"settings", "yes", true},
        {"title", 3, false},           {"insertdate", "soon", false},
    };
    for (const auto& c : cases) {
        Json j = recordBoxJson();
        j[c.key] = c.value;
        if (c.reads) {
            EXPECT_NO_THROW(BoxMain::fromJson(j)) << c.key << " " << c.value.dump();
        } else {
            EXPECT_THROW(BoxMain::fromJson(j), korv::RecordParseError) << c.key << " " << c.value.dump();
        }
    }
    Json j = recordBoxJson("901", "RCV_FORM_BOXMESSAGE");
    j["tags"] = R"(["x",1])";
    j["scheduledclosedate"] = "2024-04-01T00:00:00Z";
    const BoxMain form = BoxMain::fromJson(j);
    EXPECT_EQ(form.type, QStringLiteral("FORM_BOXMESSAGE"));
    EXPECT_EQ(form.tags, (QStringList{"x", "1"}));
    EXPECT_FALSE(form.scheduledCloseDate().has_value());
    EXPECT_TRUE(form.toJson()["scheduledclosedate"].is_null());
}

TEST(BoxRecord, SetDataKeepsIdentityAndDuplicateMakesAPrivateCopy) {
    BoxMain pooled = BoxMain::fromJson(recordBoxJson("900"));
    pooled.setResponseList({std::make_shared<BoxUserResponse>(BoxUserResponse::fromJson(recordResponseJson("1", "8", "DONE")))});
    Json newer = recordBoxJson("999", "BOXMESSAGE");
    newer["usercode"] = "12";
    newer["title"] = "New";
    pooled.setData(BoxMain::fromJson(newer));
    EXPECT_EQ(pooled.boxcode, QStringLiteral("900"));
    EXPECT_EQ(pooled.usercode, QStringLiteral("7"));
    EXPECT_EQ(pooled.title, QStringLiteral("New"));
    EXPECT_EQ(pooled.responseList().size(), 1);
    EXPECT_FALSE(pooled.hasCachedApprovalInfo());

    Json d = recordBoxJson();
    d["scheduledclosedate"] = "2024-04-01T00:00:00Z";
    const Json copy = BoxMain::fromJson(d).duplicateJson();
    EXPECT_TRUE(QString::fromStdString(copy["boxcode"].get<std::string>()).startsWith("temporary_boxcode_"));
    EXPECT_EQ(copy["boxcode"].get<std::string>().size(), std::string("temporary_boxcode_").size() + 5);
    EXPECT_EQ(copy["type"], "PRIVATE");
    EXPECT_EQ(copy["title"], "Plan_사본");
    EXPECT_TRUE(copy["scheduledclosedate"].is_null());
}

TEST(BoxRules, DeadlinesLocksAndInformationalBoxes) {
    korvtest::TestClock clock(recordAt("2024-04-01T00:00:00Z"));
    Json j = recordBoxJson();
    j["contents"] = Json::array({recordItemJson()});
    j["status"] = "LOCKED";
    j["scheduledclosedate"] = "2024-04-01T00:00:01Z";
    const BoxMain locked = BoxMain::fromJson(j);
    EXPECT_FALSE(locked.isSubmissionDeadlineElapsed());
    EXPECT_TRUE(locked.isResponseLocked() && locked.showResponseLock() && locked.canModifySubmission() &&
                locked.canManageResponseLock());
    clock.advance(std::chrono::seconds(1));
    EXPECT_TRUE(locked.isSubmissionDeadlineElapsed());

    j["status"] = "CLOSED";
    EXPECT_FALSE(BoxMain::fromJson(j).canModifySubmission());
    EXPECT_FALSE(BoxMain::fromJson(j).canManageResponseLock());

    Json publicForm = recordBoxJson("902", "PUBLIC_FORM");
    publicForm["scheduledclosedate"] = "2020-01-01T00:00:00Z";
    EXPECT_FALSE(BoxMain::fromJson(publicForm).isSubmissionDeadlineElapsed());

    Json image = recordItemJson();
    image["type"] = "image";
    image["acceptsinput"] = false;
    Json onlyImages = recordBoxJson();
    onlyImages["contents"] = Json::array({image});
    const BoxMain info = BoxMain::fromJson(onlyImages);
    EXPECT_TRUE(info.hasInputItems());
    EXPECT_FALSE(info.hasResponseInputItems());
    EXPECT_TRUE(info.isInformationalMessage());
    Json form = recordBoxJson("903", "FORM_BOXMESSAGE");
    EXPECT_TRUE(BoxMain::fromJson(form).isInformationalMessage());
    form["properties"] = R"({"approvalsequence":{"hasapproval":true,"approvalseq":[],"forwardseq":[]}})";
    EXPECT_FALSE(BoxMain::fromJson(form).isInformationalMessage());
}

TEST(BoxApproval, CountsSignedSlotsOfTheOwnersResponse) {
    signInAs("9");
    BoxPools::instance().clear();
    Json block = recordItemJson();
    block["type"] = "approval";
    block["index"] = 0;
    Json contents = Json::array({block});
    for (int i = 1; i <= 3; ++i) {
        Json slot = recordItemJson();
        slot["type"] = "signature";
        slot["index"] = i;
        slot["parentindex"] = 0;
        contents.push_back(slot);
    }
    Json j = recordBoxJson();
    j["contents"] = contents;
    j["properties"] = R"({"approvalsequence":{"hasapproval":true,"approvalseq":["8","9","10"],"forwardseq":["11"]}})";
    Json owner = recordResponseJson("1", "7", "WORKING");
    owner["response"] = Json::array({Json{{"index", 1}, {"value", "sig"}}, Json{{"index", "2"}, {"value", "  "}},
                                      Json{{"index", 3}, {"value", "sig"}}});
    Json mine = recordResponseJson("2", "9", "READ");
    BoxPools::instance().mergeResponses({BoxUserResponse::fromJson(owner), BoxUserResponse::fromJson(mine)});

    const BoxMain box = BoxMain::fromJson(j);
    const auto info = box.approval_info();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->approval_order, 1);
    EXPECT_EQ(info->approval_status, QStringLiteral("WORKING"));
    EXPECT_EQ(info->approval_order_usercode, QStringLiteral("9"));
    EXPECT_EQ(info->this_user_response_status, QStringLiteral("READ"));
    EXPECT_TRUE(info->isapprovaltarget);
    EXPECT_FALSE(info->isforwardtarget);
    // The written record reads back strictly.
    EXPECT_EQ(ApprovalInfo::fromJson(info->toJson()).toJson(), info->toJson());

    j["status"] = "REJECTED";
    EXPECT_EQ(BoxMain::fromJson(j).approval_info()->approval_status, QStringLiteral("REJECTED"));

    // A box with an approval item but no line yet: the first call only switches it on.
    Json late = recordBoxJson("905");
    late["contents"] = contents;
    const BoxMain lateBox = BoxMain::fromJson(late);
    EXPECT_FALSE(lateBox.getApprovalInfo().has_value());
    EXPECT_TRUE(lateBox.hasApproval);
    EXPECT_TRUE(lateBox.approval_info().has_value());
    BoxPools::instance().clear();
}

// ---- responses

TEST(BoxResponse, ReadsCodesAndDatesAndWritesItsFixedForm) {
    korvtest::ScopedTimeZone seoul("KST-9");
    Json j{{"rescode", 123},     {"status", "WORKING"},     {"response", R"([{"index":1,"value":"a"}])"},
           {"sketch", "broken"}, {"responsedate", "garbage"}, {"insertdate", "2024-03-05 16:08:09"},
           {"moditydate", "2024-03-05T07:08:09Z"}};
    const BoxUserResponse r = BoxUserResponse::fromJson(j);
    EXPECT_EQ(r.rescode, QStringLiteral("123"));
    EXPECT_EQ(r.usercode, QString());  // a missing code stays empty
    EXPECT_EQ(r.response.size(), 1u);
    EXPECT_TRUE(r.sketch.empty());
    const Json written = r.toJson();
    EXPECT_EQ(written.dump(),
              R"({"rescode":"123","groupcode":"","sendercode":"","boxcode":"","usercode":"","response":[{"index":1,"value":"a"}],)"
              R"("tcomment":"","sketch":[],"status":"WORKING","insertdate":"2024-03-05 07:08:09.000Z",)"
              R"("moditydate":"2024-03-05 07:08:09.000Z","responsedate":null,"del_yn":"N"})");
    EXPECT_EQ(BoxUserResponse::fromJson(written).toJson(), written);

    for (const Json& bad : {Json("{nope"), Json::array({1})}) {
        Json b = j;
        b["response"] = bad;
        EXPECT_THROW(BoxUserResponse::fromJson(b), korv::RecordParseError);
    }
    Json noStatus = j;
    noStatus.erase("status");
    EXPECT_THROW(BoxUserResponse::fromJson(noStatus), korv::RecordParseError);
}

TEST(BoxResponse, MergesPicksAndCountsAsTheListsShowThem) {
    korvtest::TestClock clock(recordAt("2024-03-06T00:00:00Z"));
    BoxUserResponse pending = BoxUserResponse::fromJson(recordResponseJson("5", "8", "WORKING"));
    pending.submissionDateFloor = recordAt("2024-03-05T10:00:00Z");
    Json newer = recordResponseJson("5", "8", "DONE");
    newer["responsedate"] = "2024-03-05T09:00:00Z";
    pending.setData(BoxUserResponse::fromJson(newer));
    EXPECT_EQ(pending.status, QStringLiteral("DONE"));
    EXPECT_FALSE(pending.responsedate.has_value());

    auto make = [](const char* code, const char* user, const char* status) {
        return std::make_shared<BoxUserResponse>(BoxUserResponse::fromJson(recordResponseJson(code, user, status)));
    };
    EXPECT_EQ((*selectPriorityResponse({make("12", "8", "DONE"), make("9", "8", "WORKING"),
                                        make("temporary_boxcode_12345", "8", "READ")}))->rescode,
              QStringLiteral("9"));
    EXPECT_EQ((*selectPriorityResponse({make("12", "8", "DONE"), make("9", "8", "DONE")}))->rescode, QStringLiteral("12"));

    BoxMain box = BoxMain::fromJson(recordBoxJson());
    auto deleted = make("3", "10", "DONE");
    deleted->del_yn = QStringLiteral("Y");
    box.setResponseList({make("1", "8", "DONE"), make("2", "9", "REJECT"), deleted});
    EXPECT_EQ(box.getStatus(), QStringLiteral("DONE"));
    EXPECT_EQ(box.getStatusByUser(QStringLiteral("10")), QStringLiteral("UNREAD"));
    box.setResponseList({make("1", "8", "DONE"), make("4", "9", "READ")});
    EXPECT_EQ(box.getStatus(), QStringLiteral("WORKING"));

    auto submitted = [&](const char* when) {
        auto r = make("1", "8", "DONE");
        r->responsedate = recordAt(when);
        return QList<BoxResponsePtr>{r};
    };
    EXPECT_TRUE(hasRecentSubmit(submitted("2024-03-05T12:01:00Z")));
    EXPECT_FALSE(hasRecentSubmit(submitted("2024-03-05T12:00:00Z")));
    EXPECT_FALSE(hasRecentSubmit(submitted("2024-03-06T00:00:01Z")));

    Json sketch = recordResponseJson("1", "8", "DONE");
    sketch["sketch"] = Json::array({Json{{"usercode", "8"}, {"content_data", Json::array({Json{{"pageindex", "2"}}})}},
                                    Json{{"usercode", "9"}, {"content_data", Json::array({Json{{"pageindex", 2}}})}}});
    EXPECT_EQ(BoxUserResponse::fromJson(sketch).getSketchData(2).size(), 2u);
}

// ---- information panel

TEST(BoxInformationPolicy, ShowsTheBoxOrTheResponseItWasGiven) {
    Json j = recordBoxJson();
    j["contents"] = Json::array({recordItemJson()});
    const BoxMain box = BoxMain::fromJson(j);
    const BoxUserResponse working = BoxUserResponse::fromJson(recordResponseJson("1", "8", "WORKING"));

    const BoxInformationPolicy editor(box, working, false, false);
    EXPECT_EQ(editor.personLabelKey(), QStringLiteral("creator"));
    EXPECT_EQ(editor.sectionLabelKey(), QStringLiteral("document_info"));
    ASSERT_EQ(editor.dates().size(), 3);
    EXPECT_EQ(editor.dates()[2].labelKey, QStringLiteral("box_deadline_title"));
    EXPECT_FALSE(editor.dates()[2].date.has_value());
    EXPECT_EQ(editor.title(QStringLiteral("Kim")), QStringLiteral("Plan"));

    const BoxInformationPolicy view(box, working, true, false);
    EXPECT_EQ(view.personLabelKey(), QStringLiteral("author"));
    EXPECT_EQ(view.personCode(), QStringLiteral("8"));
    ASSERT_EQ(view.dates().size(), 1);
    EXPECT_EQ(view.dates()[0].labelKey, QStringLiteral("box_deadline_title"));
    EXPECT_EQ(view.title(QStringLiteral("Kim")), QStringLiteral("[Kim] Plan"));

    BoxUserResponse other = working;
    other.boxcode = QStringLiteral("901");
    EXPECT_EQ(BoxInformationPolicy(box, other, true, false).personLabelKey(), QStringLiteral("creator"));

    const BoxMain informational = BoxMain::fromJson(recordBoxJson("903", "FORM_BOXMESSAGE"));
    const BoxInformationPolicy sent(informational, working, true, false);
    EXPECT_EQ(sent.personLabelKey(), QStringLiteral("box_information_sender"));
    EXPECT_FALSE(sent.showTags());
    ASSERT_EQ(sent.dates().size(), 1);
    EXPECT_EQ(sent.dates()[0].labelKey, QStringLiteral("box_information_sent_date"));
}

TEST(BoxReceivers, TargetsAreTheNamedMembersElseTheMembersOfLiveAnswers) {
    signInAs("7");
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const QList<std::shared_ptr<User>> savedPool = groups.userPool();
    for (const char* code : {"8", "9"}) {
        auto u = std::make_shared<User>();
        u->userCode = QString::fromLatin1(code);
        u->groupCode = QStringLiteral("100");
        groups.userPool() << u;
    }
    auto codesOf = [](const QList<UserPtr>& users) {
        QStringList out;
        for (const UserPtr& u : users) out << u->userCode;
        return out;
    };
    Json j{{"boxcode", "930"}, {"groupcode", "100"}, {"usercode", "7"}, {"type", "BOXMESSAGE"}, {"title", "T"},
           {"insertdate", "2025-01-01T00:00:00Z"}, {"moditydate", "2025-01-01T00:00:00Z"}};
    j["properties"] = R"({"receivers":{"groupcode":"100","userlist":["9","8","9","55"],"roomlist":[]}})";
    BoxMain named = BoxMain::fromJson(j);
    // A code the group does not know is left out.
    EXPECT_EQ(codesOf(boxTargetUsers(named)), (QStringList{"9", "8"}));
    EXPECT_TRUE(named.receivers.getTargetChatDataList().isEmpty());

    j["boxcode"] = "931";
    j["properties"] = R"({"receivers":{"groupcode":"100","userlist":[],"roomlist":[]}})";
    BoxMain open = BoxMain::fromJson(j);
    auto answer = [](const char* rescode, const char* user, const char* del) {
        return BoxUserResponse::fromJson(Json{{"rescode", rescode}, {"groupcode", "100"}, {"sendercode", "7"},
                                              {"boxcode", "931"}, {"usercode", user}, {"status", "DONE"},
                                              {"insertdate", "2025-01-01T00:00:00Z"},
                                              {"moditydate", "2025-01-01T00:00:00Z"}, {"del_yn", del}});
    };
    EXPECT_TRUE(boxTargetUsers(open).isEmpty());
    BoxPools::instance().mergeResponses({answer("1", "9", "N"), answer("2", "8", "N"), answer("3", "9", "N")});
    // One per answer, in pool order.
    EXPECT_EQ(codesOf(boxTargetUsers(open)), (QStringList{"9", "8", "9"}));
    EXPECT_EQ(open.receivers.userCodeList, (QStringList{"9", "8", "9"}));
    EXPECT_EQ(open.receivers.userList.size(), 3);
    BoxPools::instance().clear();
    groups.userPool() = savedPool;
}
