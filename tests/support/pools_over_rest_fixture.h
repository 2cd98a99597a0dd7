#pragma once
// A chat session (real database files, every pool reset) whose pools reach
// the loopback server's REST routes through the real REST clients, signed in
// as user "7" of group "100", with the test clock driving time.
#include "support/chat_pool_fixture.h"
#include "support/rest_fixture.h"

namespace korvtest {

class ChatPoolOverRestTest : public ChatPoolTest {
protected:
    void SetUp() override {
        ChatPoolTest::SetUp();
        // The real clients, not the session's scripted ones.
        HttpHelper::setFactory({});
        HttpChatHelper::setFactory({});
        useLoopbackRest(server);
        signInOverRest(routes, QStringLiteral("7"), QStringLiteral("100"));
    }
    void TearDown() override {
        leaveLoopbackRest();
        ChatPoolTest::TearDown();
    }

    // A message row and a page of the message sync routes, as the server sends them.
    static korv::Json messageRow(qint64 code, const char* room) {
        return korv::Json{{"code", code}, {"roomcode", room}, {"usercode", "8"}, {"message", "hi"},
                          {"insertdate", "2024-05-01T01:02:03Z"}};
    }
    static korv::Json page(korv::Json rows, korv::Json meta) {
        return korv::Json{{"success", true}, {"data", std::move(rows)}, {"meta", std::move(meta)}};
    }

    TestClock clock;
    LoopbackServer server;
    RestServer routes{server};
};

}  // namespace korvtest
