#include <gtest/gtest.h>

#include "lib_talk/message_queue.h"
#include "support/gtest_qt.h"
#include "support/test_clock.h"

using namespace std::chrono_literals;

namespace {

korv::Json signal(const char* code, int n) {
    korv::Json j = korv::Json::object();
    if (code) j["connectionCode"] = code;
    j["n"] = n;
    return j;
}

QStringList codesInOrder(const MessageQueue& q) {
    QStringList out;
    for (const auto& m : q.getAllMessages()) out << m.type + QString::number(m.data["n"].get<int>());
    return out;
}

class MessageQueueTest : public ::testing::Test {
protected:
    korvtest::TestClock clock;
    MessageQueue queue;
    void add(const char* code, int n) {
        ASSERT_TRUE(queue.addMessage(signal(code, n)));
        clock.advance(1ms);
    }
};

TEST_F(MessageQueueTest, OrdersByClassThenAgeAndRefusesQueuedContent) {
    add("heartbeat", 1);
    add("msc", 2);
    add("mcm", 3);
    add("mtfc", 4);
    add(nullptr, 5);
    add("mts", 6);
    EXPECT_EQ(codesInOrder(queue), (QStringList{"mtfc4", "mcm3", "msc2", "5", "mts6", "heartbeat1"}));

    // Same content with other qid, uuid and timestamp: a duplicate.
    korv::Json again = signal("msc", 2);
    again["qid"] = 99;
    again["uuid"] = "device";
    again["timestamp"] = "later";
    EXPECT_FALSE(queue.addMessage(again));
    EXPECT_EQ(queue.length(), 6);
    // Member order does not matter for the content key.
    korv::Json reordered = korv::Json::object();
    reordered["n"] = 2;
    reordered["connectionCode"] = "msc";
    EXPECT_FALSE(queue.addMessage(reordered));

    // Once taken, the same content may queue again, behind its class.
    auto head = queue.takeFirst();
    ASSERT_TRUE(head);
    EXPECT_EQ(head->toServerData()["connectionCode"], "mtfc");
    EXPECT_TRUE(queue.addMessage(signal("mtfc", 4)));
    EXPECT_EQ(queue.getAllMessages().first().type, u"mtfc");
    EXPECT_EQ(queue.getAllMessages().first().priority, MessagePriority::critical);
    EXPECT_EQ(queue.getQueueStatus()["duplicatesBlocked"], 0);
}

TEST_F(MessageQueueTest, ClassCapsEvictTheOldestOfTheirClass) {
    for (int i = 0; i < 20; ++i) add("heartbeat", i);
    add("heartbeat", 20);
    EXPECT_EQ(queue.countByPriority(MessagePriority::low), 20);
    EXPECT_EQ(queue.getAllMessages().first().data["n"], 1);  // heartbeat 0 went

    for (int i = 0; i < 50; ++i) add("mts", i);
    add("msc", 50);
    EXPECT_EQ(queue.countByPriority(MessagePriority::normal), 50);
    EXPECT_EQ(queue.getAllMessages().first().data["n"], 1);  // mts 0 went
    EXPECT_EQ(queue.length(), 70);
}

TEST_F(MessageQueueTest, TotalCapEvictsLowThenNormalThenOldest) {
    for (int i = 0; i < 20; ++i) add("heartbeat", i);
    for (int i = 0; i < 80; ++i) add("mcm", i);
    EXPECT_EQ(queue.length(), 100);
    add("mcm", 80);
    EXPECT_EQ(queue.length(), 100);
    EXPECT_EQ(queue.countByPriority(MessagePriority::low), 19);  // oldest heartbeat made room

    MessageQueue onlyUrgent;
    for (int i = 0; i < 100; ++i) {
        onlyUrgent.addMessage(signal(i % 2 ? "mcm" : "mtfc", i));
        clock.advance(1ms);
    }
    onlyUrgent.addMessage(signal("mtfc", 100));
    EXPECT_EQ(onlyUrgent.length(), 100);
    for (const auto& m : onlyUrgent.getAllMessages()) EXPECT_NE(m.data["n"], 0);  // the oldest of all went
}

TEST_F(MessageQueueTest, StatusAndTextForms) {
    korv::Json empty = queue.getQueueStatus();
    EXPECT_EQ(empty["totalCount"], 0);
    EXPECT_EQ(empty["capacityUsed"], "0/100");
    EXPECT_EQ(empty["priorityBreakdown"]["critical"], 0);
    add("mcm", 1);
    EXPECT_EQ(queue.toString(), u"MessageQueue(1 messages, capacity: 1/100)");
    const QueuedMessage m = queue.getAllMessages().first();
    EXPECT_EQ(m.contentHash.size(), 64);
    EXPECT_EQ(m.toJson()["contentHash"].get<std::string>().size(), 8u);
    EXPECT_EQ(m.id.split(QLatin1Char('_')).size(), 3);
}

}  // namespace
