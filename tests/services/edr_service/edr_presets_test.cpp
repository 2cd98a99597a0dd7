// The default template applied to a document, and what is left when it fails.
#include "services/edr_service/edr_fixture.h"

#include "lib_data/localization/korv_localization.h"
#include "services/edr_service/edr_preset_service.h"
#include "services/edr_service/http_edr_helper.h"

using korv::Json;

namespace korvtest {
namespace {

Json presetOf(int tabs, int sections) {
    Json list = Json::array();
    for (int t = 1; t <= tabs; ++t) {
        Json secs = Json::array();
        for (int s = 1; s <= sections; ++s)
            secs.push_back(Json{{"title", "S" + std::to_string(t) + std::to_string(s)}, {"limits", 300}, {"displayOrder", sections - s}});
        Json tab = Json{{"limits", 1500}, {"sections", secs}};
        if (t > 1) tab["title"] = "T" + std::to_string(t);
        list.push_back(tab);
    }
    return Json::array({Json{{"data", Json{{"tabs", list}}}}});
}

class EdrPresetsTest : public EdrTest {
protected:
    void SetUp() override {
        EdrTest::SetUp();
        http = std::make_unique<HttpEdrHelper>();
        presets = std::make_unique<EdrPresetService>(EdrTabProvider::instance(), EdrSectionProvider::instance(), *http);
    }
    void TearDown() override {
        presets.reset();
        http.reset();
        EdrTest::TearDown();
    }
    std::unique_ptr<HttpEdrHelper> http;
    std::unique_ptr<EdrPresetService> presets;
};

TEST_F(EdrPresetsTest, APresetCreatesTabsThenTheirSectionsAndAnnouncesOncePerKind) {
    store.presets = presetOf(2, 3);
    int tabNotes = 0;
    int sectionNotes = 0;
    QObject::connect(&EdrTabProvider::instance(), &EdrTabProvider::changed, [&] { ++tabNotes; });
    QObject::connect(&EdrSectionProvider::instance(), &EdrSectionProvider::changed, [&] { ++sectionNotes; });
    run(presets->applyDefaultPresetToEdrDocument(QStringLiteral("5"), QStringLiteral("7")));
    QObject::disconnect(&EdrTabProvider::instance(), nullptr, nullptr, nullptr);
    QObject::disconnect(&EdrSectionProvider::instance(), nullptr, nullptr, nullptr);

    const QList<Json> tabs = store.live("tab");
    ASSERT_EQ(tabs.size(), 2);
    // An untitled tab takes the label text; sections go in list order whatever their "displayOrder".
    EXPECT_EQ(QString::fromStdString(tabs[0].at("tabtitle").get<std::string>()),
              korv_localization::getLocalizedLabel(QStringLiteral("schedule_no_title")));
    const QList<Json> firstSections = store.live("section", "tabcode", QString::fromStdString(tabs[0].at("no").get<std::string>()));
    ASSERT_EQ(firstSections.size(), 3);
    EXPECT_EQ(firstSections[0].at("sectiontitle"), "S11");
    EXPECT_EQ(firstSections[2].at("displayorder"), 3);
    EXPECT_EQ(tabNotes, 1);
    EXPECT_EQ(sectionNotes, 1);
    EXPECT_EQ(sent, (QList<SentEdrSignal>{{EdrDataScope::EDR_TAB, std::nullopt}, {EdrDataScope::EDR_SECTION, std::nullopt}}));
}

TEST_F(EdrPresetsTest, AFailedTabRollsBackWhatWasCreated) {
    store.presets = presetOf(2, 3);
    int creates = 0;
    rest.setAnswer(QStringLiteral("api/edr/createedrtab"), [&](const RestCall&) {
        ++creates;
        if (creates == 2) return Response::json(Json::object(), 500);
        return Response::json(Json{{"insertedRecordNo", 900 + creates}});
    });
    try {
        run(presets->applyDefaultPresetToEdrDocument(QStringLiteral("5"), QStringLiteral("7")));
        ADD_FAILURE() << "a half-made preset passed";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "applyDefaultPresetToEdrDocument 실패");
    }
    // The first tab and its three sections are asked to go.
    ASSERT_TRUE(waitUntil([&] {
        return rest.count(QStringLiteral("api/edr/deleteedrtab")) == 1 &&
               rest.count(QStringLiteral("api/edr/deleteedrsection")) == 3;
    }));
    EXPECT_EQ(rest.lastCall(QStringLiteral("api/edr/deleteedrtab")).text("tabcode"), QStringLiteral("901"));
    EXPECT_TRUE(store.live("section").isEmpty());
    EXPECT_TRUE(sent.isEmpty());

    // An empty preset list fails before anything is created.
    store.presets = Json::array();
    rest.clearCalls();
    EXPECT_ANY_THROW(run(presets->applyDefaultPresetToEdrDocument(QStringLiteral("5"), QStringLiteral("7"))));
    EXPECT_EQ(rest.count(QStringLiteral("api/edr/createedrtab")), 0);
}

}  // namespace
}  // namespace korvtest
