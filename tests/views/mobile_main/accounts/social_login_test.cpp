// The social-login block: on the desktop only the easy-login entry; on a
// phone the provider pages, whose answers arrive through the deep-link inbox
// and go through the server's provider check before anybody is signed in.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QUrlQuery>

#include "accounts_fixture.h"
#include "support/log_capture.h"
#include "support/realtime_server.h"
#include "views/mobile_main/accounts/kyc_button.h"
#include "views/mobile_main/accounts/social_login_buttons.h"
#include "views/mobile_main/launch/welcome_user_screen.h"

namespace {

using korv::Json;

class SocialLogin : public korvtest::AccountsTest {
protected:
    void SetUp() override {
        AccountsTest::SetUp();
        ASSERT_TRUE(link.start());
        korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, link.tlsPort());
        const auto demo = korvtest::DemoSchool::account();
        desk.addAccount({demo.email, demo.password, demo.userCode});
    }
    std::unique_ptr<SocialLoginButtons> phoneBlock() {
        usePhoneLayout();
        auto block = std::make_unique<SocialLoginButtons>();
        QObject::connect(block.get(), &SocialLoginButtons::processing, block.get(), [this](bool on) { processing << on; });
        QObject::connect(block.get(), &SocialLoginButtons::signedIn, block.get(), [this] { ++signedIn; });
        block->show();
        return block;
    }
    bool waitIdle(SocialLoginButtons& block) {
        return korvtest::waitUntil([&] { return !block.isSocialLoginInProgress(); }, std::chrono::seconds(60));
    }

    korvtest::RealtimeServer link;
    QList<bool> processing;
    int signedIn = 0;
};

TEST_F(SocialLogin, TheDesktopShowsOnlyTheEasyLoginEntry) {
    SocialLoginButtons block;
    EXPECT_EQ(block.entryIds(), QStringList{QStringLiteral("mobile_easy_login")});
    bool asked = false;
    QObject::connect(&block, &SocialLoginButtons::easyLoginRequested, [&] { asked = true; });
    block.entry(QStringLiteral("mobile_easy_login"))->click();
    EXPECT_TRUE(asked);
    EXPECT_TRUE(pages.isEmpty());
}

TEST_F(SocialLogin, AKakaoAnswerThroughTheDeepLinkSignsTheMemberIn) {
    korvtest::LogCapture log({DebugArea::PRINT, DebugArea::SOCIAL_LOGIN});
    desk.setProviderPerson(QStringLiteral("kakao"), {korvtest::DemoSchool::account().email, QStringLiteral("allow")});
    auto block = phoneBlock();
    EXPECT_EQ(block->entryIds(), (QStringList{QStringLiteral("login_with_kakao"), QStringLiteral("login_with_naver"),
                                              QStringLiteral("login_with_google")}));
    block->entry(QStringLiteral("login_with_kakao"))->click();
    const QString answer = answerNextPage();
    EXPECT_TRUE(pages.first().path().endsWith(QStringLiteral("/oauth/kakao/authorize")));
    ASSERT_TRUE(waitIdle(*block));
    EXPECT_TRUE(provider().isLoginState()) << alertTexts().join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(provider().loginUserInfo().userCode, korvtest::DemoSchool::account().userCode);
    EXPECT_EQ(signedIn, 1);
    EXPECT_EQ(processing, (QList<bool>{true, false}));
    EXPECT_TRUE(alertTexts().isEmpty());
    // The server's token was kept; no line names it, nor the page's code.
    ASSERT_FALSE(token.isEmpty());
    const QString code = QUrlQuery(QUrl(answer)).queryItemValue(QStringLiteral("code"));
    for (const QString& line : log.lines) {
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
        EXPECT_FALSE(line.contains(code)) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("fake-kakao"))) << line.toStdString();
    }
}

TEST_F(SocialLogin, ARefusedCancelledOrUncheckedSignInShowsAnErrorAndSignsNobodyIn) {
    struct Case {
        const char* name;
        const char* provider;
        const char* decision;
        int checkStatus;  // 0: the check answers
        const char* alert;
    };
    const Case cases[] = {
        {"kakao cancelled", "kakao", "cancelled", 0, "social_login_cancelled"},
        {"naver refused", "naver", "access_denied", 0, "social_login_cancelled"},
        {"kakao check down", "kakao", "allow", 503, "network_check_error"},
        {"google has no check", "google", "allow", 0, "social_login_failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs->shown.clear();
        routes.resetScripts();
        if (c.checkStatus) routes.setStatus(QStringLiteral("api/oauth/kakaocheck"), c.checkStatus);
        desk.setProviderPerson(QString::fromLatin1(c.provider), {korvtest::DemoSchool::account().email, QString::fromLatin1(c.decision)});
        auto block = phoneBlock();
        block->entry(QStringLiteral("login_with_") + QString::fromLatin1(c.provider))->click();
        answerNextPage();
        ASSERT_TRUE(waitIdle(*block));
        EXPECT_EQ(alertTexts(), QStringList{label(c.alert)});
        EXPECT_FALSE(provider().isLoginState());
        EXPECT_EQ(signedIn, 0);
    }
}

TEST_F(SocialLogin, AnAnswerForAnotherAttemptIsIgnoredAndASecondTapWaits) {
    desk.setProviderPerson(QStringLiteral("naver"), {korvtest::DemoSchool::account().email, QStringLiteral("allow")});
    auto block = phoneBlock();
    block->entry(QStringLiteral("login_with_naver"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return pages.size() == 1; }));
    // A tap while the page is open starts nothing.
    block->entry(QStringLiteral("login_with_kakao"))->click();
    // A stale answer: a page opened by an earlier attempt, answered late.
    QUrl stale(desk.visitPage(pages.first()));
    QUrlQuery q(stale);
    q.removeQueryItem(QStringLiteral("state"));
    q.addQueryItem(QStringLiteral("state"), QStringLiteral("an-earlier-attempt"));
    stale.setQuery(q);
    DeepLinkInbox::instance().offer({stale.toString()});
    EXPECT_TRUE(block->isSocialLoginInProgress());
    EXPECT_FALSE(provider().isLoginState());
    EXPECT_EQ(pages.size(), 1);

    answerNextPage();
    ASSERT_TRUE(waitIdle(*block));
    EXPECT_TRUE(provider().isLoginState());
    EXPECT_EQ(pages.size(), 1);
}

TEST_F(SocialLogin, NoMemberOrNoAddressSignsNobodyIn) {
    // A provider account the server does not know: usercode "0", no message.
    desk.setProviderPerson(QStringLiteral("kakao"), {QStringLiteral("unknown@korvani.example"), QStringLiteral("allow")});
    // A Naver account that does not share its address.
    desk.setProviderPerson(QStringLiteral("naver"), {QString(), QStringLiteral("allow")});
    for (const char* p : {"kakao", "naver"}) {
        SCOPED_TRACE(p);
        dialogs->shown.clear();
        auto block = phoneBlock();
        block->entry(QStringLiteral("login_with_") + QString::fromLatin1(p))->click();
        answerNextPage();
        ASSERT_TRUE(waitIdle(*block));
        EXPECT_FALSE(provider().isLoginState());
        EXPECT_EQ(alertTexts(), QString::fromLatin1(p) == QLatin1String("naver") ? QStringList{label("naver_email_required_msg")}
                                                                                : QStringList());
        EXPECT_EQ(processing.last(), false);
    }
}

TEST_F(SocialLogin, AMemberWhoOwesCertificationIsSignedInOnlyAfterIt) {
    const auto demo = korvtest::DemoSchool::account();
    desk.addAccount({demo.email, demo.password, demo.userCode, QStringLiteral("P")});
    desk.setProviderPerson(QStringLiteral("kakao"), {demo.email, QStringLiteral("allow")});
    auto block = phoneBlock();
    block->entry(QStringLiteral("login_with_kakao"))->click();
    answerNextPage();
    KorvIdentityCertification* page = nullptr;
    ASSERT_TRUE(korvtest::waitUntil([&] { return (page = block->window()->findChild<KorvIdentityCertification*>()) != nullptr; }));
    EXPECT_FALSE(provider().isLoginState());
    page->button()->click();
    answerNextPage();
    ASSERT_TRUE(waitIdle(*block));
    EXPECT_TRUE(provider().isLoginState());
    EXPECT_EQ(provider().loginUserInfo().del_yn, QStringLiteral("N"));
    EXPECT_EQ(desk.boundRecords().values(), QStringList{demo.userCode});
}

TEST_F(SocialLogin, APageThatNeverAnswersReleasesTheBlockAfterItsWait) {
    auto block = phoneBlock();
    block->entry(QStringLiteral("login_with_naver"))->click();
    ASSERT_TRUE(korvtest::waitUntil([&] { return pages.size() == 1; }));
    clock.advance(std::chrono::seconds(181));
    ASSERT_TRUE(waitIdle(*block));
    EXPECT_FALSE(provider().isLoginState());
    EXPECT_EQ(processing, QList<bool>{false});
}

TEST_F(SocialLogin, TheWelcomeScreenShowsItsProgressWhileAProviderSignInLoads) {
    usePhoneLayout();
    WelcomeUserScreen welcome;
    welcome.resize(420, 800);
    welcome.show();
    EXPECT_NE(welcome.findChild<QWidget*>(QStringLiteral("welcomeSignUp")), nullptr);
    auto* block = welcome.findChild<SocialLoginButtons*>();
    ASSERT_NE(block, nullptr);
    desk.setProviderPerson(QStringLiteral("kakao"), {korvtest::DemoSchool::account().email, QStringLiteral("allow")});
    bool progressSeen = false;
    QObject::connect(block, &SocialLoginButtons::processing, &welcome, [&](bool on) {
        if (on) progressSeen = welcome.isProcessingShown();
    });
    bool done = false;
    QObject::connect(&welcome, &WelcomeUserScreen::signedIn, &welcome, [&] { done = true; });
    block->entry(QStringLiteral("login_with_kakao"))->click();
    answerNextPage();
    ASSERT_TRUE(korvtest::waitUntil([&] { return done; }, std::chrono::seconds(60)));
    EXPECT_TRUE(progressSeen);
    EXPECT_FALSE(welcome.isProcessingShown());
}

}  // namespace
