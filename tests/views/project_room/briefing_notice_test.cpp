// The briefing notice under a project room's row: mood styles, content,
// seen keys, who sees it, and the card's connector and entrance.
#include <gtest/gtest.h>

#include <QTest>
#include <QVBoxLayout>

#include "library_widgets/foundation/korv_theme.h"
#include "models/room_main.h"
#include "models/user.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/project_room_briefing_notice.h"

using namespace project_room_notice;

namespace {
RoomMain noticeRoom(const char* headline, const char* mood = "clear", const char* excerpt = "") {
    RoomMain room = RoomMain::fromJson(korv::Json{{"roomcode", "55"}, {"roomtype", "2"}, {"private", "4"},
                                                  {"briefing_latest", "2025-03-14"}, {"briefing_lastread", "2025-03-13"}});
    room.briefingHeadline = QString::fromUtf8(headline);
    room.briefingMood = QString::fromLatin1(mood);
    room.briefingExcerpt = QString::fromUtf8(excerpt);
    return room;
}

double lightness(const QColor& c) {
    float h, s, l, a;
    c.getHslF(&h, &s, &l, &a);
    return l;
}
}  // namespace

TEST(BriefingNotice, MoodStylesAreExactAndCaseSensitive) {
    const struct {
        const char* mood;
        std::uint32_t codePoint;
        QRgb icon;
        QRgb accent;
    } cases[] = {
        {"warning", 0xE1B2, 0xFF5866B5, 0xFFFF6B6B}, {"caution", 0xE1B4, 0xFF4AA8E0, 0xFFFF7EB6},
        {"cloudy", 0xE1AA, 0xFF9AA4B2, 0xFFA98BF0},  {"clear", 0xE472, 0xFFFFC531, 0xFF3DA9FC},
        {"Warning", 0xE472, 0xFFFFC531, 0xFF3DA9FC}, {"", 0xE472, 0xFFFFC531, 0xFF3DA9FC},
    };
    for (const auto& c : cases) {
        const BriefingMoodStyle s = briefingMoodStyle(QString::fromLatin1(c.mood), false);
        EXPECT_EQ(s.codePoint, c.codePoint) << c.mood;
        EXPECT_EQ(s.iconColor.rgba(), c.icon) << c.mood;
        EXPECT_EQ(s.accent.rgba(), c.accent) << c.mood;
    }
}

TEST(BriefingNotice, DarkThemeLiftsLightnessUpToACap) {
    const QColor warning = QColor::fromRgba(0xFF5866B5);
    EXPECT_EQ(liftForDark(warning, false), warning);
    EXPECT_GT(lightness(liftForDark(warning, true)), lightness(warning));
    const QColor deep = QColor::fromRgba(0xFF2E7D32);
    EXPECT_NEAR(lightness(liftForDark(deep, true)), lightness(deep) + 0.22, 0.01);
    // Already above 0.50: ends at the cap.
    const QColor pale = QColor::fromRgba(0xFFFFC531);
    ASSERT_GT(lightness(pale), 0.5);
    EXPECT_NEAR(lightness(liftForDark(pale, true)), 0.72, 0.01);
    EXPECT_EQ(briefingMoodStyle(QStringLiteral("warning"), true).iconColor, liftForDark(warning, true));
}

TEST(BriefingNotice, ContentTrimsAndDropsARepeatedExcerpt) {
    BriefingNoticeKeys keys;
    const BriefingNoticeConfig word = keys.build(noticeRoom("  발표 준비  ", "clear", "발표 준비"), false);
    EXPECT_EQ(word.headline, QStringLiteral("발표 준비"));
    EXPECT_TRUE(word.excerpt.isEmpty());
    EXPECT_TRUE(word.breathe);
    // The key keeps the untrimmed headline.
    EXPECT_EQ(word.key, QStringLiteral("briefingcard_55|  발표 준비  |clear"));

    const BriefingNoticeConfig blank = keys.build(noticeRoom("   ", "warning", "excerpt"), false);
    EXPECT_FALSE(blank.headline.trimmed().isEmpty());
    EXPECT_EQ(blank.excerpt, QStringLiteral("excerpt"));
    EXPECT_FALSE(blank.breathe);
    EXPECT_EQ(blank.connectorColor, blank.mood.accent);
}

TEST(BriefingNotice, EntrancePlaysOncePerBriefingForTheLifeOfTheTab) {
    BriefingNoticeKeys keys;
    int entrances = 0;
    for (int i = 0; i < 10; ++i) entrances += keys.build(noticeRoom("Headline"), false).animateIn ? 1 : 0;
    EXPECT_EQ(entrances, 1);
    EXPECT_TRUE(keys.build(noticeRoom("New headline"), false).animateIn);
    EXPECT_TRUE(keys.build(noticeRoom("New headline", "warning"), false).animateIn);
    EXPECT_TRUE(BriefingNoticeKeys().build(noticeRoom("Headline"), false).animateIn);  // a new tab state
}

TEST(BriefingNotice, OnlyTeachersSeeProjectRoomsWithANewBriefing) {
    User teacher;
    teacher.userType = QStringLiteral("1");
    User student;
    student.userType = QStringLiteral("2");
    RoomMain room = noticeRoom("Headline");
    EXPECT_TRUE(showsBriefingNotice(room, teacher));
    EXPECT_FALSE(showsBriefingNotice(room, student));
    RoomMain read = room;
    read.briefingLastRead = read.briefingLatest;
    EXPECT_FALSE(showsBriefingNotice(read, teacher));
    RoomMain noHeadline = noticeRoom("");
    EXPECT_FALSE(showsBriefingNotice(noHeadline, teacher));
    RoomMain group = room;
    group.private_ = QStringLiteral("0");
    EXPECT_FALSE(showsBriefingNotice(group, teacher));
}

TEST(BriefingConnector, BendsIntoTheCardsMiddleAndGrowsWithTheEntrance) {
    const QPainterPath path = connectorPath(300, 60);
    const QRectF box = path.boundingRect();
    EXPECT_DOUBLE_EQ(box.top(), -5);
    EXPECT_DOUBLE_EQ(box.bottom(), 30);  // horizontal stroke at h / 2
    EXPECT_DOUBLE_EQ(path.elementAt(1).y, 16);  // the bend starts 14 above it
    EXPECT_DOUBLE_EQ(connectorPath(300, 20).boundingRect().bottom(), 16);  // never above 16

    EXPECT_TRUE(visibleConnector(300, 60, 0.0).isEmpty());
    EXPECT_TRUE(visibleConnector(300, 60, 0.1).isEmpty());  // the first 56 ms draw nothing
    const double whole = pathLength(path);
    EXPECT_NEAR(pathLength(visibleConnector(300, 60, 0.55)), whole * 0.5, 1.0);
    EXPECT_NEAR(pathLength(visibleConnector(300, 60, 1.0)), whole, 0.01);
}

TEST(BriefingCard, MotionFollowsTheFlags) {
    BriefingNoticeKeys keys;
    BriefingNoticeConfig config = keys.build(noticeRoom("Headline", "clear"), /*reduceMotion*/ true);
    ASSERT_TRUE(config.animateIn);
    BriefingCardWidget still(config);
    EXPECT_FALSE(still.entranceRunning());
    EXPECT_FALSE(still.breathing());
    EXPECT_DOUBLE_EQ(still.entranceValue(), 1.0);

    config.reduceMotion = false;
    config.animateIn = false;
    BriefingCardWidget breathing(config);
    EXPECT_FALSE(breathing.entranceRunning());
    EXPECT_TRUE(breathing.breathing());

    config.animateIn = true;
    BriefingCardWidget entering(config);
    EXPECT_TRUE(entering.entranceRunning());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !entering.entranceRunning(); }, 3000));
    const BriefingEntrance end = BriefingEntrance::at(1.0);
    EXPECT_DOUBLE_EQ(end.connector, 1.0);
    EXPECT_NEAR(end.iconPop, 1.0, 1e-9);
    EXPECT_GT(BriefingEntrance::at(0.8).iconPop, 1.0);  // the pop overshoots
}

TEST(BriefingCard, LongTextsStopAtTwoLinesAndTheTapReportsOnce) {
    BriefingNoticeKeys keys;
    BriefingNoticeConfig shortCard = keys.build(noticeRoom("Short"), true);
    BriefingNoticeConfig longCard = keys.build(
        noticeRoom("A very long headline that keeps going and going well past what two lines can hold at this width",
                   "warning", "An excerpt that is also far too long to fit in two lines of the card at this narrow width"),
        true);
    BriefingNoticeConfig longer = longCard;
    longer.headline += longer.headline;
    longer.excerpt += longer.excerpt;
    EXPECT_GT(briefingCardHeight(longCard, 360), briefingCardHeight(shortCard, 360));
    EXPECT_EQ(briefingCardHeight(longer, 360), briefingCardHeight(longCard, 360));

    BriefingCardWidget card(shortCard);
    card.resize(360, card.heightForWidth(360));
    int taps = 0;
    QObject::connect(&card, &BriefingCardWidget::tapped, [&] { ++taps; });
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(200, card.height() / 2));
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(taps, 2);
}

TEST(BriefingCard, Snapshots) {
    korvtest::snapshotInBothThemes(QStringLiteral("briefing_notice_cards"), [] {
        auto* column = new QWidget;
        auto* v = new QVBoxLayout(column);
        BriefingNoticeKeys keys;
        for (const char* mood : {"warning", "caution", "cloudy", "clear"}) {
            auto* card = new BriefingCardWidget(
                keys.build(noticeRoom("모둠 발표 준비가 순조로워요", mood, "역할 분담이 잘 되었고 자료 조사가 진행 중이에요"), true));
            v->addWidget(card);
        }
        column->resize(380, 480);
        return column;
    });
}
