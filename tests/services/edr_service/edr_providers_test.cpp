// The record providers writing through the loopback record server.
#include "services/edr_service/edr_fixture.h"

#include "library_statusManager/korv_group_provider.h"
#include "common/korv_time_text.h"
#include "models/group_main.h"
#include "services/edr_service/edr_permission_utils.h"

using korv::Json;

namespace korvtest {
namespace {

class EdrProvidersTest : public EdrTest {
protected:
    void SetUp() override {
        EdrTest::SetUp();
        store.seed("main", Json{{"no", "5"}, {"groupcode", "100"}, {"usercode", "7"}, {"edrtitle", "2반"}});
        store.seed("tab", Json{{"no", "9"}, {"edrcode", "5"}, {"tabtitle", "자율"}, {"limits", 500}, {"tags", ""}});
        for (const char* no : {"31", "32", "33", "34"}) {
            store.seed("section", Json{{"no", no}, {"tabcode", "9"}, {"sectiontitle", no},
                                       {"displayorder", std::stoi(no) - 30}});
        }
        store.seed("activity", Json{{"no", "41"}, {"sectioncode", "31"}, {"displayorder", 1}, {"boxcodes", "[]"}});
        store.seed("content", Json{{"no", "51"}, {"activitycode", "41"}, {"studentusercode", "1002"},
                                   {"writerusercode", "7"}, {"content", "성실함"}, {"displayorder", 1}});
        store.seed("final", Json{{"no", "61"}, {"edrcode", "5"}, {"sectioncode", "31"}, {"studentusercode", "1002"},
                                 {"finalcontent", "처음"}});
        store.seed("user", Json{{"no", "71"}, {"edrcode", "5"}, {"groupcode", "100"}, {"usercode", "1002"},
                                {"usertype", "2"}, {"usernumber", "3"}});
        store.seed("permission", Json{{"no", "81"}, {"edrcode", "5"}, {"usercode", "7"}, {"permission", "MODIFY"},
                                      {"permissionscope", "ALL"}});
        run(updateEdrMainPool());
        run(updateEdrPermissionPool(QStringLiteral("7")));
        ASSERT_TRUE(run(openEdrDocument(QStringLiteral("5"))).ok);
        sent.clear();
        rest.clearCalls();
    }
    // Every pool as codes, to tell that a refused write changed none.
    QString snapshot() const {
        QStringList parts;
        const auto add = [&parts](const auto& pool) {
            QStringList c;
            for (const auto& r : pool) c << r.no + QLatin1Char('=') + QString::fromStdString(r.toJson().dump());
            parts << c.join(QLatin1Char('|'));
        };
        add(EdrMainProvider::instance().edrMainPool());
        add(EdrTabProvider::instance().edrTabPool());
        add(EdrSectionProvider::instance().edrSectionPool());
        add(EdrActivityProvider::instance().edrActivityPool());
        add(EdrActivityContentProvider::instance().edrActivityContentPool());
        add(EdrFinalProvider::instance().edrFinalPool());
        add(EdrUserProvider::instance().edrUserPool());
        add(EdrPermissionProvider::instance().permissionList());
        return parts.join(QLatin1Char('\n'));
    }
    static EdrTab newTab() {
        EdrTab t;
        t.no = QStringLiteral("0");
        t.edrcode = QStringLiteral("5");
        t.tabtitle = QStringLiteral("진로");
        t.tags = {QStringLiteral("a"), QStringLiteral("b")};
        t.insertdate = t.modifydate = korv::nowMicros();
        t.del_yn = QStringLiteral("N");
        return t;
    }
    static EdrActivityContent newContent(const char* student) {
        EdrActivityContent c;
        c.activitycode = QStringLiteral("41");
        c.studentusercode = QString::fromLatin1(student);
        c.writerusercode = QStringLiteral("0");
        c.content = QStringLiteral("새 글");
        c.insertdate = c.modifydate = korv::nowMicros();
        c.del_yn = QStringLiteral("N");
        return c;
    }
    static User student(const char* code) {
        User u;
        u.userCode = QString::fromLatin1(code);
        u.groupCode = QStringLiteral("100");
        u.userType = QStringLiteral("2");
        return u;
    }
};

using Write = std::function<QCoro::Task<void>()>;
struct NamedWrite {
    const char* what;
    Write write;
};

QList<NamedWrite> everyWrite() {
    const auto now = korv::nowMicros();
    return {
        {"addEdrMain", [] { return [](EdrMain m) -> QCoro::Task<void> { co_await EdrMainProvider::instance().addEdrMain(m); }(EdrMain{}); }},
        {"updateEdrMain", [now] { return EdrMainProvider::instance().updateEdrMain(QStringLiteral("5"), QStringLiteral("x"), now); }},
        {"removeEdrMain", [] { return EdrMainProvider::instance().removeEdrMain(QStringLiteral("5")); }},
        {"addTab", [] { return [](EdrTab t) -> QCoro::Task<void> { co_await EdrTabProvider::instance().addTab(t); }(EdrTab{}); }},
        {"updateTab", [] { return EdrTabProvider::instance().updateTab(*EdrTabProvider::instance().getTabInfo(QStringLiteral("9"))); }},
        {"removeTab", [] { return EdrTabProvider::instance().removeTab(QStringLiteral("9")); }},
        {"addSection", [now] {
             return [](korv::TimePoint t) -> QCoro::Task<void> {
                 co_await EdrSectionProvider::instance().addSection(QStringLiteral("9"), QStringLiteral("s"), 100, t, t);
             }(now);
         }},
        {"updateSection", [] { return EdrSectionProvider::instance().updateSection(*EdrSectionProvider::instance().getSectionInfo(QStringLiteral("31"))); }},
        {"removeSection", [] { return EdrSectionProvider::instance().removeSection(QStringLiteral("31")); }},
        {"addActivity", [now] { return EdrActivityProvider::instance().addActivity(QStringLiteral("d"), QStringLiteral("t"), {}, now, now, QStringLiteral("31")); }},
        {"updateActivity", [now] { return EdrActivityProvider::instance().updateActivity(QStringLiteral("41"), QStringLiteral("d"), std::nullopt, now); }},
        {"removeActivity", [] { return EdrActivityProvider::instance().removeActivity(QStringLiteral("41")); }},
        {"addActivityContent", [] {
             EdrActivityContent c;
             c.activitycode = QStringLiteral("41");
             return EdrActivityContentProvider::instance().addActivityContent(c);
         }},
        {"updateActivityContent", [] { return EdrActivityContentProvider::instance().updateActivityContent(QStringLiteral("51"), QStringLiteral("x")); }},
        {"removeActivityContent", [] { return EdrActivityContentProvider::instance().removeActivityContent(QStringLiteral("51")); }},
        {"completeSection update", [] { return EdrFinalProvider::instance().completeSection(QStringLiteral("5"), QStringLiteral("x"), QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("1002")); }},
        {"completeSection add", [] { return EdrFinalProvider::instance().completeSection(QStringLiteral("5"), QStringLiteral("x"), QStringLiteral("100"), QStringLiteral("32"), QStringLiteral("1002")); }},
        {"updateFianl", [] { return EdrFinalProvider::instance().updateFianl(QStringLiteral("61"), QStringLiteral("x"), QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("1002")); }},
        {"removeFinal", [] { return EdrFinalProvider::instance().removeFinal(QStringLiteral("61"), QStringLiteral("31"), QStringLiteral("1002")); }},
        {"addUser", [] {
             User u;
             u.userCode = QStringLiteral("1003");
             u.groupCode = QStringLiteral("100");
             return EdrUserProvider::instance().addUser(QStringLiteral("5"), u);
         }},
        {"removeEdrUser", [] { return EdrUserProvider::instance().removeEdrUser(QStringLiteral("5"), QStringLiteral("100"), QStringLiteral("1002")); }},
        {"addPermission", [now] {
             return [](korv::TimePoint t) -> QCoro::Task<void> {
                 co_await EdrPermissionProvider::instance().addPermission(QStringLiteral("5"), t, t, PermissionType::VIEW, PermissionScope::ALL, QStringLiteral("9"));
             }(now);
         }},
        {"removePermission", [] { return EdrPermissionProvider::instance().removePermission(QStringLiteral("81"), true); }},
    };
}

TEST_F(EdrProvidersTest, AWriteTheServerRefusesChangesNoPoolAndSignalsNothing) {
    store.readOnlyUsers.insert(QStringLiteral("7"));
    const QString before = snapshot();
    for (const NamedWrite& w : everyWrite()) {
        EXPECT_THROW(run(w.write()), EdrProviderError) << w.what;
        EXPECT_EQ(snapshot(), before) << w.what;
    }
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(EdrProvidersTest, ACreateWithoutARecordNumberIsAFailure) {
    const QString before = snapshot();
    for (const char* route : {"api/edr/createedrtab", "api/edr/createedrpermission", "api/edr/createedrsection",
                              "api/edr/createedruser", "api/edr/createedractivitycontent"}) {
        rest.setJson(QString::fromLatin1(route), Json{{"insertedRecordNo", nullptr}, {"displayOrder", 3}});
    }
    const auto now = korv::nowMicros();
    EXPECT_THROW(run(EdrTabProvider::instance().addTab(newTab())), EdrProviderError);
    EXPECT_THROW(run(EdrPermissionProvider::instance().addPermission(QStringLiteral("5"), now, now, PermissionType::VIEW,
                                                                     PermissionScope::ALL, QStringLiteral("9"))),
                 EdrProviderError);
    EXPECT_THROW(run(EdrSectionProvider::instance().addSection(QStringLiteral("9"), QStringLiteral("s"), 1, now, now)),
                 EdrProviderError);
    EXPECT_THROW(run(EdrUserProvider::instance().addUser(QStringLiteral("5"), student("1003"))), EdrProviderError);
    EXPECT_THROW(run(EdrActivityContentProvider::instance().addActivityContent(newContent("1002"))), EdrProviderError);
    EXPECT_EQ(snapshot(), before);
    EXPECT_TRUE(sent.isEmpty());
}

TEST_F(EdrProvidersTest, WritesNameTheSignedInUserAndSignalTheirScope) {
    const QString tabCode = run(EdrTabProvider::instance().addTab(newTab()));
    const RestCall tabCall = rest.lastCall(QStringLiteral("api/edr/createedrtab"));
    EXPECT_EQ(tabCall.text("usercode"), QStringLiteral("7"));
    EXPECT_EQ(tabCall.text("tags"), QStringLiteral(R"(["a","b"])"));
    EXPECT_EQ(EdrTabProvider::instance().getTabInfo(tabCode)->usercode, QStringLiteral("7"));

    run(EdrActivityContentProvider::instance().addActivityContent(newContent("1002")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/createedractivitycontent")).text("writerusercode"), QStringLiteral("7"));
    run(EdrFinalProvider::instance().updateFianl(QStringLiteral("61"), QStringLiteral("고침"), QStringLiteral("100"),
                                                 QStringLiteral("31"), QStringLiteral("1002")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/updateedrFinal")).body.dump(),
              R"({"finalcode":"61","groupcode":"100","writerusercode":"7","finalcontent":"고침"})");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0], (SentEdrSignal{EdrDataScope::EDR_TAB, std::nullopt}));
    EXPECT_EQ(sent[1].scope, EdrDataScope::EDR_ACTIVITY_CONTENT);
    EXPECT_EQ(sent[2], (SentEdrSignal{EdrDataScope::EDR_FINAL, QStringLiteral("31_1002")}));
    // The server holds what the pool shows.
    EXPECT_EQ(QString::fromStdString(store.find("final", "61")->at("finalcontent").get<std::string>()),
              QStringLiteral("고침"));
}

TEST_F(EdrProvidersTest, CompletingASectionChangesTheTextOnlyOnceTheServerAgreed) {
    auto& finals = EdrFinalProvider::instance();
    rest.enqueue(QStringLiteral("api/edr/updateedrFinal"), Response::json(Json::object(), 500));
    EXPECT_THROW(run(finals.completeSection(QStringLiteral("5"), QStringLiteral("새 글"), QStringLiteral("100"),
                                            QStringLiteral("31"), QStringLiteral("1002"))),
                 EdrProviderError);
    EXPECT_EQ(finals.getFinalBySectionAndStudent(QStringLiteral("31"), QStringLiteral("1002"))->finalcontent,
              QStringLiteral("처음"));

    const int notified = countChanges(finals, [&] {
        run(finals.completeSection(QStringLiteral("5"), QStringLiteral("새 글"), QStringLiteral("100"),
                                   QStringLiteral("31"), QStringLiteral("1002")));
    });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(finals.getFinalBySectionAndStudent(QStringLiteral("31"), QStringLiteral("1002"))->finalcontent,
              QStringLiteral("새 글"));
    // The update path tells the other clients too.
    EXPECT_EQ(sent, (QList<SentEdrSignal>{{EdrDataScope::EDR_FINAL, QStringLiteral("31_1002")}}));

    // No final yet: one is created, and listeners hear of it twice.
    const int created = countChanges(finals, [&] {
        run(finals.completeSection(QStringLiteral("5"), QStringLiteral("둘째"), QStringLiteral("100"),
                                   QStringLiteral("32"), QStringLiteral("1002")));
    });
    EXPECT_EQ(created, 2);
    EXPECT_EQ(store.live("final", "sectioncode", QStringLiteral("32")).size(), 1);
}

TEST_F(EdrProvidersTest, AnEnrolledUserKeepsTheServersCodeSoASyncReplacesIt) {
    auto& users = EdrUserProvider::instance();
    const int notified = countChanges(users, [&] { run(users.addUser(QStringLiteral("5"), student("1003"))); });
    EXPECT_EQ(notified, 0);
    const auto added = users.getUserByUserCode(QStringLiteral("1003"));
    ASSERT_TRUE(added);
    EXPECT_FALSE(added->no.isEmpty());
    EXPECT_EQ(added->edrcode, QStringLiteral("5"));
    EXPECT_TRUE(users.getCheckState(QStringLiteral("100_1003")));
    // Enrolling again sends nothing.
    rest.clearCalls();
    run(users.addUser(QStringLiteral("5"), student("1003")));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/createedruser")), 0);

    run(updateEdrUserPool(QStringLiteral("5")));
    EXPECT_EQ(std::count_if(users.edrUserPool().begin(), users.edrUserPool().end(),
                            [](const EdrUser& u) { return u.usercode == QLatin1String("1003"); }),
              1);
}

TEST_F(EdrProvidersTest, ASectionReorderWhoseThirdRequestIsRefusedPutsTheOldOrderBack) {
    auto& sections = EdrSectionProvider::instance();
    QList<EdrSection> shown = sections.getSectionListByTabCode(QStringLiteral("9"));
    const auto orderOf = [](const QList<EdrSection>& list) {
        QStringList out;
        for (const EdrSection& s : list) out << s.no + QLatin1Char(':') + QString::number(s.displayorder);
        return out;
    };
    // Moving nowhere sends nothing.
    run(sections.handleReorderForSection(shown, QStringLiteral("9"), 1, 2));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/updateedrsection")), 0);

    rest.setAnswer(QStringLiteral("api/edr/updateedrsection"), [](const RestCall& call) {
        if (call.text("sectioncode") == QLatin1String("33")) return Response::json(Json::object(), 500);
        return Response::json(Json{{"success", true}});
    });
    const QStringList before = orderOf(sections.getSectionListByTabCode(QStringLiteral("9")));
    EXPECT_THROW(run(sections.handleReorderForSection(shown, QStringLiteral("9"), 0, 4)), EdrProviderError);
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/updateedrsection")), 4);
    EXPECT_EQ(orderOf(sections.getSectionListByTabCode(QStringLiteral("9"))), before);
    EXPECT_TRUE(sent.isEmpty());

    rest.resetScripts();
    run(sections.handleReorderForSection(shown, QStringLiteral("9"), 0, 4));
    EXPECT_EQ(orderOf(sections.getSectionListByTabCode(QStringLiteral("9"))),
              (QStringList{QStringLiteral("32:1"), QStringLiteral("33:2"), QStringLiteral("34:3"), QStringLiteral("31:4")}));
    EXPECT_EQ(sent, (QList<SentEdrSignal>{{EdrDataScope::EDR_SECTION, std::nullopt}}));
}

TEST_F(EdrProvidersTest, OrdersReadTheWayTeachersCount) {
    // Codes sort as numbers; class numbers too, with the unreadable last.
    QList<EdrTab> tabs;
    for (const char* no : {"100", "9", "10"}) {
        EdrTab t = newTab();
        t.no = QString::fromLatin1(no);
        tabs << t;
    }
    EdrTabProvider::instance().setEdrTabPool(tabs);
    QStringList order;
    for (const EdrTab& t : EdrTabProvider::instance().tabList()) order << t.no;
    EXPECT_EQ(order, (QStringList{QStringLiteral("9"), QStringLiteral("10"), QStringLiteral("100")}));

    QList<EdrUser> users;
    for (const char* number : {"x", "12", "", "3"}) {
        EdrUser u;
        u.no = QString::fromLatin1(number);
        u.usernumber = QString::fromLatin1(number);
        users << u;
    }
    EdrUserProvider::instance().setEdrUserPool(users);
    const QList<EdrUser> listed = EdrUserProvider::instance().userList();
    EXPECT_EQ(listed[0].usernumber, QStringLiteral("3"));
    EXPECT_EQ(listed[1].usernumber, QStringLiteral("12"));
}

// ---- rights

EdrPermission right(const char* no, PermissionScope scope, PermissionType type, const char* tab = "",
                    const char* section = "", const char* doc = "5", int minute = 0) {
    EdrPermission p;
    p.no = QString::fromLatin1(no);
    p.edrcode = QString::fromLatin1(doc);
    p.usercode = QStringLiteral("7");
    p.permission = type;
    p.permissionscope = scope;
    p.tabcode = QString::fromLatin1(tab);
    p.sectioncode = QString::fromLatin1(section);
    p.insertdate = p.modifydate = *korv::parseDateTime(std::string_view("2026-01-01T00:00:00")) + std::chrono::minutes(minute);
    p.del_yn = QStringLiteral("N");
    return p;
}

TEST_F(EdrProvidersTest, RightsResolvePerLevel) {
    using T = PermissionType;
    using S = PermissionScope;
    const auto& main = EdrMainProvider::instance();
    struct Case {
        const char* what;
        QList<EdrPermission> rights;
        std::optional<T> tab9;
        PermissionOrigin tabOrigin;
        std::optional<T> section31;
        PermissionOrigin sectionOrigin;
    };
    const Case cases[] = {
        {"document view, tab modify", {right("1", S::ALL, T::VIEW), right("2", S::TAB, T::MODIFY, "9")},
         T::MODIFY, PermissionOrigin::explicitGrant, T::MODIFY, PermissionOrigin::inherited},
        {"document modify, tab view", {right("1", S::ALL, T::MODIFY), right("2", S::TAB, T::VIEW, "9")},
         T::MODIFY, PermissionOrigin::inherited, T::MODIFY, PermissionOrigin::inherited},
        {"section modify only", {right("3", S::SECTION, T::MODIFY, "9", "31")},
         std::nullopt, PermissionOrigin::none, T::MODIFY, PermissionOrigin::explicitGrant},
        {"tab view and section view", {right("2", S::TAB, T::VIEW, "9"), right("3", S::SECTION, T::VIEW, "9", "31")},
         T::VIEW, PermissionOrigin::explicitGrant, T::VIEW, PermissionOrigin::inherited},
        {"modify on another document", {right("1", S::ALL, T::MODIFY, "", "", "6")},
         std::nullopt, PermissionOrigin::none, std::nullopt, PermissionOrigin::none},
    };
    for (const Case& c : cases) {
        const auto tab = PermissionUtils::getTabPermissionAndIsOwner(main, c.rights, QStringLiteral("9"), QStringLiteral("7"));
        EXPECT_EQ(tab.effectivePermission, c.tab9) << c.what;
        EXPECT_EQ(tab.origin, c.tabOrigin) << c.what;
        const auto section = PermissionUtils::getSectionPermissionAndIsOwner(main, c.rights, QStringLiteral("31"),
                                                                             QStringLiteral("9"), QStringLiteral("7"));
        EXPECT_EQ(section.effectivePermission, c.section31) << c.what;
        EXPECT_EQ(section.origin, c.sectionOrigin) << c.what;
    }
    // The newest document-wide right counts for the document; any MODIFY for the tab filter.
    EdrPermissionProvider::instance().setEdrPermissionPool(
        {right("1", S::ALL, T::MODIFY, "", "", "5", 0), right("2", S::ALL, T::VIEW, "", "", "5", 5)});
    const auto doc = PermissionUtils::getAllPermissionAndIsOwner(main, EdrPermissionProvider::instance().permissionList(),
                                                                 QStringLiteral("7"));
    EXPECT_EQ(doc.effectivePermission, T::VIEW);
    EXPECT_TRUE(doc.isOwner);
    const auto visible = filterTabsByPermission(EdrTabProvider::instance().tabList(), QStringLiteral("7"));
    ASSERT_EQ(visible.size(), 1);
    EXPECT_EQ(visible[0].permission, T::MODIFY);
    // Only a section right: its tab shows for viewing, the section for writing.
    EdrPermissionProvider::instance().setEdrPermissionPool({right("3", S::SECTION, T::MODIFY, "9", "32")});
    const auto tabs = filterTabsByPermission(EdrTabProvider::instance().tabList(), QStringLiteral("7"));
    ASSERT_EQ(tabs.size(), 1);
    EXPECT_EQ(tabs[0].permission, T::VIEW);
    const auto sections = filterSectionsByPermission(
        QStringLiteral("5"), EdrSectionProvider::instance().getSectionListByTabCode(QStringLiteral("9")), QStringLiteral("7"));
    ASSERT_EQ(sections.size(), 1);
    EXPECT_EQ(sections[0].section->no, QStringLiteral("32"));
}

TEST_F(EdrProvidersTest, ClearingARightRemovesEveryEntryAndNotifiesOnce) {
    auto& rights = EdrPermissionProvider::instance();
    run(PermissionUtils::addTabPermission(EdrMainProvider::instance(), rights, PermissionType::VIEW, QStringLiteral("9"),
                                          QStringLiteral("9")));
    run(PermissionUtils::addTabPermission(EdrMainProvider::instance(), rights, PermissionType::MODIFY,
                                          QStringLiteral("9"), QStringLiteral("9")));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/createedrpermission")).body.dump().find("sectioncode"),
              std::string::npos);
    const int notified = countChanges(rights, [&] {
        run(PermissionUtils::addTabPermission(EdrMainProvider::instance(), rights, std::nullopt, QStringLiteral("9"),
                                              QStringLiteral("9")));
    });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/deleteedrpermission")), 2);
    EXPECT_TRUE(store.live("permission", "usercode", QStringLiteral("9")).isEmpty());
    // Arguments are checked before anything is sent.
    const auto now = korv::nowMicros();
    EXPECT_THROW(run(rights.addPermission(QStringLiteral("5"), now, now, PermissionType::VIEW, PermissionScope::SECTION,
                                          QStringLiteral("9"), QStringLiteral("9"))),
                 EdrProviderError);
}

TEST_F(EdrProvidersTest, APlaceholderActivityIsNumberedAndMovedButNeverSent) {
    auto& activities = EdrActivityProvider::instance();
    const auto now = korv::nowMicros();
    run(activities.addActivity(QStringLiteral("d"), QStringLiteral("둘째"), {}, now, now, QStringLiteral("31")));
    activities.addTempActivity(QStringLiteral("temp_1"), now, now, QStringLiteral("31"));
    QList<EdrActivity> shown = activities.getActivityListBySectionCode(QStringLiteral("31"));
    std::sort(shown.begin(), shown.end(), [](const EdrActivity& a, const EdrActivity& b) { return a.displayorder < b.displayorder; });
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[2].no, QStringLiteral("temp_1"));
    EXPECT_EQ(shown[2].displayorder, 3);

    // The placeholder to the top: the two saved ones move and are sent, it is not.
    rest.clearCalls();
    sent.clear();
    run(activities.handleReorderForActivity(shown, QStringLiteral("31"), 2, 0));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/updateedractivity")), 2);
    EXPECT_EQ(shown[0].no, QStringLiteral("temp_1"));
    EXPECT_EQ(sent, (QList<SentEdrSignal>{{EdrDataScope::EDR_ACTIVITY, std::nullopt}}));

    // A refused move puts the old order back without notifying.
    rest.setStatus(QStringLiteral("api/edr/updateedractivity"), 500);
    const int notified = countChanges(activities, [&] {
        EXPECT_THROW(run(activities.handleReorderForActivity(shown, QStringLiteral("31"), 0, 3)), EdrProviderError);
    });
    EXPECT_EQ(notified, 1);  // the optimistic move only
    EXPECT_EQ(activities.getActivityListBySectionCode(QStringLiteral("31")).size(), 3);
    EXPECT_EQ(shown[0].no, QStringLiteral("temp_1"));
}

TEST_F(EdrProvidersTest, TextsPutInFrontShiftTheStudentsOthersAndABatchSkipsRefusals) {
    auto& contents = EdrActivityContentProvider::instance();
    EdrActivityContent first = newContent("1002");
    run(contents.addActivityContentFront(first));
    EXPECT_EQ(first.displayorder, -1);
    QList<EdrActivityContent> mine = contents.getActivityContentByActivityCode(QStringLiteral("41"));
    ASSERT_EQ(mine.size(), 2);
    // "51" was first; it moved behind the new one.
    EXPECT_EQ(mine[0].no, QStringLiteral("51"));
    EXPECT_EQ(mine[0].displayorder, 2);
    EXPECT_EQ(mine[1].displayorder, 1);

    int calls = 0;
    rest.setAnswer(QStringLiteral("api/edr/createedractivitycontent"), [&](const RestCall&) {
        ++calls;
        if (calls == 2) return Response::json(Json::object(), 500);
        return Response::json(Json{{"insertedRecordNo", 700 + calls}, {"displayOrder", 1}});
    });
    sent.clear();
    const int notified = countChanges(contents, [&] {
        run(contents.addActivityContentBatch({newContent("1003"), newContent("1004"), newContent("1005")}));
    });
    EXPECT_EQ(notified, 1);
    EXPECT_EQ(sent.size(), 1);
    EXPECT_EQ(contents.getStudentCodeListByActivityCode(QStringLiteral("41")),
              (QStringList{QStringLiteral("1002"), QStringLiteral("1003"), QStringLiteral("1005")}));
}

}  // namespace
}  // namespace korvtest
