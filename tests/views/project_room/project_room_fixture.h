#pragma once
// A teacher signed in against the loopback server, with the project-room
// routes scripted per sub-path, and scripted dialogs.
#include <functional>
#include <map>

#include <QApplication>

#include "models/room_main.h"
#include "support/rest_fixture.h"
#include "support/scripted_dialogs.h"

namespace project_room_test {

// Starts a void task and tells when it has finished.
inline std::shared_ptr<bool> startTask(QCoro::Task<void> task) {
    auto done = std::make_shared<bool>(false);
    korv::runDetached(
        [](QCoro::Task<void> t, std::shared_ptr<bool> flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        }(std::move(task), done),
        "TEST.task");
    return done;
}

class ProjectRoomTest : public korvtest::RestTest {
protected:
    void SetUp() override {
        korvtest::RestTest::SetUp();
        dialogs = korvtest::ScriptedDialogs::install();
        rest.setAnswer(QStringLiteral("api/project-room/"), [this](const korvtest::RestCall& call) {
            const QString key = QString::fromLatin1(call.request.method) + QLatin1Char(' ') + call.pathParts.mid(1).join(QLatin1Char('/'));
            ++hits[key];
            const auto it = answers.find(key);
            if (it != answers.end()) return it->second(call);
            return korvtest::Response::json(korv::Json{{"isCreator", false}});
        });
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        korvtest::RestTest::TearDown();
    }

    // "GET briefings", "PUT briefing/config", "POST briefing/read", "GET " (metadata) ...
    void answer(const QString& key, korv::Json body, int status = 200) {
        answers[key] = [body, status](const korvtest::RestCall&) { return korvtest::Response::json(body, status); };
    }
    int hitCount(const QString& key) const {
        const auto it = hits.find(key);
        return it == hits.end() ? 0 : it->second;
    }

    static RoomMainPtr projectRoom(const char* code = "55", const char* name = "3-1 과학 Project!") {
        auto room = std::make_shared<RoomMain>(RoomMain::fromJson(
            korv::Json{{"roomcode", code}, {"roomtype", "2"}, {"private", "4"}, {"roomname", name},
                       {"briefing_latest", "2025-03-14"}, {"briefing_lastread", "2025-03-13"}}));
        room->displayRoomName = QString::fromUtf8(name);
        room->briefingDate = QStringLiteral("2025-03-14");
        return room;
    }

    static korv::Json briefingItem(const char* date, bool isRead = false, const char* headline = "Headline") {
        return korv::Json{{"date", date},
                          {"messageCount", 4},
                          {"isRead", isRead},
                          {"summary", korv::Json{{"headline", headline}, {"summary", "The day"}}.dump()}};
    }

    std::map<QString, std::function<korvtest::Response(const korvtest::RestCall&)>> answers;
    std::map<QString, int> hits;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

}  // namespace project_room_test
