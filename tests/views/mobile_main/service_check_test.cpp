// The service check and its notice: maintenance notices come at every check
// and cannot be closed, a new-version popup comes once a day per notice, one
// notice is shown at a time, and a notice's link opens only when it is an
// http or https address.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QToolButton>
#include <QUrl>

#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "platform/preference_store.h"
#include "support/pools_over_rest_fixture.h"
#include "views/mobile_main/launch/qaiv_service_check.h"

namespace {

using korv::Json;

class ServiceCheck : public korvtest::ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        window.resize(400, 700);
        window.show();
        KORV_DEVICE_PROVIDER::instance().buildNumber = 100;
        qaiv_service::openUrl = [this](const QUrl& url) { opened << url; };
    }
    void TearDown() override {
        closeNotice();
        qaiv_service::openUrl = {};
        qaiv_service::pushPage = {};
        ChatPoolOverRestTest::TearDown();
    }

    static Json body(Json notice) { return Json{{"data", std::move(notice)}}; }
    static ServiceStatusAnswer answer(QaivServiceStatus state, Json notice) {
        ServiceStatusAnswer a;
        a.state = state;
        a.data = body(std::move(notice));
        return a;
    }
    static Json newVersion(const char* code, const char* showType, Json build = 101,
                           Json platform = Json::array({qaiv_service::platformName().toStdString()})) {
        return Json{{"code", code},       {"showtype", showType}, {"enable_exit", true},
                    {"platform", platform}, {"buildnember", build}, {"task", "NEW_VERSION"}, {"title", "New"}};
    }
    void check(const ServiceStatusAnswer& a) { qaiv_service::handleAnswer(&window, a); }
    static void closeNotice() {
        if (QWidget* n = qaiv_service::shownNotice()) delete n;
    }
    static korv::PreferenceStore& prefs() { return *KORV_INTERFACE_PROVIDER::instance().preferenceStore(); }
    static QStringList keysStarting(const QString& prefix) {
        QStringList out;
        for (const QString& k : prefs().keys()) {
            if (k.startsWith(prefix)) out << k;
        }
        return out;
    }

    QWidget window;
    QList<QUrl> opened;
};

TEST_F(ServiceCheck, AMaintenancePopupCannotBeClosedAndStaysTheOnlyNotice) {
    check(answer(QaivServiceStatus::maintenance, Json{{"code", "m1"}, {"showtype", "POPUP"}, {"title", "Maintenance"}}));
    auto* dialog = qobject_cast<QDialog*>(qaiv_service::shownNotice());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->findChild<QToolButton*>(QStringLiteral("noticePopupClose")), nullptr);
    dialog->reject();  // Escape or a click outside
    EXPECT_TRUE(dialog->isVisible());

    // A further check while it stands shows nothing more.
    check(answer(QaivServiceStatus::newversion, newVersion("v9", "POPUP")));
    EXPECT_EQ(qaiv_service::shownNotice(), dialog);
    EXPECT_EQ(window.findChildren<QDialog*>().size(), 1);

    // Its "do not open again" box is stored, yet the next check shows it again.
    dialog->findChild<QCheckBox*>(QStringLiteral("noticeDoNotOpenAgain"))->setChecked(true);
    EXPECT_EQ(keysStarting(QStringLiteral("qaiv_service_noti_nomoreshow")),
              QStringList{QStringLiteral("qaiv_service_noti_nomoreshow_POPUP_m1")});
    closeNotice();
    check(answer(QaivServiceStatus::maintenance, Json{{"code", "m1"}, {"showtype", "POPUP"}}));
    EXPECT_NE(qaiv_service::shownNotice(), nullptr);
}

TEST_F(ServiceCheck, ANewVersionPopupComesOncePerDayAndOnlyWhenDueForThisSystem) {
    struct Case {
        const char* name;
        Json notice;
        bool shown;
    };
    const Case cases[] = {
        {"same build", newVersion("a", "POPUP", 100), false},
        {"build as text", newVersion("b", "POPUP", "120"), true},
        {"other system", newVersion("c", "POPUP", 101, Json::array({"ANDROID", "IOS"})), false},
        {"missing enable_exit", Json{{"code", "d"}, {"showtype", "POPUP"}, {"buildnember", 101},
                                     {"platform", Json::array({qaiv_service::platformName().toStdString()})}},
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        check(answer(QaivServiceStatus::newversion, c.notice));
        EXPECT_EQ(qaiv_service::shownNotice() != nullptr, c.shown);
        closeNotice();
    }

    // Shown once; the same day's next check does not show it again.
    check(answer(QaivServiceStatus::newversion, newVersion("e", "POPUP")));
    ASSERT_NE(qaiv_service::shownNotice(), nullptr);
    closeNotice();
    check(answer(QaivServiceStatus::newversion, newVersion("e", "POPUP")));
    EXPECT_EQ(qaiv_service::shownNotice(), nullptr);

    // On another day (the last key seen is another day's) it comes again.
    prefs().setString(QStringLiteral("qaiv_service_noti_last__"), QStringLiteral("20000101:e"));
    check(answer(QaivServiceStatus::newversion, newVersion("e", "POPUP")));
    EXPECT_NE(qaiv_service::shownNotice(), nullptr);
}

TEST_F(ServiceCheck, DoNotOpenAgainRemembersOnlyTheLastNoticeTicked) {
    for (const char* code : {"first", "second"}) {
        check(answer(QaivServiceStatus::newversion, newVersion(code, "POPUP")));
        auto* notice = qaiv_service::shownNotice();
        ASSERT_NE(notice, nullptr);
        notice->findChild<QCheckBox*>(QStringLiteral("noticeDoNotOpenAgain"))->setChecked(true);
        closeNotice();
    }
    EXPECT_EQ(keysStarting(QStringLiteral("qaiv_service_noti_nomoreshow")),
              QStringList{QStringLiteral("qaiv_service_noti_nomoreshow_POPUP_second")});
}

TEST_F(ServiceCheck, ALinkOpensOnlyWhenItIsAnHttpOrHttpsAddress) {
    struct Case {
        const char* address;
        bool opens;
    };
    const Case cases[] = {
        {"https://status.korvani.example/notice", true},
        {"http://korvani.example", true},
        {"javascript:alert(1)", false},
        {"file:///etc/passwd", false},
        {"ftp://korvani.example/app.exe", false},
        {"korvani://open", false},
        {"www.korvani.example/help", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        opened.clear();
        EXPECT_EQ(qaiv_service::openNoticeLink(QString::fromLatin1(c.address)), c.opens);
        EXPECT_EQ(opened.size(), c.opens ? 1 : 0);
    }
    EXPECT_EQ(UnderMaintenance::getLinkKey(Json{{"Help", "https://x.example"}}), QStringLiteral("Help"));
    EXPECT_EQ(UnderMaintenance::getLinkValue(Json::object()), QString());
}

TEST_F(ServiceCheck, TheUsersOwnGroupOverridesTheInformationOfItsOtherGroups) {
    addGroup(QStringLiteral("200"));
    addGroup(QStringLiteral("300"));
    const Json overrides{{"200", Json{{"notice", "for 200"}}}, {"300", Json{{"notice", "for 300"}}},
                         {"100", Json{{"notice", "own group"}}}};
    const UnderMaintenance own(body(Json{{"override_informations", overrides}}), false);
    EXPECT_EQ(own.information(), QStringLiteral("own group"));
    const UnderMaintenance others(
        body(Json{{"override_informations", Json{{"200", Json{{"notice", "a"}}}, {"300", Json{{"notice", "b"}}}}}}),
        false);
    EXPECT_EQ(others.information(), QStringLiteral("a\nb"));
    const UnderMaintenance plain(body(Json{{"image", "none"}}), false);
    EXPECT_EQ(plain.code(), QStringLiteral("undefined"));
    EXPECT_EQ(plain.findChild<QWidget*>(QStringLiteral("noticePicture")), nullptr);
    const UnderMaintenance withDefault(body(Json::object()), false);
    EXPECT_NE(withDefault.findChild<QWidget*>(QStringLiteral("noticePicture")), nullptr);
}

TEST_F(ServiceCheck, AFullScreenMaintenanceFromTheServerIsPushedAsAPage) {
    QWidget* pushed = nullptr;
    qaiv_service::pushPage = [&](QWidget* page) { pushed = page; };
    routes.setStatus(QStringLiteral("status"), 503,
                     Json{{"data", Json{{"code", "m2"}, {"showtype", "FULL_SCREEN"}, {"title", "점검"}}}});
    qaivServiceCheck(&window);
    ASSERT_TRUE(korvtest::waitUntil([&] { return pushed != nullptr; }));
    EXPECT_EQ(qaiv_service::shownNotice(), pushed);
    EXPECT_EQ(pushed->findChild<QToolButton*>(QStringLiteral("noticePageClose")), nullptr);
}

}  // namespace
