#pragma once
// A signed-in session for record tests: login user, groups, user pool and
// held rooms reset around each test, the API host fixed, and fake REST
// clients whose answers a test scripts.
#include <functional>
#include <memory>

#include <gtest/gtest.h>

#include "lib_data/http_helpers/http_chat_helper.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/network_budget/network_budget.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "platform/app_settings.h"

namespace korvtest {

// What the fake REST clients answer and what they were asked.
struct FakeRest {
    QList<User> groupUsers;
    QStringList groupUsersWatermarks;
    QList<korv::Json> invitations;
    QList<korv::Json> lastReadAnswer;
    korv::rest::Status lastReadStatus = korv::rest::Status::ok();  // not ok: the report fails
    int lastReadCalls = 0;
    std::function<QList<korv::Json>(const QString& modifyDate)> articles;
    korv::rest::Status articlesStatus = korv::rest::Status::ok();  // not ok: the fetch fails
    QStringList articleDates;
};

class FakeHttpHelper : public HttpHelper {
public:
    explicit FakeHttpHelper(FakeRest* rest) : _rest(rest) {}
    QCoro::Task<korv::rest::Result<QList<User>>> getGroupUsers(QString, QString, QString modifyDate) override {
        _rest->groupUsersWatermarks << modifyDate;
        co_return korv::rest::Result<QList<User>>::success(_rest->groupUsers);
    }
    QCoro::Task<QList<korv::Json>> getInvitationsForUser(QString, QString) override { co_return _rest->invitations; }
    // Member fetches of one group or many record their watermark alike.
    QCoro::Task<korv::rest::Result<QList<User>>> getGroupUsersBulkDetailed(
        QStringList groupCodes, QString, std::optional<QString> modifyDate, QList<QPair<QString, QString>>,
        QList<QPair<QString, QStringList>>) override {
        _rest->groupUsersWatermarks << modifyDate.value_or(QString());
        QList<User> users;
        for (const User& u : std::as_const(_rest->groupUsers)) {
            if (groupCodes.contains(u.groupCode)) users << u;
        }
        co_return korv::rest::Result<QList<User>>::success(users);
    }

private:
    FakeRest* _rest;
};

class FakeHttpChatHelper : public HttpChatHelper {
public:
    explicit FakeHttpChatHelper(FakeRest* rest) : _rest(rest) {}
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> getArticles(QString, QString modifyDate) override {
        using Articles = korv::rest::Result<QList<korv::Json>>;
        _rest->articleDates << modifyDate;
        if (!_rest->articlesStatus.isOk()) co_return Articles::failure(_rest->articlesStatus);
        co_return Articles::success(_rest->articles ? _rest->articles(modifyDate) : QList<korv::Json>());
    }
    QCoro::Task<korv::rest::Result<QList<korv::Json>>> setChatLastRead(QString, QString, QString) override {
        using Marks = korv::rest::Result<QList<korv::Json>>;
        ++_rest->lastReadCalls;
        if (!_rest->lastReadStatus.isOk()) co_return Marks::failure(_rest->lastReadStatus);
        co_return Marks::success(_rest->lastReadAnswer);
    }

private:
    FakeRest* _rest;
};

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A slow line an earlier test left behind would change which road a request takes.
        NetworkBudget::resetForTesting();
        korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, QStringLiteral("api.test"));
        korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, 22319);
        KORV_GROUP_PROVIDER::instance().clear();
        KORV_INTERFACE_PROVIDER::instance().roomStructure().clear();
        signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
        HttpHelper::setFactory([this] { return std::make_unique<FakeHttpHelper>(&rest); });
        HttpChatHelper::setFactory([this] { return std::make_unique<FakeHttpChatHelper>(&rest); });
    }
    void TearDown() override {
        HttpHelper::setFactory({});
        HttpChatHelper::setFactory({});
        KORV_GROUP_PROVIDER::instance().clear();
        KORV_INTERFACE_PROVIDER::instance().roomStructure().clear();
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(User());
        korv::AppSettings::instance().reload();
    }

    static void signIn(const QString& userCode, const QString& groupCode, const QString& userType) {
        User me;
        me.userCode = userCode;
        me.groupCode = groupCode;
        me.userType = userType;
        me.userName = QStringLiteral("Me");
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
    }

    static UserPtr addPoolUser(const QString& groupCode, const QString& userCode, const QString& name = QString(),
                               const QString& userType = QStringLiteral("2")) {
        auto u = std::make_shared<User>();
        u->groupCode = groupCode;
        u->userCode = userCode;
        u->userName = name;
        u->userType = userType;
        KORV_GROUP_PROVIDER::instance().userPool() << u;
        return u;
    }

    static GroupMainPtr addGroup(const QString& groupCode, GroupType type = GroupType::SCH_HIGH,
                                 bool admin = false) {
        auto g = std::make_shared<GroupMain>(groupCode, QString(), QString(), QStringLiteral("Group ") + groupCode);
        g->type = type;
        g->isGroupAdmin = admin;
        auto& groups = KORV_GROUP_PROVIDER::instance();
        groups.userGroups() << g;
        // The signed-in user's group is the current one, as after a group is chosen.
        if (groupCode == KORV_INTERFACE_PROVIDER::instance().loginUserInfo().groupCode) groups.setCurrentGroup(g);
        return g;
    }

    static RoomMainPtr holdRoom(const korv::Json& map) {
        auto room = std::make_shared<RoomMain>(RoomMain::fromJson(map));
        auto& structure = KORV_INTERFACE_PROVIDER::instance().roomStructure();
        (room->roomtype == QLatin1String("1") ? structure.public_ : structure.personal) << room;
        return room;
    }

    FakeRest rest;
};

}  // namespace korvtest
