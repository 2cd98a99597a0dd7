// A send cut short by the program being killed: after the outbox entry was
// written, after the upload, and after the server stored the message. The next
// run shows the send as a failed bubble, and sending it again stores nothing twice.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "platform/app_settings.h"
#include "send_fixture.h"
#include "services/chat_send/chat_message_send.h"
#include "support/program_environment.h"
#include "platform/tls_trust.h"
#include "support/test_certificates.h"

namespace {

using chatsendtest::SendTest;
using korv::Json;

// The program that gets killed: signs in, opens the given database and sends
// one photo to room 5 of the given server. Runs only when started by the test below.
TEST(SendRestartChild, SendsOnePhoto) {
    const QString dbDir = qEnvironmentVariable("KORV_SEND_CHILD_DB");
    if (dbDir.isEmpty()) GTEST_SKIP() << "started by KilledSendTest only";
    // The server's authority is the starting test's, not one made here.
    korv::addTrustedCaCertificates(QSslCertificate::fromPath(qEnvironmentVariable("KORV_SEND_CHILD_CA")));
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, qEnvironmentVariable("KORV_SEND_CHILD_HOST"));
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, qEnvironmentVariable("KORV_SEND_CHILD_PORT").toInt());
    korv::SharedHttpTransport::resetForTesting();
    User me;
    me.userCode = QStringLiteral("7");
    me.groupCode = QStringLiteral("100");
    me.userName = QStringLiteral("Me");
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    session.setLoginUserInfo(me);
    korv::AuthSessionHooks::instance().getValidAccessToken = []() -> QCoro::Task<std::optional<QString>> {
        co_return QStringLiteral("tok-7");
    };
    chatsendtest::installUploadToken();
    KorvDatabaseHelper db(dbDir);
    session.setDatabaseHelper(&db);
    const korv::TimePoint now = korv::nowMicros();
    auto room = std::make_shared<RoomMain>(QStringLiteral("100"), now, now, now, QStringLiteral("5"), QString(), QString(),
                                           QStringLiteral("room"), QStringLiteral("2"));
    room->private_ = QStringLiteral("0");
    room->memberCodes = {QStringLiteral("7"), QStringLiteral("8")};
    auto chat = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = room, .roomType = QStringLiteral("2")});
    SendMessageOptions o;
    const QString photo = qEnvironmentVariable("KORV_SEND_CHILD_PHOTO");
    o.attachmentImageFiles = QList<Json>{
        Json{{"file", photo.toStdString()},
             {"infomation", Json{{"content_type", "IMAGE"}, {"filename", "shot.png"}, {"extension", "png"}}}}};
    // Killed before this ends.
    const SendResult r = korvtest::runTask(apiQaivSendMessage(nullptr, me, chat, o), std::chrono::seconds(120));
    qWarning("child send ended: %s", qPrintable(r.toString()));
}

class KilledSendTest : public SendTest {
protected:
    // Starts the sending program and kills it once `reached` holds.
    void sendAndKill(const std::function<bool()>& reached) {
        const QString photo = writePng(QStringLiteral("shot.png"));
        QProcess child;
        QProcessEnvironment env = korvtest::programEnvironment(dir.file(QStringLiteral("home")));
        env.insert(QStringLiteral("KORV_SEND_CHILD_DB"), dir.file(QStringLiteral("app")));
        env.insert(QStringLiteral("KORV_SEND_CHILD_HOST"), server.host());
        env.insert(QStringLiteral("KORV_SEND_CHILD_PORT"), QString::number(server.httpsPort()));
        env.insert(QStringLiteral("KORV_SEND_CHILD_PHOTO"), photo);
        env.insert(QStringLiteral("KORV_SEND_CHILD_CA"), korvtest::writeTestCaFile(dir.path()));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=SendRestartChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        const bool got = korvtest::waitUntil(reached, std::chrono::seconds(60));
        if (!got) {
            child.kill();
            child.waitForFinished();
            const QByteArray out = child.readAll();
            ADD_FAILURE() << out.right(4000).toStdString();
            return;
        }
        child.kill();
        child.waitForFinished();
    }

    // The next run: the send is a failed bubble; sending it again lands once.
    void restartAndResend() {
        KorvChatDataPtr room = groupRoom(QStringLiteral("5"), {"7", "8"});
        const QList<ChatMessagePtr> bubbles =
            korvtest::run(ChatOutboxRestore::failedMessagesForRoom(me(), QStringLiteral("5")));
        ASSERT_EQ(bubbles.size(), 1);
        EXPECT_TRUE(bubbles.first()->isFailed);
        const QString registered = unsent().first().client_msg_id;
        const SendResult again = korvtest::run(ChatSendService::instance().resend(nullptr, room, bubbles.first()));
        EXPECT_TRUE(again.isSuccess()) << again.toString().toStdString();
        for (const korvtest::RestCall& c : routes.calls(QStringLiteral("setchatonly"))) {
            EXPECT_EQ(c.text("client_msg_id"), registered);
        }
        EXPECT_EQ(stored.size(), 1);
        EXPECT_TRUE(unsent().isEmpty());
    }

    // The server's messages by client message id; an id stored once is answered the same again.
    void storeChats(bool holdFirstAnswer, bool storeBeforeHolding) {
        routes.setAnswer(QStringLiteral("setchatonly"), [this, holdFirstAnswer, storeBeforeHolding](const korvtest::RestCall& c) {
            const QString id = c.text("client_msg_id");
            const bool first = posts++ == 0;
            if (first && holdFirstAnswer && !storeBeforeHolding) {
                korvtest::Response held = korvtest::Response::json(Json::array());
                held.delayBeforeHead = std::chrono::minutes(2);
                return held;
            }
            if (!stored.contains(id)) {
                stored.insert(id, Json{{"tempcode", c.text("tempcode").toStdString()},
                                       {"code", std::to_string(8000 + stored.size())},
                                       {"utctime", "2026-01-02 03:04:05.000Z"}});
            }
            korvtest::Response answer = korvtest::Response::json(Json::array({stored.value(id)}));
            if (first && holdFirstAnswer) answer.delayBeforeHead = std::chrono::minutes(2);
            return answer;
        });
    }

    int posts = 0;
    QHash<QString, Json> stored;
};

TEST_F(KilledSendTest, AfterTheOutboxEntryWasWritten) {
    routes.enqueue(QStringLiteral("upload_multiple_content"), [] {
        korvtest::Response held = korvtest::Response::json(Json::array());
        held.delayBeforeHead = std::chrono::minutes(2);
        return held;
    }());
    storeChats(false, false);
    sendAndKill([&] { return !server.requestsTo(QStringLiteral("/upload_multiple_content")).isEmpty(); });
    restartAndResend();
}

TEST_F(KilledSendTest, AfterTheUpload) {
    storeChats(true, false);
    sendAndKill([&] { return posts > 0; });
    restartAndResend();
}

TEST_F(KilledSendTest, AfterTheServerStoredTheMessage) {
    storeChats(true, true);
    sendAndKill([&] { return !stored.isEmpty(); });
    restartAndResend();
}

}  // namespace
