#pragma once
// Nobody signed in, the demo school and the account desk on the loopback
// server, dialogs recorded, and outside pages "opened" into a list the test
// answers through the desk (as the browser would) and the deep-link inbox.
#include <QUrl>

#include "lib_data/http_helpers/auth_session_hooks.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/server_results.h"
#include "platform/app_settings.h"
#include "platform/deep_link_inbox.h"
#include "services/sign_in/outside_sign_in.h"
#include "support/account_desk.h"
#include "support/demo_school.h"
#include "support/pools_over_rest_fixture.h"
#include "support/scripted_dialogs.h"

namespace korvtest {

class AccountsTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        dialogs = ScriptedDialogs::install();
        // A suspected address typo is sent as typed.
        dialogs->answerConfirms = 1;
        school.install(routes);
        desk.install(routes, [this](const RestCall& c) { return schoolSignIn(c); });
        provider().setLoginUserInfo(User());
        provider().setLoginState(false);
        provider().coldStartHooks = {};
        KORV_GROUP_PROVIDER::instance().clear();
        HttpHelper::setLoginTokenSink([this](korv::Json first) -> QCoro::Task<void> {
            token = QString::fromStdString(first.value("access_token", ""));
            co_return;
        });
        korv::AuthSessionHooks::instance() = {};
        korv::AuthSessionHooks::instance().getValidAccessToken = [this]() -> QCoro::Task<std::optional<QString>> {
            co_return token.isEmpty() ? std::nullopt : std::optional<QString>(token);
        };
        sign_in::setPageOpener([this](const QUrl& page) {
            pages << page;
            return true;
        });
        regList().clear();
        resultList().clear();
    }
    void TearDown() override {
        sign_in::setPageOpener({});
        korv::AppSettings::instance().setValue(korv::AppSettings::kUiPlatformKind, QStringLiteral("desktop"));
        HttpHelper::setLoginTokenSink({});
        ScriptedDialogs::uninstall();
        provider().setLoginState(false);
        provider().setLoginProcess(false, QStringLiteral("test"));
        KORV_GROUP_PROVIDER::instance().clear();
        ChatPoolOverRestTest::TearDown();
    }

    // The demo school's own sign-in (its account and members).
    Response schoolSignIn(const RestCall& c) {
        const DemoAccount demo = DemoSchool::account();
        if (c.text("email") != demo.email) return Response::json(korv::Json::array({korv::Json{{"resultcode", "1"}}}));
        return Response::json(korv::Json::array({desk.signInRecord(routes, {demo.email, demo.password, demo.userCode})}));
    }

    // Waits for the next outside page and answers it as the browser would:
    // the desk's answer link reaches the inbox.
    QString answerNextPage() {
        const qsizetype before = answered;
        if (!waitUntil([&] { return pages.size() > before; })) return QString();
        const QString link = desk.visitPage(pages.at(answered++));
        DeepLinkInbox::instance().offer({link});
        return link;
    }
    QStringList alertTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::alert)) out << d->request.text;
        return out;
    }
    // Presses the first button of every open alert.
    void closeAlerts() {
        for (const auto& d : dialogs->open(lib_korv_ui::DialogKind::alert)) d->press(0);
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
    static void usePhoneLayout() {
        korv::AppSettings::instance().setValue(korv::AppSettings::kUiPlatformKind, QStringLiteral("phone"));
    }

    const DemoSchool school{DemoSchoolSize{.users = 30, .rooms = 8, .messages = 120}};
    AccountDesk desk;
    std::shared_ptr<ScriptedDialogs> dialogs;
    QString token;
    QList<QUrl> pages;
    qsizetype answered = 0;
};

}  // namespace korvtest
