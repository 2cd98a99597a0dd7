// The briefing dashboard: loads that keep what is shown when they fail, the
// focused briefing, the toolbar, and the held-message marks (counts only).
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "lib_data/localization/korv_localization.h"
#include "library_widgets/foundation/korv_theme.h"
#include "platform/secret_store.h"
#include "project_room_fixture.h"
#include "services/auth_service/token_store.h"
#include "support/scoped_time_zone.h"
#include "support/widget_snapshots.h"
#include "views/project_room/briefing_card_view.h"
#include "views/project_room/briefing_dashboard_page.h"
#include "views/project_room/briefing_heatmap.h"
#include "views/project_room/briefing_marks.h"

using project_room_test::ProjectRoomTest;
using Body = ProjectRoomBriefingDashboardPage::Body;

namespace {
ChatMessagePtr heldMessage(const char* user, const char* utc, std::optional<QString> reason, bool image = false) {
    auto m = std::make_shared<ChatMessage>(std::nullopt, QStringLiteral("secret held text"), QStringLiteral("m"), QString(),
                                           QString(), QStringLiteral("55"), QString::fromLatin1(utc), QString::fromLatin1(user));
    m->isProtected = true;
    m->verdictReason = std::move(reason);
    if (image) m->msgAttachmentImages << korv::Json{{"url", "x.png"}};
    return m;
}
UserPtr member(const char* code, const char* name) {
    auto u = std::make_shared<User>();
    u->userCode = QString::fromLatin1(code);
    u->userName = QString::fromUtf8(name);
    return u;
}
}  // namespace

class BriefingDashboardTest : public ProjectRoomTest {
protected:
    void SetUp() override {
        ProjectRoomTest::SetUp();
        TokenStore::resetForTesting(std::make_shared<korv::MemorySecretStore>());
    }
    std::unique_ptr<ProjectRoomBriefingDashboardPage> open(std::optional<QString> date = std::nullopt,
                                                           QList<ChatMessagePtr> messages = {}) {
        BriefingDashboardParams p;
        p.room = projectRoom();
        p.room->members = {member("11", "가영"), member("12", "나래")};
        p.briefingDate = std::move(date);
        p.messages = std::move(messages);
        auto page = std::make_unique<ProjectRoomBriefingDashboardPage>(p);
        EXPECT_TRUE(korvtest::waitUntil([&] { return page->appliedLoads() > 0 || page->body() != Body::loading; }));
        return page;
    }
    void twoBriefings() {
        answer(QStringLiteral("GET briefings"),
               korv::Json{{"items", korv::Json::array({briefingItem("2025-03-14"), briefingItem("2025-03-13", true)})}});
    }
};

TEST_F(BriefingDashboardTest, AFailedFetchKeepsTheListAndItsReadMarks) {
    twoBriefings();
    auto page = open();
    ASSERT_EQ(page->body(), Body::list);
    page->markRead(QStringLiteral("2025-03-14"));
    for (const int status : {500, 0}) {
        if (status) {
            answer(QStringLiteral("GET briefings"), korv::Json::object(), status);
        } else {
            answers[QStringLiteral("GET briefings")] = [](const korvtest::RestCall&) {
                korvtest::Response r = korvtest::Response::json(korv::Json::object());
                r.body = "not json";
                return r;
            };
        }
        const int before = page->appliedLoads();
        run(page->load());
        ASSERT_GT(page->appliedLoads(), before);
        EXPECT_EQ(page->body(), Body::list) << status;
        EXPECT_EQ(page->briefings().size(), 2) << status;
        EXPECT_TRUE(page->readDates().contains(QStringLiteral("2025-03-14"))) << status;
    }
}

TEST_F(BriefingDashboardTest, FirstLoadStatesReplaceTheList) {
    const struct {
        int status;
        Body body;
    } cases[] = {{403, Body::accessDenied}, {500, Body::failed}, {401, Body::failed}};
    for (const auto& c : cases) {
        answer(QStringLiteral("GET briefings"), korv::Json::object(), c.status);
        auto page = open();
        ASSERT_TRUE(korvtest::waitUntil([&] { return page->body() != Body::loading; }));
        EXPECT_EQ(page->body(), c.body) << c.status;
    }
    answer(QStringLiteral("GET briefings"), korv::Json{{"items", korv::Json::array()}});
    EXPECT_EQ(open()->body(), Body::empty);
}

TEST_F(BriefingDashboardTest, TheFocusedBriefingAloneIsOpenAndRead) {
    twoBriefings();
    auto focused = open(QStringLiteral("2025-03-13"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return focused->appliedLoads() > 0; }));
    EXPECT_EQ(focused->expandedDates(), QSet<QString>{QStringLiteral("2025-03-13")});
    EXPECT_FALSE(focused->readDates().contains(QStringLiteral("2025-03-14")));

    auto unmatched = open(QStringLiteral("2025-01-01"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return unmatched->appliedLoads() > 0; }));
    EXPECT_EQ(unmatched->expandedDates(), QSet<QString>{QStringLiteral("2025-03-14")});
    EXPECT_EQ(unmatched->readDates(), QSet<QString>{QStringLiteral("2025-03-13")});

    // The toolbar expands all without marking read; opening one card marks it.
    EXPECT_FALSE(unmatched->allExpanded());
    unmatched->toggleAll();
    EXPECT_TRUE(unmatched->allExpanded());
    EXPECT_FALSE(unmatched->readDates().contains(QStringLiteral("2025-03-14")));
    unmatched->toggleAll();
    EXPECT_TRUE(unmatched->expandedDates().isEmpty());
    unmatched->toggleCard(QStringLiteral("2025-03-14"));
    EXPECT_TRUE(unmatched->readDates().contains(QStringLiteral("2025-03-14")));
    // A reload resets expansion to the first card; the server's read marks replace local ones.
    run(unmatched->load());
    EXPECT_EQ(unmatched->expandedDates(), QSet<QString>{QStringLiteral("2025-03-14")});
    EXPECT_FALSE(unmatched->readDates().contains(QStringLiteral("2025-03-14")));
}

TEST_F(BriefingDashboardTest, HeldMessagesShowAsCountsPerMemberNeverAsContent) {
    korvtest::ScopedTimeZone seoul("KST-9");
    const QList<ChatMessagePtr> held = {
        heldMessage("11", "2025-03-14T15:30:00Z", QStringLiteral("욕설")),  // local 2025-03-15 00:30
        heldMessage("11", "2025-03-14T16:00:00Z", QStringLiteral("욕설")),
        heldMessage("11", "2025-03-14T17:00:00Z", QStringLiteral("욕설")),
        heldMessage("11", "2025-03-14T18:00:00Z", QStringLiteral("욕설"), true),
        heldMessage("12", "2025-03-14T19:00:00Z", std::nullopt),
        heldMessage("12", "2025-03-14T19:10:00Z", QStringLiteral(" ")),
        heldMessage("1", "2025-03-14T19:10:00Z", QStringLiteral("x")),  // the system account is no member
        heldMessage("11", "", QStringLiteral("x")),                     // no time: not counted
    };
    const QList<DaySafety> days = briefing_marks::daySafety({member("11", "가영"), member("12", "나래"), member("1", "sys")}, held);
    ASSERT_EQ(days.size(), 1);
    EXPECT_EQ(days[0].date, QDate(2025, 3, 15));
    EXPECT_EQ(days[0].messageCount + days[0].imageCount, 6);
    const QStringList lines = ProjectRoomBriefingDashboardPage::safetyDetailLines(days[0]);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("· 가영: ")));
    EXPECT_TRUE(lines[0].contains(QStringLiteral(", ")));   // texts and images
    EXPECT_FALSE(lines[1].contains(QStringLiteral(", ")));  // images only
    EXPECT_TRUE(briefing_marks::flaggedHourCells(held).contains(QStringLiteral("2025-03-15-0")));

    answer(QStringLiteral("GET briefings"), korv::Json{{"items", korv::Json::array({briefingItem("2025-03-15")})}});
    auto page = open(std::nullopt, held);
    ASSERT_TRUE(page->safetyByDay().contains(QStringLiteral("2025-03-15")));
    auto detail = project_room_test::startTask(page->showSafetyDetail(QStringLiteral("2025-03-15")));
    ASSERT_TRUE(korvtest::waitUntil([&] { return dialogs->ofKind(lib_korv_ui::DialogKind::alert).size() == 1; }));
    const auto alert = dialogs->ofKind(lib_korv_ui::DialogKind::alert).front();
    const QString shown = alert->request.text;
    alert->press(0);
    EXPECT_TRUE(korvtest::waitUntil([&] { return *detail; }));
    EXPECT_TRUE(shown.contains(QStringLiteral("가영")));
    EXPECT_FALSE(shown.contains(QStringLiteral("secret held text")));
}

TEST(BriefingMarks, HeatmapColoursAndTheBusiestHour) {
    const QColor on = Qt::black;
    const struct {
        qint64 count, max;
        bool flagged, dark;
        double alpha;
        QRgb rgb;
    } cases[] = {
        {5, 10, false, false, 0.59, 0x3D5AFE},  {3, 0, false, false, 0.90, 0x3D5AFE},
        {3, 0, false, true, 0.828, 0x3D5AFE},   {0, 10, true, false, 0.342, 0xE53935},
        {0, 10, false, false, 0.045, 0x000000}, {0, 10, false, true, 0.06, 0x000000},
    };
    for (const auto& c : cases) {
        const QColor got = briefing_marks::heatCellColor(c.count, c.max, c.flagged, c.dark, on);
        EXPECT_NEAR(got.alphaF(), c.alpha, 0.003) << c.count << " " << c.max;
        EXPECT_EQ(got.rgb() & 0xFFFFFF, c.rgb);
    }
    std::array<qint64, 24> totals{};
    EXPECT_FALSE(briefing_marks::busiestHour(totals));
    totals[23] = 4;
    EXPECT_EQ(briefing_marks::busiestHour(totals), 23);
    totals[9] = totals[14] = 7;
    EXPECT_EQ(briefing_marks::busiestHour(totals), 9);

    ProjectRoomActivity quiet = ProjectRoomActivity::fromMap(
        korv::Json{{"days", korv::Json::array({korv::Json{{"date", "2025-03-14"}, {"counts", korv::Json::array({0, 0})}}})}});
    EXPECT_FALSE(quiet.hasAny());
    ProjectRoomActivity late = ProjectRoomActivity::fromMap(korv::Json{
        {"max", 2},
        {"days", korv::Json::array({korv::Json{{"date", "2025-03-14T00:00:00"},
                                               {"counts", korv::Json::array({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                                             0, 0, 0, 0, 0, 0, 0, 2})}}})}});
    BriefingHeatmapPanel panel(late, {QStringLiteral("2025-03-14-23")}, false);
    EXPECT_FALSE(panel.showsLegend());  // a day date in another form flags nothing
    EXPECT_TRUE(panel.busiestNote().contains(QStringLiteral("23~0시")));
}

TEST(BriefingMarks, StateWordsAndDates) {
    EXPECT_EQ(briefing_marks::stateColor(QStringLiteral(" 주의 ")), QColor::fromRgb(0xEF6C00));
    EXPECT_EQ(briefing_marks::stateColor(QStringLiteral("악화")), QColor::fromRgb(0xD84315));
    EXPECT_EQ(briefing_marks::stateColor(QStringLiteral("??")), QColor::fromRgb(0x757575));
    float h, s, l, a;
    briefing_marks::labelAccent(QColor::fromRgb(0x6A1B9A), true).getHslF(&h, &s, &l, &a);
    float h0, s0, l0, a0;
    QColor::fromRgb(0x6A1B9A).getHslF(&h0, &s0, &l0, &a0);
    EXPECT_NEAR(l, std::min(l0 + 0.3f, 0.7f), 0.01);
    EXPECT_TRUE(briefing_marks::prettyDate(QStringLiteral("2025-03-14")).startsWith(QStringLiteral("3월 14일 (")));
    EXPECT_EQ(briefing_marks::prettyDate(QStringLiteral("someday")), QStringLiteral("someday"));
    korvtest::ScopedTimeZone seoul("KST-9");
    EXPECT_EQ(briefing_marks::prettyAnalyzedAt(QStringLiteral("2025-03-14T21:05:00Z")), QStringLiteral("3월 15일 06:05"));
    EXPECT_TRUE(briefing_marks::prettyAnalyzedAt(QStringLiteral(" ")).isEmpty());
}

namespace {
// A counselor opinion with every block filled.
ProjectRoomBriefing counselorBriefing() {
    return ProjectRoomBriefing::fromMap(korv::Json::parse(R"({
        "date": "2025-03-14", "messageCount": 9,
        "summary": "{\"headline\": \"Quiet day\", \"summary\": \"Group work went on.\"}",
        "counselor": {
            "overall_climate": "Calm overall, with one tense exchange at lunch.",
            "professional_opinion": "No sign of harm; keep watching the pair.",
            "students": [{"code": "S1", "state": "악화", "trend": "해당없음", "confidence": "중간",
                          "emotional_profile": "Withdrawn after lunch.", "participation_pattern": "Few replies",
                          "relationship_role": "Listener", "changes_vs_prior": "이력 없음",
                          "evidence": ["Left the chat early"], "alternative_explanations": ["Busy with homework"],
                          "what_to_verify": ["Ask the homeroom teacher"], "confidence_basis": "Two days of data"},
                         {"code": "S2", "state": "안정", "trend": "개선", "changes_vs_prior": "More messages than Monday"}],
            "group_structure": "Two clusters that rarely mix.",
            "peer_dynamics": [{"type": "갈등", "involved": ["S1", "S3"], "description": "Short sharp replies.",
                               "evidence": ["'stop it'"], "severity": "주의", "trend": "해당없음"}],
            "longitudinal": {"days_with_history": 5, "cumulative_pattern": "Lunch is the tense hour.",
                             "trajectory": "개선", "key_turning_points": ["Tuesday: new seating"],
                             "hypotheses_status": ["Seating matters: supported"]},
            "positive": ["Helped each other with the slides"],
            "concerns": [{"text": "Teasing about a nickname", "severity": "경미", "evidence": ["'baby'"]}],
            "safety_flags": ["One insult"],
            "teacher_recommendations": {"immediate": ["Check in with S1"], "this_week": ["Mixed groups"], "monitor": ["Lunch chat"]},
            "watch_next": ["Whether S1 joins the next task"],
            "data_limitations": ["Only text messages were read"]}})"));
}

QStringList subHeadings(QWidget& card) {
    QStringList out;
    for (QLabel* l : card.findChildren<QLabel*>(QStringLiteral("counselorSub"))) out << l->text();
    return out;
}
}  // namespace

TEST(BriefingCounselor, AnOpenOpinionShowsEveryBlockInOrderAndLeavesOutPlaceholderWords) {
    korv_localization::applyForcedLanguage(QStringLiteral("en"));
    BriefingCardState state;
    state.expanded = true;
    state.counselorOpen = true;
    BriefingCardView card(counselorBriefing(), state, nullptr);
    const auto label = [](const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); };
    const QStringList expected{
        label("briefing_counselor_professional_opinion"),
        korv_localization::getLocalizedLabelWithParams(QStringLiteral("briefing_cumulative_observation"), {{QStringLiteral("days"), QStringLiteral("5")}}),
        label("briefing_counselor_safety_signals"),
        label("briefing_concern_label"),
        label("briefing_counselor_per_student"),
        label("briefing_counselor_peer_dynamics"),
        label("briefing_counselor_group_structure"),
        label("briefing_counselor_positive"),
        label("briefing_counselor_recommendations"),
        label("briefing_counselor_watch_next"),
        label("briefing_counselor_limitations")};
    EXPECT_EQ(subHeadings(card), expected);
    QStringList texts;
    for (QLabel* l : card.findChildren<QLabel*>()) texts << l->text();
    const QString all = texts.join(QLatin1Char('\n'));
    for (const char* shown : {"Tuesday: new seating", "Busy with homework", "Two days of data", "More messages than Monday",
                              "S1, S3", "Short sharp replies.", "Only text messages were read", "Whether S1 joins the next task"})
        EXPECT_TRUE(all.contains(QString::fromUtf8(shown))) << shown;
    // Placeholder words stay out: no "해당없음" trend chip, no "이력 없음" comparison.
    EXPECT_FALSE(all.contains(QStringLiteral("해당없음")));
    EXPECT_FALSE(all.contains(QStringLiteral("이력 없음")));
    // Header chips: the trajectory coloured by its word, the safety count as "우려".
    QLabel* trajectory = card.findChild<QLabel*>(QStringLiteral("counselorTrajectory"));
    ASSERT_TRUE(trajectory);
    EXPECT_TRUE(trajectory->styleSheet().contains(QStringLiteral("#00897b"))) << trajectory->styleSheet().toStdString();
    QLabel* flags = card.findChild<QLabel*>(QStringLiteral("counselorSafetyCount"));
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->styleSheet().contains(QStringLiteral("#d84315")));

    // Closed: the header and two lines of the climate only.
    state.counselorOpen = false;
    BriefingCardView closed(counselorBriefing(), state, nullptr);
    EXPECT_TRUE(subHeadings(closed).isEmpty());
    QLabel* climate = closed.findChild<QLabel*>(QStringLiteral("counselorClimateShort"));
    ASSERT_TRUE(climate);
    // The climate lines under the closed header toggle the section as the header does.
    int toggles = 0;
    QObject::connect(&closed, &BriefingCardView::counselorToggleRequested, [&toggles] { ++toggles; });
    QTest::mouseClick(climate, Qt::LeftButton);
    QTest::mouseClick(closed.findChild<QPushButton*>(QStringLiteral("counselorHeader")), Qt::LeftButton);
    EXPECT_EQ(toggles, 2);

    korvtest::snapshotInBothThemes(QStringLiteral("briefing_counselor_open_en"), [] {
        BriefingCardState s;
        s.expanded = true;
        s.counselorOpen = true;
        s.dark = lib_korv_ui::KorvTheme::current().isDark;
        auto* c = new BriefingCardView(counselorBriefing(), s, nullptr);
        c->resize(560, c->heightForWidth(560) > 0 ? c->heightForWidth(560) : c->sizeHint().height());
        return c;
    });
    korv_localization::applyForcedLanguage(std::nullopt);
}

TEST_F(BriefingDashboardTest, TheFocusedCardIsScrolledToWithAnAnimation) {
    korv::Json items = korv::Json::array();
    for (int day = 20; day >= 1; --day) items.push_back(briefingItem(QStringLiteral("2025-03-%1").arg(day, 2, 10, QLatin1Char('0')).toUtf8().constData()));
    answer(QStringLiteral("GET briefings"), korv::Json{{"items", items}});
    auto page = open(QStringLiteral("2025-03-02"));
    page->resize(600, 500);
    page->setAttribute(Qt::WA_DontShowOnScreen);
    page->show();
    ASSERT_TRUE(korvtest::waitUntil([&] { return page->appliedLoads() > 0; }));
    auto* scroll = page->findChild<QScrollArea*>();
    ASSERT_TRUE(scroll);
    QWidget* card = scroll->widget()->findChild<QWidget*>(QStringLiteral("briefingCard_2025-03-02"));
    ASSERT_TRUE(card);
    const auto target = [&] {
        return std::min(card->y() - static_cast<int>(scroll->viewport()->height() * 0.02), scroll->verticalScrollBar()->maximum());
    };
    // Animated: it passes through values between, then settles on the card.
    QList<int> seen;
    QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, page.get(), [&seen](int v) { seen << v; });
    ASSERT_TRUE(korvtest::waitUntil([&] { return seen.size() > 2 && scroll->verticalScrollBar()->value() == target(); }));
    ASSERT_GT(target(), 0);
    bool between = false;
    for (int v : seen) between = between || (v > 0 && v < target());
    EXPECT_TRUE(between);
}
