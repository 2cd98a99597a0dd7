#include <gtest/gtest.h>

#include "common/korv_time_text.h"
#include "lib_data/chat_outbox/chat_landed_copy.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/localization/korv_localization.h"
#include "support/chat_pool_fixture.h"
#include "support/test_clock.h"

namespace {

using namespace std::chrono_literals;
using korv::Json;
using korvtest::run;

// A store that fails every call, as a broken database would.
class BrokenRepository : public ChatOutboxRepository {
public:
    QCoro::Task<void> put(ChatOutboxEntry) override { throw std::runtime_error("disk I/O error"); }
    QCoro::Task<std::optional<ChatOutboxEntry>> findByKey(QString) override { throw std::runtime_error("disk I/O error"); }
    QCoro::Task<std::optional<ChatOutboxEntry>> findByTempCode(QString, QString) override {
        throw std::runtime_error("disk I/O error");
    }
    QCoro::Task<void> updateState(QString, qint64, std::optional<QString>, ChatOutboxState, qint64) override {
        throw std::runtime_error("disk I/O error");
    }
    QCoro::Task<QList<ChatOutboxEntry>> listUnsent(QString, bool, std::optional<QString>) override {
        throw std::runtime_error("disk I/O error");
    }
    QCoro::Task<void> purgeOlderThan(ChatOutboxState, qint64) override { throw std::runtime_error("disk I/O error"); }
    QCoro::Task<void> purgeUpdatedBefore(ChatOutboxState, qint64) override { throw std::runtime_error("disk I/O error"); }
    QCoro::Task<void> remove(QString) override { throw std::runtime_error("disk I/O error"); }
};

class ChatOutboxTest : public korvtest::ChatPoolTest {
protected:
    ChatOutboxService& outbox() { return ChatOutboxService::instance(); }
    QString registerText(const QString& temp, const QString& text = QStringLiteral("hello"),
                         const QString& room = QStringLiteral("5")) {
        ChatOutboxPayload p;
        p.message = text;
        return run(outbox().registerSend(QStringLiteral("100"), p, room, temp, QStringLiteral("7")));
    }
    std::optional<ChatOutboxEntry> entry(const QString& key) {
        return run(SqliteChatOutboxRepository().findByKey(key));
    }
    korvtest::TestClock clock;
};

TEST_F(ChatOutboxTest, ASendGoesPendingSendingThenSentOrFailsOnItsThirdAttempt) {
    const QString key = registerText(QStringLiteral("temporary_code_1"));
    EXPECT_TRUE(isValidClientMsgId(key));
    EXPECT_EQ(entry(key)->state, ChatOutboxState::pending);
    EXPECT_EQ(registerText(QStringLiteral("temporary_code_1")), key);

    QList<ChatOutboxState> states;
    for (int i = 0; i < 3; ++i) {
        run(outbox().markSending(key));
        EXPECT_EQ(entry(key)->state, ChatOutboxState::sending);
        states << run(outbox().markAttemptFailed(key, QStringLiteral("empty_response")));
    }
    EXPECT_EQ(states, (QList<ChatOutboxState>{ChatOutboxState::pending, ChatOutboxState::pending, ChatOutboxState::failed}));
    EXPECT_EQ(entry(key)->attempt_count, 3);
    EXPECT_EQ(entry(key)->last_error, QStringLiteral("empty_response"));
    // A failed send resent by the user keeps its key.
    EXPECT_EQ(registerText(QStringLiteral("temporary_code_1")), key);

    const QString other = registerText(QStringLiteral("temporary_code_2"));
    run(outbox().markSending(other));
    run(outbox().markSent(other));
    EXPECT_EQ(entry(other)->state, ChatOutboxState::sent);
    EXPECT_FALSE(entry(other)->last_error);
    // Once sent, the same temporary code starts a new entry.
    EXPECT_NE(registerText(QStringLiteral("temporary_code_2")), other);
    EXPECT_EQ(run(outbox().markAttemptFailed(QStringLiteral("unknown"), QStringLiteral("x"))), ChatOutboxState::pending);
}

// beginSend stores what registerSend then markSending store, in one write for a new send.
TEST_F(ChatOutboxTest, BeginSendLeavesTheRowRegisterAndMarkSendingLeave) {
    ChatOutboxPayload p;
    p.message = QStringLiteral("hello");
    const auto begin = [&](const QString& temp) {
        return run(outbox().beginSend(QStringLiteral("100"), p, QStringLiteral("5"), temp, QStringLiteral("7")));
    };
    const auto stepwise = [&](const QString& temp) {
        const QString key = registerText(temp);
        run(outbox().markSending(key));
        return key;
    };
    const auto same = [&](const QString& a, const QString& b) {
        ChatOutboxEntry x = *entry(a), y = *entry(b);
        EXPECT_EQ(x.state, y.state);
        EXPECT_EQ(x.attempt_count, y.attempt_count);
        EXPECT_EQ(x.last_error, y.last_error);
        EXPECT_EQ(x.payload, y.payload);
        EXPECT_EQ(x.created_at, y.created_at);
        EXPECT_EQ(x.updated_at, y.updated_at);
    };
    const QString begun = begin(QStringLiteral("temporary_code_b"));
    const QString stepped = stepwise(QStringLiteral("temporary_code_s"));
    EXPECT_EQ(entry(begun)->state, ChatOutboxState::sending);
    EXPECT_EQ(entry(begun)->attempt_count, 1);
    same(begun, stepped);

    // A failed attempt sent again keeps its key and counts the attempt.
    run(outbox().markAttemptFailed(begun, QStringLiteral("empty_response")));
    run(outbox().markAttemptFailed(stepped, QStringLiteral("empty_response")));
    EXPECT_EQ(begin(QStringLiteral("temporary_code_b")), begun);
    EXPECT_EQ(stepwise(QStringLiteral("temporary_code_s")), stepped);
    EXPECT_EQ(entry(begun)->attempt_count, 2);
    same(begun, stepped);

    run(outbox().markSent(begun));
    run(outbox().markSent(stepped));
    EXPECT_EQ(entry(begun)->attempt_count, 2);
    EXPECT_FALSE(entry(begun)->last_error);
    same(begun, stepped);
    EXPECT_NE(begin(QStringLiteral("temporary_code_b")), begun);
}

TEST_F(ChatOutboxTest, ATableDroppedWhileRunningFindsNothingAndTheNextSendCreatesItAgain) {
    const QString first = registerText(QStringLiteral("temporary_code_1"));
    run(outbox().markSent(first));
    // A reset drops the table under the statements prepared for it.
    sql().exec("DROP TABLE korv_chat_outbox");
    EXPECT_FALSE(entry(first));
    EXPECT_FALSE(run(SqliteChatOutboxRepository().findByTempCode(QStringLiteral("temporary_code_1"), QStringLiteral("5"))));
    EXPECT_FALSE(run(SqliteChatOutboxRepository().settle(first, std::nullopt, ChatOutboxState::sent, 1)));

    const QString second = registerText(QStringLiteral("temporary_code_2"));
    ASSERT_TRUE(entry(second));
    EXPECT_EQ(entry(second)->state, ChatOutboxState::pending);
    run(outbox().markSending(second));
    run(outbox().markSent(second));
    EXPECT_EQ(entry(second)->state, ChatOutboxState::sent);
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'idx_chat_outbox_tempcode'")), 1);
}

TEST_F(ChatOutboxTest, SentSendsPurgeExpiredSentRowsAtMostOnceAMinute) {
    const auto sendNow = [&](const QString& temp) {
        const QString key = registerText(temp);
        run(outbox().markSent(key));
        return key;
    };
    const QString first = sendNow(QStringLiteral("temporary_code_1"));
    clock.advance(10s);
    const QString second = sendNow(QStringLiteral("temporary_code_2"));
    clock.advance(3590s + 1ms);
    sendNow(QStringLiteral("temporary_code_3"));  // more than a minute since the last purge
    EXPECT_FALSE(entry(first));
    EXPECT_TRUE(entry(second));
    clock.advance(10s);
    sendNow(QStringLiteral("temporary_code_4"));  // the second has expired, the purge waits
    EXPECT_TRUE(entry(second));
    clock.advance(51s);
    sendNow(QStringLiteral("temporary_code_5"));
    EXPECT_FALSE(entry(second));
}

TEST_F(ChatOutboxTest, SentRowsArePurgedAfterAnHour) {
    const QString old = registerText(QStringLiteral("temporary_code_a"));
    run(outbox().markSent(old));
    clock.advance(3600s);
    const QString fresh = registerText(QStringLiteral("temporary_code_b"));
    run(outbox().markSent(fresh));
    EXPECT_TRUE(entry(old));  // registered exactly an hour ago: kept
    clock.advance(1ms);
    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 0);
    EXPECT_FALSE(entry(old));
    EXPECT_TRUE(entry(fresh));
}

TEST_F(ChatOutboxTest, ARoomsUnsentSendsComeBackWhateverOtherRoomsHold) {
    // 55 unsent sends in room 5, the first of them failed, then a newer one in room 6.
    for (int i = 0; i < 55; ++i) {
        const QString key = registerText(QStringLiteral("temporary_code_%1").arg(i), QString::number(i));
        if (i == 0) run(outbox().markPermanentlyFailed(key, QStringLiteral("NOTICE_ONLY")));
        clock.advance(1ms);
    }
    registerText(QStringLiteral("temporary_code_late"), QStringLiteral("late"), QStringLiteral("6"));

    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 50);  // pending and sending, at most 50
    const QList<ChatOutboxEntry> room6 = run(outbox().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("6")));
    ASSERT_EQ(room6.size(), 1);
    EXPECT_EQ(room6.first().tempcode, QStringLiteral("temporary_code_late"));
    const auto bubbles = run(ChatOutboxRestore::failedMessagesForRoom(provider().loginUserInfo(), QStringLiteral("6")));
    ASSERT_EQ(bubbles.size(), 1);
    EXPECT_EQ(bubbles.first()->message(), QStringLiteral("late"));

    const QList<ChatOutboxEntry> room5 = run(outbox().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("5")));
    ASSERT_EQ(room5.size(), 50);  // oldest first, the failed one included
    EXPECT_EQ(room5.first().state, ChatOutboxState::failed);
    EXPECT_EQ(room5.last().tempcode, QStringLiteral("temporary_code_49"));
    EXPECT_TRUE(run(outbox().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("0"))).isEmpty());
    EXPECT_TRUE(run(outbox().listUnsentForRoom(QString(), QStringLiteral("6"))).isEmpty());
}

TEST_F(ChatOutboxTest, FailedSendsGoAWeekAfterTheirLastAttempt) {
    const QString old = registerText(QStringLiteral("temporary_code_old"));
    run(outbox().markPermanentlyFailed(old, QStringLiteral("NOTICE_ONLY")));
    const QString retried = registerText(QStringLiteral("temporary_code_retried"));
    run(outbox().markPermanentlyFailed(retried, QStringLiteral("NOTICE_ONLY")));
    const QString waiting = registerText(QStringLiteral("temporary_code_waiting"));
    clock.advance(24h);
    // The user resends a day later and it fails again.
    run(outbox().markSending(retried));
    run(outbox().markPermanentlyFailed(retried, QStringLiteral("NOTICE_ONLY")));

    clock.advance(std::chrono::milliseconds(ChatOutboxService::kFailedRetentionMs) - 24h);
    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 1);
    EXPECT_TRUE(entry(old));  // failed exactly a week ago: kept
    clock.advance(1ms);
    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 1);
    EXPECT_FALSE(entry(old));
    EXPECT_TRUE(entry(retried));
    EXPECT_TRUE(entry(waiting));  // never attempted: not a failure, never purged by age
    const QList<ChatOutboxEntry> left = run(outbox().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("5")));
    ASSERT_EQ(left.size(), 2);
    EXPECT_EQ(left[0].client_msg_id, retried);
    EXPECT_EQ(left[1].client_msg_id, waiting);
}

TEST_F(ChatOutboxTest, AKeyIsMintedOnceEvenWhenNothingCanBeStored) {
    provider().setSubWindow(true);
    const QString first = registerText(QStringLiteral("temporary_code_s"));
    EXPECT_EQ(registerText(QStringLiteral("temporary_code_s")), first);
    provider().setSubWindow(false);

    // Every store call throws: the retry still goes out under its first key,
    // and no operation lets the error out.
    BrokenRepository broken;
    outbox().setRepository(&broken);
    const QString thrown = registerText(QStringLiteral("temporary_code_t"));
    EXPECT_TRUE(isValidClientMsgId(thrown));
    run(outbox().markSending(thrown));
    EXPECT_EQ(run(outbox().markAttemptFailed(thrown, QStringLiteral("empty_response"))), ChatOutboxState::pending);
    EXPECT_EQ(registerText(QStringLiteral("temporary_code_t")), thrown);
    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 0);
    EXPECT_TRUE(run(outbox().listUnsentForRoom(QStringLiteral("7"), QStringLiteral("5"))).isEmpty());
    outbox().setRepository(nullptr);

    // Two messages made in the same millisecond never share an entry.
    const QString a = mintTemporaryMessageCode();
    const QString b = mintTemporaryMessageCode();
    EXPECT_NE(a, b);
    EXPECT_NE(registerText(a), registerText(b));
    EXPECT_NE(mintClientMsgId(), mintClientMsgId());
}

TEST_F(ChatOutboxTest, AnInterruptedSendReturnsAsAFailedBubbleUntilItsLandedCopyIsSeen) {
    ChatOutboxPayload p;
    p.message = QStringLiteral("  see you  ");
    p.parentcode = QStringLiteral("41");
    p.mentions = {8};
    p.images = {Json{{"file", "a.jpg"}}};
    const QString key = run(outbox().registerSend(QStringLiteral("100"), p, QStringLiteral("5"),
                                                  QStringLiteral("temporary_code_z"), QStringLiteral("7")));
    run(outbox().markSending(key));
    // The window closed before the answer arrived. Next start: nothing is resent.
    outbox().clearForLogout();
    EXPECT_EQ(run(outbox().purgeExpiredSentAtStartup(QStringLiteral("7"))), 1);

    const QList<ChatMessagePtr> bubbles = run(ChatOutboxRestore::failedMessagesForRoom(provider().loginUserInfo(), QStringLiteral("5")));
    ASSERT_EQ(bubbles.size(), 1);
    const ChatMessagePtr& b = bubbles.first();
    EXPECT_EQ(b->msgcode, QStringLiteral("temporary_code_z"));
    EXPECT_TRUE(b->isFailed);
    EXPECT_TRUE(b->isUserSide);
    EXPECT_EQ(b->parent, QStringLiteral("41"));
    EXPECT_EQ(b->mentions, QList<qint64>{8});
    EXPECT_EQ(b->msgAttachmentImages.size(), 1);
    const korv::TimePoint inMs{std::chrono::duration_cast<std::chrono::milliseconds>(clock.now().time_since_epoch())};
    EXPECT_EQ(b->utctime, korv::formatUtcText(inMs));

    // The user resends it: the same key goes out again, so the server keeps one copy.
    EXPECT_EQ(run(outbox().registerSend(QStringLiteral("100"), p, QStringLiteral("5"), QStringLiteral("temporary_code_z"),
                                        QStringLiteral("7"))),
              key);

    // The server's copy shows up: the bubble is withdrawn.
    const QList<LandedCandidate> server{{QStringLiteral("900"), QStringLiteral("7"), QStringLiteral("see you"),
                                         clock.now() + 2s, false}};
    ASSERT_TRUE(hasLandedCopy(clock.now(), server, QStringLiteral("7"), b->message(), 60s));
    run(outbox().removeByTempCode(QStringLiteral("temporary_code_z"), QStringLiteral("5")));
    EXPECT_TRUE(run(ChatOutboxRestore::failedMessagesForRoom(provider().loginUserInfo(), QStringLiteral("5"))).isEmpty());
}

TEST(LandedCopy, MatchesTheSameSendersTextWithinItsWindow) {
    const korv::TimePoint sent{std::chrono::seconds(1700000000)};
    const auto one = [&](const QString& code, korv::TimePoint t, bool deleted = false,
                         const QString& user = QStringLiteral("7"), const QString& text = QStringLiteral("hi")) {
        return QList<LandedCandidate>{{code, user, text, t, deleted}};
    };
    const struct {
        const char* name;
        QList<LandedCandidate> candidates;
        bool landed;
    } cases[] = {
        {"at the window's start", one("1", sent - 60s), true},
        {"ten minutes after", one("1", sent + 600s), true},
        {"just before the window", one("1", sent - 60s - 1us), false},
        {"just after ten minutes", one("1", sent + 600s + 1us), false},
        {"still temporary", one("temporary_code_1", sent), false},
        {"deleted", one("1", sent, true), false},
        {"another sender", one("1", sent, false, QStringLiteral("8")), false},
        {"another text", one("1", sent, false, QStringLiteral("7"), QStringLiteral("bye")), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(hasLandedCopy(sent, c.candidates, QStringLiteral("7"), QStringLiteral(" hi "), 60s), c.landed) << c.name;
    }
    EXPECT_FALSE(hasLandedCopy(std::nullopt, one("1", sent), QStringLiteral("7"), QStringLiteral("hi"), 60s));

    // Another photo of the same sender carries the same automatic label: no proof.
    const QString photo = korv_localization::getLocalizedLabel(QStringLiteral("photo"));
    ASSERT_FALSE(photo.isEmpty());
    EXPECT_FALSE(hasLandedCopy(sent, one("1", sent, false, QStringLiteral("7"), photo), QStringLiteral("7"), photo, 60s));
    EXPECT_TRUE(isAutomaticAttachmentLabel(korv_localization::getLocalizedLabel(QStringLiteral("document")) +
                                           QStringLiteral(": report.pdf")));
}

TEST(OutboxRows, ClientMessageIdsAreCheckedWhole) {
    const struct {
        QString key;
        bool valid;
    } cases[] = {
        {QString(64, QLatin1Char('a')), true},
        {QStringLiteral("1700000000000_ab.c-D"), true},
        {QString(65, QLatin1Char('a')), false},
        {QString(), false},
        {QStringLiteral("a b"), false},
        {QStringLiteral("abc\n"), false},
        {QStringLiteral("ab/c"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(isValidClientMsgId(c.key), c.valid) << c.key.toStdString();
}

TEST(OutboxRows, PayloadAndEntryReadTolerantly) {
    EXPECT_FALSE(ChatOutboxPayload::decode(QStringLiteral("[1]")));
    EXPECT_FALSE(ChatOutboxPayload::decode(QStringLiteral("{bad")));
    EXPECT_FALSE(ChatOutboxPayload::decode(QStringLiteral("null")));
    const auto p = ChatOutboxPayload::decode(
        QStringLiteral(R"({"message": 5, "mentions": [3.9, "x", 4], "msgversion": 2.7, "images": [{"a": 1}, 2]})"));
    ASSERT_TRUE(p);
    EXPECT_EQ(p->message, QString());
    EXPECT_EQ(p->msgtype, QStringLiteral("instant"));
    EXPECT_EQ(p->mentions, (QList<qint64>{3, 4}));
    EXPECT_EQ(p->msgversion, 2);
    EXPECT_EQ(p->images.size(), 1);

    ChatOutboxEntry e;
    e.client_msg_id = QStringLiteral("k");
    e.state = ChatOutboxState::sending;
    const Json map = e.toMap();
    EXPECT_EQ(map.size(), 11u);
    EXPECT_EQ(ChatOutboxEntry::fromMap(map)->state, ChatOutboxState::sending);
    Json broken = map;
    broken["payload"] = "[]";
    EXPECT_FALSE(ChatOutboxEntry::fromMap(broken));
    EXPECT_EQ(ChatOutboxStateWire::parse(QStringLiteral("weird")), ChatOutboxState::pending);
}

}  // namespace
