// Renders the lobby (plain and school), the information page, the search
// (results and invitation header), the shop and the more tab to pictures in
// both themes and two languages, for a person to look at.
#include <QGraphicsOpacityEffect>
#include <QLineEdit>

#include "group_pages_fixture.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/group_lobby/group_about_page.h"
#include "views/mobile_main/group_lobby/korv_group_lobby.h"
#include "views/mobile_main/group_search/search_korv_screen.h"
#include "views/mobile_main/shop/more_view.h"
#include "views/mobile_main/shop/shopping_view.h"

namespace {

using korv::Json;

class GroupPagesSnapshots : public korvtest::GroupPagesTest {};

QWidget* shown(QWidget* w, int width, int height) {
    w->resize(width, height);
    w->show();
    korvtest::processEvents();
    return w;
}

TEST_F(GroupPagesSnapshots, ScreensRenderToPictures) {
    routes.setJson(QStringLiteral("api/interest-group/search"),
                   Json{{"success", true},
                        {"data", Json::array({Json{{"groupcode", "11"}, {"groupname", "한빛중학교"}, {"grouptype", "sch_middle"},
                                                   {"groupdesc", "한빛중학교 공개 그룹"}, {"is_public", true}},
                                              Json{{"groupcode", "12"}, {"groupname", "푸른숲 독서모임"}, {"grouptype", "community"},
                                                   {"groupdesc", "함께 읽는 동네 모임"}}})}});
    routes.setJson(QStringLiteral("v2/searchOrgMeta"),
                   Json{{"results", Json::array({Json{{"org_id", 7002}, {"org_name", "한빛초등학교"}, {"address", "서울 마포구"}}})}});
    GroupMain company = strangerGroup(GroupType::CORP);
    company.groupAddress = QStringLiteral("서울 마포구 한빛로 12");
    company.groupHomePage = QStringLiteral("daon.example.kr");
    GroupMain school = strangerGroup(GroupType::SCH_MIDDLE);
    school.groupName = QStringLiteral("한빛중학교");
    OrgMeta meta;
    meta.orgId = 7001;
    meta.cmsConfig = Json{{"notice", "https://hanbit.example.kr/notice"}};
    school.orgMeta = meta;
    GroupMain facts = virtualSchool();
    facts.orgMeta->establishment = QStringLiteral("공립");
    facts.orgMeta->foundedDate = QStringLiteral("1998-03-02");
    facts.orgMeta->phone = QStringLiteral("02-123-4567");
    facts.orgMeta->homepageUrl = QStringLiteral("hanbit-es.example.kr");
    facts.groupNoticeUrl = QStringLiteral("https://hanbit-es.example.kr/notice");
    facts.groupNewsletterUrl = QStringLiteral("https://hanbit-es.example.kr/letters");
    facts.groupDesc = QStringLiteral("서울 마포구의 공립 초등학교입니다.");

    for (const char* lang : {"ko", "en"}) {
        korv_localization::applyForcedLanguage(QString::fromLatin1(lang));
        const QString suffix = QLatin1Char('_') + QString::fromLatin1(lang);
        korvtest::snapshotInBothThemes(QStringLiteral("group_lobby_general") + suffix,
                                       [&] { return shown(new KorvGroupLobby(company), 480, 900); });
        korvtest::snapshotInBothThemes(QStringLiteral("group_lobby_member") + suffix,
                                       [&] { return shown(new KorvGroupLobby(memberGroup()), 480, 900); });
        korvtest::snapshotInBothThemes(QStringLiteral("group_lobby_school") + suffix,
                                       [&] { return shown(new KorvGroupLobby(school), 480, 900); });
        korvtest::snapshotInBothThemes(QStringLiteral("group_about_virtual_school") + suffix, [&] {
            auto* page = new GroupAboutPage(facts);
            shown(page, 480, 1100);
            // After the entrance has faded the content in.
            korvtest::waitUntil([&] {
                auto* fade = page->findChild<QGraphicsOpacityEffect*>();
                return fade && fade->opacity() > 0.99;
            });
            return page;
        });
        korvtest::snapshotInBothThemes(QStringLiteral("group_search_invite") + suffix,
                                       [&] { return shown(new SearchKorvScreen(), 480, 900); });
        korvtest::snapshotInBothThemes(QStringLiteral("group_search_results") + suffix, [&] {
            auto* s = new SearchKorvScreen();
            shown(s, 480, 900);
            s->searchField()->setText(QStringLiteral("한빛"));
            s->state().updateGroupList(QStringLiteral("한빛"));
            korvtest::waitUntil([&] { return !s->state().results().isEmpty() && !s->state().isSearching(); });
            korvtest::processEvents();
            return s;
        });
        korvtest::snapshotInBothThemes(QStringLiteral("shop_board") + suffix,
                                       [&] { return shown(new ShoppingView(), 1200, 1000); });
        korvtest::snapshotInBothThemes(QStringLiteral("shop_board_narrow") + suffix,
                                       [&] { return shown(new ShoppingView(), 500, 1000); });
        korvtest::snapshotInBothThemes(QStringLiteral("more_tab") + suffix, [&] {
            auto* more = shown(new MoreView(), 420, 900);
            korvtest::waitUntil([&] {
                for (auto* f : more->findChildren<FadeAnimation*>())
                    if (!f->isFinished()) return false;
                return true;
            });
            return more;
        });
    }
    korv_localization::applyForcedLanguage(std::nullopt);
    SUCCEED();
}

}  // namespace
