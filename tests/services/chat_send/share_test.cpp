#include <gtest/gtest.h>

#include <QFileInfo>

#include "lib_data/localization/korv_localization.h"
#include "send_fixture.h"
#include "services/chat_send/batched_text_share.h"
#include "services/chat_send/file_send_start.h"
#include "services/chat_send/room_creation.h"
#include "services/chat_send/share_completion.h"
#include "services/chat_send/share_to_friend.h"

namespace {

using chatsendtest::SendTest;
using korv::Json;
using korvtest::run;

class ShareTest : public SendTest {
protected:
    void SetUp() override {
        SendTest::SetUp();
        korv_localization::applyForcedLanguage(QStringLiteral("en"));
    }
    void TearDown() override {
        korv_localization::applyForcedLanguage(std::nullopt);
        SendTest::TearDown();
    }
    PickedFile picked(const QString& name, const QByteArray& bytes = "data") {
        const QString path = writeFile(name, bytes);
        return PickedFile{path, name, QFileInfo(path).size(), std::nullopt};
    }
};

TEST_F(ShareTest, ATextToTwentyFiveRoomsGoesInBatchesAndNamesTheRefusedRooms) {
    SharePickerAnswer answer;
    for (int i = 1; i <= 25; ++i) {
        KorvChatDataPtr room = groupRoom(QString::number(1000 + i), {"7", "8"}, QString(), QStringLiteral("1"));
        room->getRoomInfo()->roomMainTitle = QStringLiteral("Room %1").arg(i);
        answer.chatdrivers << room;
    }
    ui.pickerAnswer = answer;
    routes.setAnswer(QStringLiteral("setchatonly_multi"), [](const korvtest::RestCall& c) {
        Json out = Json::array();
        for (const Json& t : Json::parse(c.text("targets").toStdString())) {
            const std::string room = t.value("roomcode", "");
            if (room == "1003") {
                out.push_back(Json{{"roomcode", room}, {"error", "NOTICE_ONLY"}});
            } else if (room == "1024") {
                out.push_back(Json{{"roomcode", room}, {"error", "NOT_MEMBER"}});
            } else {
                out.push_back(Json{{"roomcode", room}, {"code", "5" + room}});
            }
        }
        return korvtest::Response::json(out);
    });
    ShareToFriendOptions o;
    o.datalist = QList<Json>{Json{{"type", "text"}, {"message", "field trip on friday"}}};
    ShareOutcome outcome;
    EXPECT_EQ(runAdvancing(shareTofriend(nullptr, me(), o, &outcome)), ShareToFriendResult::sentInApp);

    const QList<korvtest::RestCall> requests = routes.calls(QStringLiteral("setchatonly_multi"));
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(Json::parse(requests[0].text("targets").toStdString()).size(), 20u);
    EXPECT_EQ(Json::parse(requests[1].text("targets").toStdString()).size(), 5u);
    EXPECT_EQ(outcome.report.successCount(), 23);
    EXPECT_EQ(outcome.report.failureCount(), 2);
    for (const SendResult& r : outcome.report.failures()) EXPECT_FALSE(r.isRecoverable);
    // The user is told which rooms failed.
    ASSERT_EQ(ui.outcomes.size(), 1);
    EXPECT_TRUE(ui.outcomes.first().contains(QStringLiteral("Room 3 (NOTICE_ONLY)"))) << ui.outcomes.first().toStdString();
    EXPECT_TRUE(ui.outcomes.first().contains(QStringLiteral("Room 24 (NOT_MEMBER)")));
    EXPECT_TRUE(ui.outcomes.first().contains(QStringLiteral("23 succeeded")));
}

TEST_F(ShareTest, AnUnreadableSharedFileIsReportedNotDropped) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    const QList<Json> items{Json{{"type", "file"}, {"path", "/nowhere/missing%20report.pdf"}},
                            Json{{"type", "text"}, {"message", "see attached"}}};
    const ShareReport report = run(share_completion(nullptr, room, me(), nullptr, items));
    ASSERT_EQ(report.failureCount(), 1);
    EXPECT_EQ(report.failures().first().reason,
              kUnreadableFileReason + QStringLiteral(": missing report.pdf"));
    EXPECT_EQ(report.successCount(), 1);  // the text still went

    // The share entry names it to the user before anything is picked.
    ShareToFriendOptions o;
    o.datalist = QList<Json>{Json{{"type", "file"}, {"path", "/nowhere/gone.png"}}};
    EXPECT_EQ(runAdvancing(shareTofriend(nullptr, me(), o)), ShareToFriendResult::cancelled);
    ASSERT_EQ(ui.alerts.size(), 1);
    EXPECT_TRUE(ui.alerts.first().contains(QStringLiteral("gone.png")));
}

TEST_F(ShareTest, PreviewedFilesUploadOnceAndLaterRoomsForwardThem) {
    KorvChatDataPtr a = groupRoom(QStringLiteral("11"));
    KorvChatDataPtr b = groupRoom(QStringLiteral("12"));
    ui.pickerAnswer = SharePickerAnswer{{}, {a, b}, false};
    const PickedFile doc = picked(QStringLiteral("plan.pdf"));
    ui.previewAnswer = FilePreviewAnswer{QStringLiteral("send_individual"), {doc}};
    ShareToFriendOptions o;
    o.datalist = QList<Json>{Json{{"type", "file"}, {"path", doc.path.toStdString()}}};
    ShareOutcome outcome;
    EXPECT_EQ(runAdvancing(shareTofriend(nullptr, me(), o, &outcome)), ShareToFriendResult::sentInApp);
    EXPECT_EQ(ui.previewed.size(), 1);
    EXPECT_EQ(server.requestsTo(QStringLiteral("/upload_multiple_content")).size(), 1);
    const QList<korvtest::RestCall> posts = routes.calls(QStringLiteral("setchatonly"));
    ASSERT_EQ(posts.size(), 2);
    const Json first = Json::parse(posts[0].text("attachedfiles").toStdString());
    const Json forwarded = Json::parse(posts[1].text("attachedfiles").toStdString());
    ASSERT_EQ(forwarded.size(), 1u);
    EXPECT_EQ(forwarded[0]["filename"], first[0]["filename"]);
    EXPECT_EQ(outcome.report.successCount(), 2);
}

TEST_F(ShareTest, FileLimitsRefuseBeforeAnythingIsSent) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    QList<PickedFile> many;
    for (int i = 0; i < 31; ++i) many << PickedFile{QStringLiteral("/x/%1.txt").arg(i), QStringLiteral("%1.txt").arg(i), 1, {}};
    const QList<PickedFile> huge{PickedFile{QStringLiteral("/x/big.mp4"), QStringLiteral("big.mp4"), kMaxBytesPerSend + 1, {}}};
    for (const auto& files : {many, huge}) {
        auto collected = std::make_shared<QList<SendResult>>();
        FileSendOptions o;
        o.collectResults = collected;
        run(apipickFiles_or_shareStart(nullptr, room, files, o));
        EXPECT_TRUE(collected->isEmpty());
    }
    EXPECT_EQ(ui.alerts, (QStringList{korv_localization::getLocalizedLabel(QStringLiteral("chatroom_file_max_count_error")),
                                      korv_localization::getLocalizedLabel(QStringLiteral("chatroom_file_max_size_error"))}));
    EXPECT_EQ(ui.clipboard, ui.alerts);
    EXPECT_EQ(routes.count(QStringLiteral("setchatonly")), 0);
}

TEST_F(ShareTest, FileKindsByExtension) {
    const QList<std::pair<QString, QString>> cases{{"IMG.JPG", "IMAGE"},   {"data.json", "DOCUMENT"},
                                                   {"movie.mkv", "UNDEFINED"}, {"README", "UNDEFINED"},
                                                   {"setup.exe", "EXECUTEABLE"}, {"a.zip", "ARCHIVE"},
                                                   {"clip.mov", "VIDEO"},     {"song.m4a", "SOUND"}};
    for (const auto& [name, kind] : cases) EXPECT_EQ(contentTypeForFileName(name), kind) << name.toStdString();
}

TEST_F(ShareTest, ThreeImagesAndAPdfGiveOneBundleThenTheDocument) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    QList<PickedFile> files;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        const QString path = writePng(QString::fromLatin1(name));
        files << PickedFile{path, QString::fromLatin1(name), QFileInfo(path).size(), {}};
    }
    files << picked(QStringLiteral("notes.pdf"));
    auto collected = std::make_shared<QList<SendResult>>();
    FileSendOptions o;
    o.bundleImages = true;
    o.collectResults = collected;
    run(apipickFiles_or_shareStart(nullptr, room, files, o));
    ASSERT_EQ(collected->size(), 2);
    for (const SendResult& r : *collected) EXPECT_TRUE(r.isSuccess()) << r.toString().toStdString();
    const QList<korvtest::RestCall> posts = routes.calls(QStringLiteral("setchatonly"));
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].text("msgversion"), QStringLiteral("1"));
    EXPECT_EQ(Json::parse(posts[0].text("attachedimages").toStdString()).size(), 3u);
    EXPECT_EQ(posts[1].text("content_type"), QStringLiteral("DOCUMENT"));
}

TEST_F(ShareTest, ABackgroundSendThatFailsMarksItsBubblesAborted) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("5"));
    const PickedFile doc = picked(QStringLiteral("minutes.txt"));
    auto handle = std::make_shared<ChatUploadProgressHandle>();
    handle->tempCode = QStringLiteral("temporary_code_bubble");
    ChatUploadProgressRegistry::instance().add(handle, {doc.path});
    routes.enqueue(QStringLiteral("setchatonly"), korvtest::Response::json(Json{{"error", "NOTICE_ONLY"}}, 403));
    run(apipickFiles_or_shareStart(nullptr, room, {doc}));
    EXPECT_TRUE(korvtest::waitUntil([] {
        return ChatUploadProgressRegistry::instance().abortedOptimisticTempCodes().contains(
            QStringLiteral("temporary_code_bubble"));
    }));
}

TEST_F(ShareTest, ConcurrentSendsToANewRoomCreateItOnce) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("0"));
    room->getRoomInfo()->roomcode.clear();
    room->getRoomInfo()->members = {std::make_shared<User>(me())};
    auto first = korv::startDetached(apiCreateNewRoom(room));
    auto second = korv::startDetached(apiCreateNewRoom(room));
    ASSERT_TRUE(korvtest::waitUntil([&] { return first->isCompleted() && second->isCompleted(); }));
    EXPECT_TRUE(std::get<1>(first->result()));
    EXPECT_TRUE(std::get<1>(second->result()));
    EXPECT_EQ(routes.count(QStringLiteral("makechatroom")), 1);
    EXPECT_TRUE(isServerRoomCode(room->getRoomInfo()->roomcode));
}

TEST_F(ShareTest, AnEmptyPrivateRoomAnswerIsAFailedChoiceNotACrash) {
    auto group = std::make_shared<GroupMain>(QStringLiteral("100"), QString(), QString(), QStringLiteral("School"));
    KORV_GROUP_PROVIDER::instance().userGroups() << group;
    auto other = std::make_shared<User>();
    other->userCode = QStringLiteral("8");
    other->groupCode = QStringLiteral("100");
    // The loopback route answers an empty list.
    EXPECT_EQ(run(complete_makeChat({other}, me())), nullptr);
    EXPECT_EQ(run(complete_makeChat({std::make_shared<User>(me())}, me())), nullptr);
    EXPECT_EQ(ui.alerts.size(), 2);
}

TEST_F(ShareTest, ALostCreationAnswerForAOneToOneRoomIsRecovered) {
    KorvChatDataPtr room = groupRoom(QStringLiteral("0"), {"7", "8"}, QStringLiteral("3"));
    room->getRoomInfo()->roomcode.clear();
    auto eight = std::make_shared<User>();
    eight->userCode = QStringLiteral("8");
    room->getRoomInfo()->members = {std::make_shared<User>(me()), eight};
    room->getRoomInfo()->private_information = Json{{"usercode1", "7"}, {"usercode2", "8"}, {"roomcode", "x"}};
    routes.setStatus(QStringLiteral("makechatroom"), 500);
    Json found = RoomMain(QStringLiteral("100"), korv::nowMicros(), korv::nowMicros(), korv::nowMicros(),
                          QStringLiteral("4242"), {}, {}, {}, QStringLiteral("2")).toJson();
    routes.setJson(QStringLiteral("getprivateroom"), Json::array({found}));
    EXPECT_TRUE(run(apiCreateNewRoom(room)));
    EXPECT_EQ(room->getRoomInfo()->roomcode, QStringLiteral("4242"));
    EXPECT_TRUE(ui.alerts.isEmpty());
}

}  // namespace
