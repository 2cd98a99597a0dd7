// Profile pictures, the member mosaic and the user rows.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "common/user_display_names.h"
#include "library_communication/korv_communication_service_infomation.h"
#include "library_widgets/cards/korv_list_card.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/group_image/group_image_template.h"
#include "library_widgets/kit_pictures/korv_profile_pictures.h"
#include "library_widgets/kit_pictures/widget_multiprofiles.h"
#include "library_widgets/user_rows/korv_user_rows.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/widget_snapshots.h"

namespace kit_d_profile_test {

using namespace lib_korv_ui;

QByteArray pngOf(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QImage filled(QColor colour, int side = 40) {
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// Signed in as teacher "7" of school group "100"; pictures served by a
// loopback server and fetched through the long-lived file cache.
class KitDProfileTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        signIn(QStringLiteral("7"), QStringLiteral("100"), QStringLiteral("1"));
        group = addGroup(QStringLiteral("100"));
        ASSERT_TRUE(server.start());
        server.route("GET", "/red.png", [](const korvtest::RecordedRequest&) {
            return korvtest::Response::text(pngOf(filled(Qt::red)), 200, "image/png");
        });
        server.route("GET", "/missing.png", [](const korvtest::RecordedRequest&) {
            return korvtest::Response::text("gone", 404, "text/plain");
        });
        KorvPictureSource::instance().setFetcher(nullptr);
        KorvPictureSource::instance().clear();
    }
    void TearDown() override {
        KorvPictureSource::instance().clear();
        KorvUserProfileOpenSink::install(nullptr);
        SessionTest::TearDown();
    }
    QString url(const char* path) { return server.url(QString::fromLatin1(path), false).toString(); }

    GroupMainPtr group;
    korvtest::LoopbackServer server;
};

QImage render(QWidget& w) {
    w.resize(w.sizeHint());
    QImage image(w.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

TEST_F(KitDProfileTest, ThumbnailCornersFollowTheProfileRule) {
    struct Case {
        double size, scale, border, side, inner, outer;
    };
    for (const Case& c : {Case{34, 1, 1, 34, 34 * 20.5 / 48, 35 * 20.5 / 48}, Case{48, 1, 1, 48, 20.5, 49 * 20.5 / 48},
                          Case{50, 0.8, 2, 40, 40 * 20.5 / 48, 42 * 20.5 / 48}}) {
        KorvProfileThumbConfig config;
        config.size = c.size;
        config.scale = c.scale;
        config.borderWidth = c.border;
        const KorvProfileThumbGeometry g = korvProfileThumbGeometry(config);
        EXPECT_DOUBLE_EQ(g.side, c.side);
        EXPECT_DOUBLE_EQ(g.innerRadius, c.inner);
        EXPECT_DOUBLE_EQ(g.outerRadius, c.outer);
    }
    CommonProfileThumbImageWidget thumb(KorvProfileThumbConfig{});
    EXPECT_EQ(thumb.sizeHint(), QSize(34, 34));
    EXPECT_NEAR(korvProfileThumbGeometry({}).innerRadius, 14.52, 0.01);
    EXPECT_NEAR(korvProfileThumbGeometry({}).outerRadius, 14.95, 0.01);
}

TEST_F(KitDProfileTest, OnlyHttpValuesAreFetchedAndNothingIsReadAsALocalPath) {
    korvtest::TempDir dir;
    const QString localFile = dir.file(QStringLiteral("red.png"));
    ASSERT_TRUE(filled(Qt::red).save(localFile));
    struct Case {
        QString value;
        KorvThumbContent content;
    };
    for (const Case& c : {Case{QString(), KorvThumbContent::errorImage},
                          Case{QStringLiteral("ico:e559:FFA0C8FF"), KorvThumbContent::templateDrawing},
                          Case{QStringLiteral("tpl:a:FF00FF00"), KorvThumbContent::templateDrawing},
                          Case{QStringLiteral("ico:1234:FFA0C8FF"), KorvThumbContent::errorImage},
                          Case{QStringLiteral("red.png"), KorvThumbContent::errorImage},
                          Case{localFile, KorvThumbContent::errorImage},
                          Case{QStringLiteral("file://") + localFile, KorvThumbContent::errorImage}}) {
        KorvProfileThumbConfig config;
        config.image = c.value;
        EXPECT_EQ(korvProfileThumbContent(config, 34), c.content) << c.value;
    }
    EXPECT_TRUE(server.requests().isEmpty());

    // A web picture shows the placeholder, then the file the cache fetched.
    KorvProfileThumbConfig config;
    config.image = url("/red.png");
    config.size = 40;
    CommonProfileThumbImageWidget thumb(config);
    EXPECT_EQ(thumb.content(), KorvThumbContent::loading);
    ASSERT_TRUE(korvtest::waitUntil([&] { return thumb.content() == KorvThumbContent::picture; }));
    // It fades in over 100 ms.
    ASSERT_TRUE(korvtest::waitUntil([&] { return render(thumb).pixelColor(20, 20) == QColor(Qt::red); }));
    EXPECT_EQ(server.requestsTo(QStringLiteral("/red.png")).size(), 1);

    // A failed fetch ends in the error image.
    config.image = url("/missing.png");
    thumb.setConfig(config);
    ASSERT_TRUE(korvtest::waitUntil([&] { return thumb.content() == KorvThumbContent::errorImage; }));
}

TEST_F(KitDProfileTest, ThumbnailDrawsTemplatesAtTheProfileIconScaleAndItsErrorImage) {
    const QString value = QStringLiteral("ico:e559:FFA0C8FF");
    KorvProfileThumbConfig config;
    config.image = value;
    config.size = 100;
    CommonProfileThumbImageWidget thumb(config);
    const QImage shown = render(thumb);
    const auto drawn = [&](double iconScale) {
        QImage image(100, 100, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter p(&image);
        GroupImageRenderer::tryBuildRect(value, 100, 100, false, iconScale)->paint(p, QRectF(0, 0, 100, 100));
        return image;
    };
    const auto differing = [&](const QImage& other) {
        int n = 0;
        for (int y = 20; y < 80; ++y) {
            for (int x = 20; x < 80; ++x) n += shown.pixel(x, y) != other.pixel(x, y);
        }
        return n;
    };
    EXPECT_EQ(differing(drawn(0.54)), 0);
    EXPECT_GT(differing(drawn(0.45)), 0);

    // The error image: the person picture unless the caller names another.
    config.image = QStringLiteral("no-such-name");
    thumb.setConfig(config);
    EXPECT_EQ(render(thumb).pixel(8, 50), KorvDefault::profile_default(100).pixel(8, 50));
    config.errorDefalut = KorvDefaultImage::school;
    thumb.setConfig(config);
    EXPECT_EQ(render(thumb).pixel(8, 50), QColor(0xFFA0C8FF).rgba());
}

TEST_F(KitDProfileTest, ProfileWidgetUsesTheThumbnailOnlyAndTapsWhenAsked) {
    User user;
    user.userImage = QStringLiteral("https://cdn.example/full.png");
    CommonProfileThumbImageWidget* plain = getProfileWidget(user);
    EXPECT_EQ(plain->config().image, QString());
    EXPECT_EQ(plain->sizeHint(), QSize(58, 58));
    delete plain;
    user.userImagethumb = QStringLiteral("ico:e559:FFA0C8FF");
    std::unique_ptr<CommonProfileThumbImageWidget> tappable(getProfileWidget(user, 20, 0, true));
    tappable->resize(20, 20);
    QSignalSpy taps(tappable.get(), &CommonProfileThumbImageWidget::profileEvent);
    QTest::mouseClick(tappable.get(), Qt::LeftButton, {}, QPoint(1, 1));
    QTest::keyClick(tappable.get(), Qt::Key_Return);
    EXPECT_EQ(taps.count(), 2);
}

TEST_F(KitDProfileTest, ImageContainerKinds) {
    struct Case {
        QString value, display;
        KorvImageContainerKind kind;
        QSize hint;
    };
    for (const Case& c : {Case{QStringLiteral("ico:e559:FFA0C8FF"), {}, KorvImageContainerKind::templateTile, {80, 80}},
                          Case{QStringLiteral("ico:zz:FFA0C8FF"), {}, KorvImageContainerKind::pictureTile, {100, 100}},
                          Case{QStringLiteral("https://x/a.png"), QStringLiteral("https://x/b.png"),
                               KorvImageContainerKind::pictureTile, {100, 100}},
                          Case{QString(), {}, KorvImageContainerKind::emptyTile, {100, 100}}}) {
        std::unique_ptr<KorvImageContainer> tile(korv_buildImageContainer(c.value, c.display));
        EXPECT_EQ(tile->kind(), c.kind) << c.value;
        EXPECT_EQ(tile->sizeHint(), c.hint) << c.value;
    }
}

TEST_F(KitDProfileTest, MosaicTakesOtherKnownMembersOnceInOrder) {
    for (int code = 11; code <= 16; ++code) {
        addPoolUser(QStringLiteral("100"), QString::number(code), QStringLiteral("u") + QString::number(code))->userImage =
            QStringLiteral("https://h/%1.png").arg(code);
    }
    struct Case {
        QStringList codes;
        QStringList images;
    };
    for (const Case& c :
         {Case{{"7", "0", "12", "12"}, {"https://h/12.png"}},
          Case{{"15", "12", "11", "14", "13"},
               {"https://h/15.png", "https://h/12.png", "https://h/11.png", "https://h/14.png", "https://h/13.png"}},
          Case{{"99", "7", "98"}, {}},
          Case{{}, {}}}) {
        EXPECT_EQ(MultipleProfile::_getOtherMemberImages(c.codes, QStringLiteral("100")), c.images) << c.codes.join(',');
    }
    // Layouts: one circle below two; then two, three or the first four tiles.
    EXPECT_TRUE(MultipleProfile::tileLayout(1).isEmpty());
    const auto two = MultipleProfile::tileLayout(2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_EQ(two[0].rect, QRectF(16, 0, 34, 34));
    EXPECT_EQ(two[1].rect, QRectF(0, 16, 34, 34));
    const auto three = MultipleProfile::tileLayout(3);
    ASSERT_EQ(three.size(), 3);
    EXPECT_EQ(three[0].rect, QRectF(14, 0, 28, 28));
    EXPECT_EQ(three[1].rect, QRectF(22, 22, 28, 28));
    EXPECT_EQ(three[2].rect, QRectF(0, 22, 28, 28));
    const auto five = MultipleProfile::tileLayout(5);
    ASSERT_EQ(five.size(), 4);
    EXPECT_EQ(five[3].rect, QRectF(25.25, 25.25, 24.75, 24.75));
    EXPECT_DOUBLE_EQ((*five[0].radii)[0], 10.25);
    EXPECT_NEAR((*five[0].radii)[1], 4.270833, 1e-6);
    EXPECT_DOUBLE_EQ((*five[3].radii)[2], 10.25);

    // The only other member's picture fills the circle once fetched.
    auto red = addPoolUser(QStringLiteral("100"), QStringLiteral("21"), QStringLiteral("red"));
    red->userImage = url("/red.png");
    MultipleProfile mosaic({QStringLiteral("7"), QStringLiteral("21"), QStringLiteral("21")}, QStringLiteral("100"));
    ASSERT_TRUE(korvtest::waitUntil([&] { return render(mosaic).pixelColor(25, 25) == QColor(Qt::red); }));
}

TEST_F(KitDProfileTest, ListCardShowsTheMosaicOnlyForPlainPersonalRooms) {
    KorvListCardConfig c;
    c.title = QStringLiteral("room");
    c.member_count = 5;
    c.roomInfo = KorvListCardRoom{QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("r"), {}, {}};
    EXPECT_TRUE(KorvListCardWidget::layout(c, 400).mosaic);
    KorvListCardConfig overridden = c;
    overridden.overridedimageUrl = QStringLiteral("https://h/o.png");
    KorvListCardConfig shared = c;
    shared.roomInfo->roomtype = QStringLiteral("1");
    KorvListCardConfig project = c;
    project.roomInfo->privateKind = QStringLiteral("4");
    KorvListCardConfig small = c;
    small.member_count = 2;
    for (const KorvListCardConfig& other : {overridden, shared, project, small}) {
        EXPECT_FALSE(KorvListCardWidget::layout(other, 400).mosaic);
    }
}

TEST_F(KitDProfileTest, UserProfileCardTextColumnAndStaffDot) {
    for (const auto& [offered, column] : {std::pair{150.0, 50.0}, {90.0, 100.0}, {400.0, 300.0}}) {
        EXPECT_DOUBLE_EQ(KorvUserProfileCard::textColumnWidth(offered), column);
        const KorvUserProfileCardLayout l = KorvUserProfileCard::layout(offered, false);
        EXPECT_DOUBLE_EQ(l.picture.right(), offered - 16);
        EXPECT_DOUBLE_EQ(l.textColumn.right(), l.picture.left() - 10);
    }
    KorvUserProfileCard card({QStringLiteral("Kim\nMinji"), QStringLiteral("memo"), QString()});
    card.resize(360, card.heightForWidth(360));
    QSignalSpy taps(&card, &KorvUserProfileCard::tapped);
    const KorvUserProfileCardLayout l = KorvUserProfileCard::layout(360, true);
    QTest::mouseClick(&card, Qt::LeftButton, {}, l.textColumn.center().toPoint());
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(2, 2));
    QTest::keyClick(&card, Qt::Key_Return);
    EXPECT_EQ(taps.count(), 2);

    // The maker's staff see the link state: red while connected, grey otherwise.
    korv::AppSettings::instance().setValue(korv::AppSettings::kCrewList, QStringList{QStringLiteral("7")});
    auto& link = KORV_SOCKETSERVICE_PROVIDER::instance();
    const bool before = link.isConnected;
    const QPoint dot = l.staffDot->toPoint();
    for (const bool connected : {true, false}) {
        link.isConnected = connected;
        EXPECT_EQ(render(card).pixelColor(dot), KorvUserProfileCard::staffDotColor(connected)) << connected;
    }
    link.isConnected = before;
    korv::AppSettings::instance().setValue(korv::AppSettings::kCrewList, QStringList{});
    EXPECT_NE(render(card).pixelColor(dot), KorvUserProfileCard::staffDotColor(false));
}

class RecordingProfileSink : public KorvUserProfileOpenSink {
public:
    void openUserProfile(QWidget*, std::shared_ptr<GroupMain> group, std::shared_ptr<RoomMain>,
                         std::shared_ptr<User> user) override {
        opened << user->userCode;
        groups << (group ? group->groupCode : QString());
    }
    QStringList opened;
    QStringList groups;
};

TEST_F(KitDProfileTest, TinyUserRowCaptionsColoursAndBadges) {
    const QColor orange(0xFFFF8A00);
    const QColor onSurface = KorvTheme::current().onSurface;
    auto viewer = addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Teacher"), QStringLiteral("1"));
    const auto user = [&](const char* code, const char* name, const char* type, QStringList relations = {}) {
        auto u = addPoolUser(QStringLiteral("100"), QString::fromLatin1(code), QString::fromUtf8(name),
                             QString::fromLatin1(type));
        u->relationUserCodes = relations;
        return u;
    };
    user("31", "Park C", "2");
    user("32", "Kim A", "2");
    user("33", "Lee B", "2");
    user("41", "Ann", "3");
    user("42", "Bob", "3");
    auto threeChildren = user("51", "Guardian3", "3", {"31", "32", "33"});
    auto oneLinked = user("52", "Linked1", "3", {"41"});
    auto twoLinked = user("53", "Linked2", "3", {"41", "42"});
    auto alone = user("54", "Alone", "3");
    auto student = user("55", "Student", "2");
    auto colleague = user("56", "Colleague", "1");
    auto nameless = user("57", "", "2");
    nameless->userDesc = QStringLiteral("desc");
    auto relatedToMe = user("58", "Child", "2", {"7"});
    viewer->relationUserCodes = {QStringLiteral("58")};
    const auto nameOf = [&](const char* code) {
        auto u = KORV_GROUP_PROVIDER::instance().PickUserFromPool(QStringLiteral("100"), QString::fromLatin1(code));
        return getUserNameFromInfomation(u.get(), group.get(), false, viewer.get());
    };

    struct Case {
        UserPtr u;
        QString caption;
        QColor nameColor;
        KorvTinyUserBadge badge;
        QColor disc;
    };
    const QList<Case> cases = {
        {threeChildren, QStringLiteral("Guardian of %1 and 2 more").arg(nameOf("32")), orange, KorvTinyUserBadge::group,
         orange},
        {oneLinked, QStringLiteral("Linked user of %1").arg(nameOf("41")), orange, KorvTinyUserBadge::onePerson, orange},
        {twoLinked, QStringLiteral("Linked user of %1 and 1 more").arg(nameOf("41")), orange,
         KorvTinyUserBadge::twoPeople, orange},
        {alone, QStringLiteral("No registered children or linked users."), orange, KorvTinyUserBadge::empty, {}},
        {student, QString(), onSurface, KorvTinyUserBadge::empty, {}},
        {colleague, QString(), onSurface, KorvTinyUserBadge::none, {}},
        {viewer, QString(), onSurface, KorvTinyUserBadge::self, {}},
        {relatedToMe, QString(), onSurface, KorvTinyUserBadge::heart, QColor(0xFFEFEFEF)},
    };
    for (const Case& c : cases) {
        const KorvTinyUserLook look = korvTinyUserLook(nullptr, *c.u, *viewer, group.get(), 390);
        if (!c.caption.isEmpty()) EXPECT_EQ(look.caption, c.caption) << c.u->userName;
        const QString rest = getUserNameFromInfomation(c.u.get(), group.get(), false, viewer.get()).remove(c.u->userName);
        EXPECT_EQ(look.captionLine, rest.trimmed().isEmpty() ? look.caption : rest) << c.u->userName;
        EXPECT_EQ(look.nameLine, c.u->userName) << c.u->userName;
        EXPECT_EQ(look.nameColor, c.nameColor) << c.u->userName;
        EXPECT_EQ(look.badge, c.badge) << c.u->userName;
        if (c.disc.isValid()) EXPECT_EQ(look.badgeDisc, c.disc) << c.u->userName;
        EXPECT_DOUBLE_EQ(look.badgeScale, 1.0);
        EXPECT_DOUBLE_EQ(look.pictureSide, 0.12 * 390);
    }
    // An empty name removes nothing: both lines show the display name.
    const KorvTinyUserLook empty = korvTinyUserLook(nullptr, *nameless, *viewer, group.get(), 780);
    const QString display = getUserNameFromInfomation(nameless.get(), group.get(), false, viewer.get());
    EXPECT_EQ(empty.nameLine, display);
    EXPECT_EQ(empty.captionLine, display.trimmed().isEmpty() ? QStringLiteral("desc") : display);
    EXPECT_DOUBLE_EQ(empty.badgeScale, 2.0);

    // The crown wins in a project room, even on the viewer's own row.
    RoomMain project(QStringLiteral("100"), {}, {}, {}, QStringLiteral("p1"), {}, {}, QStringLiteral("project"),
                     QStringLiteral("2"));
    project.private_ = QStringLiteral("4");
    project.creatorUserCode = QStringLiteral("7");
    EXPECT_EQ(korvTinyUserLook(&project, *viewer, *viewer, group.get(), 390).badge, KorvTinyUserBadge::creator);
    project.private_ = QStringLiteral("2");
    EXPECT_EQ(korvTinyUserLook(&project, *viewer, *viewer, group.get(), 390).badge, KorvTinyUserBadge::self);
}

TEST_F(KitDProfileTest, TinyUserRowGestures) {
    RecordingProfileSink sink;
    KorvUserProfileOpenSink::install(&sink);
    auto viewer = addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("Teacher"), QStringLiteral("1"));
    auto other = addPoolUser(QStringLiteral("100"), QStringLiteral("60"), QStringLiteral("Other"));
    KorvTinyUserItemConfig config;
    config.users = {viewer, other};
    config.index = 1;
    config.viewer = viewer;
    config.group = group;
    config.screenWidth = 390;
    KorvTinyUserItem item(config);
    item.resize(item.sizeHint());
    QSignalSpy secondary(&item, &KorvTinyUserItem::secondaryTapped);
    QSignalSpy longPress(&item, &KorvTinyUserItem::longPressed);
    QTest::mouseClick(&item, Qt::LeftButton, {}, QPoint(10, 10));
    QTest::keyClick(&item, Qt::Key_Return);
    EXPECT_EQ(sink.opened, (QStringList{QStringLiteral("60"), QStringLiteral("60")}));
    EXPECT_EQ(sink.groups.value(0), QStringLiteral("100"));
    QTest::mouseClick(&item, Qt::RightButton, {}, QPoint(10, 10));
    ASSERT_EQ(secondary.count(), 1);
    EXPECT_EQ(secondary.at(0).at(1).value<std::shared_ptr<User>>()->userCode, QStringLiteral("60"));
    QTest::mousePress(&item, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_TRUE(korvtest::waitUntil([&] { return longPress.count() == 1; }));
    QTest::mouseRelease(&item, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(sink.opened.size(), 2);  // a long press is not also a tap
}

TEST_F(KitDProfileTest, Snapshots) {
    for (int code = 11; code <= 15; ++code) {
        addPoolUser(QStringLiteral("100"), QString::number(code), QStringLiteral("u%1").arg(code));
    }
    auto viewer = addPoolUser(QStringLiteral("100"), QStringLiteral("7"), QStringLiteral("김선생"), QStringLiteral("1"));
    auto child = addPoolUser(QStringLiteral("100"), QStringLiteral("31"), QStringLiteral("박하늘"), QStringLiteral("2"));
    auto guardian = addPoolUser(QStringLiteral("100"), QStringLiteral("51"), QStringLiteral("박보호"), QStringLiteral("3"));
    guardian->relationUserCodes = {QStringLiteral("31")};
    auto alone = addPoolUser(QStringLiteral("100"), QStringLiteral("54"), QStringLiteral("이연결"), QStringLiteral("3"));
    korvtest::snapshotInBothThemes(QStringLiteral("kit_d_profile_pictures"), [&] {
        auto* host = new QWidget;
        host->resize(460, 300);
        int x = 8;
        for (const QString& value : {QString(), QStringLiteral("ico:e559:FFA0C8FF"), QStringLiteral("tpl:🏫:FFFCA5A5"),
                                     QStringLiteral("bare-name.png")}) {
            KorvProfileThumbConfig c;
            c.image = value;
            c.size = 48;
            auto* t = new CommonProfileThumbImageWidget(c, false, host);
            t->setGeometry(x, 8, 48, 48);
            x += 58;
        }
        placeholderCNI(48.0, host)->setGeometry(x, 8, 48, 48);
        auto* symbol = new QLabel(QStringLiteral("가"));
        symbol->setStyleSheet(QStringLiteral("color: #6EA9E6; font-weight: 700;"));
        commonProfileShapeCustomWidget(symbol, host)->move(x + 58, 14);
        int mx = 8;
        for (const QStringList& codes : {QStringList{"7"}, QStringList{"11", "12"}, QStringList{"11", "12", "13"},
                                         QStringList{"11", "12", "13", "14", "15"}}) {
            (new MultipleProfile(codes, QStringLiteral("100"), host))->setGeometry(mx, 70, 50, 50);
            mx += 60;
        }
        korv_buildImageContainer(QStringLiteral("ico:e3dd:FFFFE0A0"), QString(), host)->setGeometry(260, 70, 80, 80);
        korv_buildImageContainer(QString(), QString(), host)->setGeometry(350, 70, 100, 100);
        auto* card = new KorvUserProfileCard({QStringLiteral("김선생"), QStringLiteral("오늘도 좋은 하루"), QString()}, host);
        card->setGeometry(0, 180, 300, card->heightForWidth(300));
        int tx = 300;
        for (const UserPtr& u : {viewer, guardian, alone}) {
            KorvTinyUserItemConfig c;
            c.users = {u};
            c.viewer = viewer;
            c.group = group;
            c.screenWidth = 390;
            auto* item = new KorvTinyUserItem(c, host);
            item->setGeometry(tx, 180, 74, item->sizeHint().height());
            tx += 78;
        }
        host->resize(540, 270);
        return host;
    });
}

}  // namespace kit_d_profile_test
