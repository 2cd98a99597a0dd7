#pragma once
// A signed-in session on the loopback servers for the group pages: scripted
// dialogs, the browser launch recorded instead of run, a member group and a
// stranger group at hand, and the real-time link pointed at a local server.
#include <gtest/gtest.h>

#include <QUrl>

#include "lib_data/localization/korv_localization.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/group_main.h"
#include "platform/app_settings.h"
#include "support/pools_over_rest_fixture.h"
#include "support/realtime_server.h"
#include "support/scripted_dialogs.h"
#include "library_widgets/shell/korv_launchers.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

namespace korvtest {

class GroupPagesTest : public ChatPoolOverRestTest {
protected:
    void SetUp() override {
        ChatPoolOverRestTest::SetUp();
        dialogs = ScriptedDialogs::install();
        group_pages::openUrl = [this](const QUrl& url) { opened << url; };
        recordingOpener.opened = &opened;
        UrlOpener::setInstance(&recordingOpener);
        ASSERT_TRUE(link.start());
        korv::AppSettings::instance().setValue(korv::AppSettings::kSocketTlsPort, link.tlsPort());
        KORV_DEVICE_PROVIDER::instance().setDeviceId(QStringLiteral("dev-1"));
        ASSERT_TRUE(run(KORV_SOCKETSERVICE_PROVIDER::instance().connectToServer(QStringLiteral("group pages"))));
        auto& groups = KORV_GROUP_PROVIDER::instance();
        groups.setUserGroups({std::make_shared<GroupMain>(memberGroup())});
        groups.interestGroups().clear();
    }
    void TearDown() override {
        run(KORV_SOCKETSERVICE_PROVIDER::instance().disconnect(QStringLiteral("group pages")));
        link.stop();
        group_pages::openUrl = {};
        UrlOpener::setInstance(nullptr);
        ScriptedDialogs::uninstall();
        KORV_GROUP_PROVIDER::instance().interestGroups().clear();
        KORV_GROUP_PROVIDER::instance().setCurrentGroup(KORV_GROUP_PROVIDER::defaultGroup());
        ChatPoolOverRestTest::TearDown();
    }

    // The user's own group "100".
    static GroupMain memberGroup() {
        GroupMain g(QStringLiteral("100"), QStringLiteral("우리 학교 교직원"), QString(), QStringLiteral("한빛고등학교"));
        g.type = GroupType::SCH_HIGH;
        g.isMember = true;
        return g;
    }
    // A group the user does not belong to.
    static GroupMain strangerGroup(GroupType type = GroupType::CORP) {
        GroupMain g(QStringLiteral("555"), QStringLiteral("교육용 소프트웨어 회사"), QString(), QStringLiteral("다온소프트"));
        g.type = type;
        return g;
    }
    // A school the organisation index knows and no group stands for.
    static GroupMain virtualSchool() {
        OrgMeta meta;
        meta.orgId = 7002;
        meta.orgName = QStringLiteral("한빛초등학교");
        meta.orgSubKind = QStringLiteral("초등학교");
        return GroupMain::fromOrgMeta(meta);
    }
    // The follow answer of the server for a group code.
    static korv::Json followAnswer(const QString& code) {
        return korv::Json{{"success", true},
                          {"data", korv::Json{{"group", korv::Json{{"groupcode", code.toStdString()},
                                                                   {"groupname", "서버 이름"},
                                                                   {"grouptype", "corp"}}}}}};
    }
    // A REST answer that arrives after a pause, so a test can watch the
    // screen while the request runs.
    static Response late(korv::Json body) {
        Response r = Response::json(std::move(body));
        r.delayBeforeHead = std::chrono::milliseconds(400);
        return r;
    }
    QStringList alertTexts() const {
        QStringList out;
        for (const auto& d : dialogs->ofKind(lib_korv_ui::DialogKind::alert)) out << d->request.text;
        return out;
    }
    // Task signals the user's other devices get about followed groups.
    QList<korv::Json> interestTasks() const {
        QList<korv::Json> out;
        for (const korv::Json& f : link.framesWithCode(QStringLiteral("mts"))) {
            if (f.contains("task") && f["task"].value("taskcode", "") == "INTEREST_GROUP") out << f;
        }
        return out;
    }
    static QString label(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

    std::shared_ptr<ScriptedDialogs> dialogs;
    QList<QUrl> opened;
    // Map searches go through the launcher's opener: web addresses only, as on the desktop.
    struct RecordingOpener final : UrlOpener {
        QList<QUrl>* opened = nullptr;
        bool canOpen(const QUrl& url) override { return url.scheme() == QLatin1String("https"); }
        bool open(const QUrl& url, Mode) override {
            *opened << url;
            return true;
        }
    } recordingOpener;
    RealtimeServer link;
};

}  // namespace korvtest
