// The welcome screen's two modes and what the launch screen shows: nothing
// under the overlay while the cold start runs, the home for a signed-in
// user, the welcome screen otherwise; a failed launch shows one alert and
// then asks for the welcome screen as the only route. The screens are also
// rendered to PNG files for a person to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_auth_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "support/scripted_dialogs.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/launch/qaiv_for_desktop.h"
#include "views/mobile_main/launch/welcome_user_screen.h"
#include "views/mobile_main/login/qaiv_login_screen.h"

namespace {

KORV_INTERFACE_PROVIDER& session() { return KORV_INTERFACE_PROVIDER::instance(); }

class Welcome : public ::testing::Test {
protected:
    void TearDown() override {
        session().setLoginProcess(false, QStringLiteral("test"));
        session().setAppLaunchProcessing(false, QStringLiteral("test"));
        session().setStorageUpgrading(false);
        session().setLoginState(false);
        session().setProcessingLabel(QString());
        korvtest::ScriptedDialogs::uninstall();
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }
    static QStringList buttonTexts(QWidget& w) {
        QStringList out;
        for (auto* b : w.findChildren<QPushButton*>()) {
            if (b->isVisibleTo(&w)) out << b->text();
        }
        return out;
    }
};

TEST_F(Welcome, NormalModeOffersLoginOnlyAndProcessingFollowsTheFlagAndTheLoginProcess) {
    WelcomeUserScreen screen;
    screen.resize(400, 700);
    screen.show();
    EXPECT_FALSE(screen.isProcessingShown());
    EXPECT_EQ(buttonTexts(screen), QStringList{label("login")});
    for (const char* absent : {"sign_up", "continue_with_social"}) {
        for (auto* l : screen.findChildren<QLabel*>()) EXPECT_NE(l->text(), label(absent));
    }
    bool requested = false;
    QObject::connect(&screen, &WelcomeUserScreen::loginRequested, [&] { requested = true; });
    screen.findChild<QPushButton*>(QStringLiteral("welcomeLogin"))->click();
    EXPECT_TRUE(requested);

    // A sign-in elsewhere on the screen: on, then off again.
    screen.onProcessing(true);
    EXPECT_TRUE(screen.isProcessingShown());
    screen.onProcessing(false);
    EXPECT_FALSE(screen.isProcessingShown());

    // The login process alone switches to processing, with the session's message.
    session().setProcessingLabel(QStringLiteral("loading"));
    session().setLoginProcess(true, QStringLiteral("test"));
    session().notifyListeners();
    EXPECT_TRUE(screen.isProcessingShown());
    EXPECT_EQ(screen.findChild<QLabel*>(QStringLiteral("welcomeMessage"))->text(), QStringLiteral("loading"));
    screen.onProcessing(false);
    EXPECT_TRUE(screen.isProcessingShown());
}

TEST_F(Welcome, ALongMessageShrinksOnOneLineInsteadOfWrapping) {
    WelcomeUserScreen screen(true);
    screen.resize(320, 600);
    screen.show();
    session().setProcessingLabel(QString(200, QLatin1Char('M')));
    auto* message = screen.findChild<QLabel*>(QStringLiteral("welcomeMessage"));
    EXPECT_FALSE(message->wordWrap());
    EXPECT_LT(message->font().pixelSize(), 14);
}

TEST_F(Welcome, TheLaunchScreenShowsNothingUnderTheOverlayThenHomeOrWelcome) {
    session().setAppLaunchProcessing(true, QStringLiteral("test"));
    session().notifyListeners();
    QaivForDesktop launch;
    launch.resize(400, 700);
    auto* overlay = launch.findChild<StorageUpgradeOverlay*>();
    EXPECT_EQ(launch.content(), QaivForDesktop::Content::none);
    EXPECT_TRUE(overlay->isVisibleTo(&launch));
    EXPECT_TRUE(overlay->upgradeText().isEmpty());

    // A storage upgrade shows its text; the "login" message reads as the upgrade label.
    session().setProcessingLabel(label("login"));
    session().setStorageUpgrading(true);
    launch.show();
    EXPECT_EQ(overlay->upgradeText(), label("upgrading_app"));
    session().setStorageUpgrading(false);

    session().setAppLaunchProcessing(false, QStringLiteral("test"));
    session().notifyListeners();
    EXPECT_FALSE(overlay->isVisibleTo(&launch));
    EXPECT_EQ(launch.content(), QaivForDesktop::Content::welcome);
    session().setLoginState(true);
    EXPECT_EQ(launch.content(), QaivForDesktop::Content::home);
    // A login still loading keeps the welcome (its processing view).
    session().setLoginProcess(true, QStringLiteral("test"));
    session().notifyListeners();
    EXPECT_EQ(launch.content(), QaivForDesktop::Content::welcome);
}

TEST_F(Welcome, AFailedLaunchShowsOneAlertThenAsksForTheWelcomeScreen) {
    // A step of the cold start fails.
    auto dialogs = korvtest::ScriptedDialogs::install();
    session().coldStartHooks.cancelAllScheduleNotifications = []() -> QCoro::Task<void> {
        throw std::runtime_error("notifications unavailable");
        co_return;
    };
    QaivForDesktop launch;
    int welcomeAsked = 0;
    QObject::connect(&launch, &QaivForDesktop::welcomeRequested, [&] { ++welcomeAsked; });
    launch.show();
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->shown.empty(); }));
    ASSERT_EQ(dialogs->shown.size(), 1u);
    EXPECT_EQ(dialogs->shown[0]->request.text, label("app_init_failed_relogin"));
    EXPECT_EQ(dialogs->shown[0]->request.title, label("alert_title"));
    EXPECT_FALSE(session().isAppLaunchProcessing());
    EXPECT_EQ(welcomeAsked, 0);
    dialogs->shown[0]->press(0);
    ASSERT_TRUE(korvtest::waitUntil([&] { return welcomeAsked == 1; }));
    EXPECT_EQ(launch.content(), QaivForDesktop::Content::welcome);
    session().coldStartHooks = {};
}

TEST_F(Welcome, ScreensRenderToPictures) {
    for (const char* lang : {"ko", "en"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(lang);
        korvtest::snapshotInBothThemes(QStringLiteral("welcome_normal") + suffix, [] {
            auto* w = new WelcomeUserScreen(false);
            w->resize(400, 720);
            return w;
        });
        session().setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_fetching_chat")));
        korvtest::snapshotInBothThemes(QStringLiteral("welcome_processing") + suffix, [] {
            auto* w = new WelcomeUserScreen(true);
            w->resize(400, 720);
            return w;
        });
        korvtest::snapshotInBothThemes(QStringLiteral("login_screen") + suffix, [] {
            auto* w = new QaivLoginScreen(QStringLiteral("demo@korvani.example"));
            w->resize(400, 720);
            w->passwordField()->setText(QStringLiteral("secret"));
            // Shown once, so that the scroll area settles which bars it needs.
            w->show();
            return w;
        });
    }
    korv_localization::applyForcedLanguage(std::nullopt);
    SUCCEED();
}

}  // namespace
