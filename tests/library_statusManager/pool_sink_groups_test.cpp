// The real-time link asks the session for the user's groups after a
// reconnect: the answer is a copy, and the provider keeps its groups.
#include <gtest/gtest.h>

#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/session_core_sinks.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"

namespace {

class PoolSinkGroups : public korvtest::SessionTest {};

TEST_F(PoolSinkGroups, AnsweringTheGroupsLeavesTheProvidersGroupsInPlace) {
    addGroup(QStringLiteral("100"));
    addGroup(QStringLiteral("200"));
    ChatPoolsSink sink;
    // The fetch fails (no server): the held groups are the answer.
    const auto answer = korvtest::runTask(sink.getGroup(QStringLiteral("7")));
    EXPECT_EQ(answer.size(), 2);
    EXPECT_EQ(KORV_GROUP_PROVIDER::instance().userGroups().size(), 2);
}

}  // namespace
