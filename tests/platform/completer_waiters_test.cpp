#include <gtest/gtest.h>

#include "platform/async.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"

namespace {

QCoro::Task<QString> waitFor(std::shared_ptr<korv::Completer<QString>> completer) {
    const QString value = co_await completer->wait();
    co_return value;
}

TEST(CompleterTest, EveryWaiterGetsTheValue) {
    auto completer = korv::Completer<QString>::create();
    auto first = korv::startDetached(waitFor(completer));
    auto second = korv::startDetached(waitFor(completer));
    completer->complete(QStringLiteral("path"));
    ASSERT_TRUE(first->isCompleted() && second->isCompleted());
    EXPECT_EQ(std::get<1>(first->result()), "path");
    EXPECT_EQ(std::get<1>(second->result()), "path");
    // Waiting after completion gets it too, as often as asked.
    EXPECT_EQ(korvtest::runTask(completer->wait()), "path");
    EXPECT_EQ(korvtest::runTask(completer->wait()), "path");
}

}  // namespace
