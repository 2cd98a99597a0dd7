// The group card and the developer preview screen of group images.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <cmath>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include "library_statusManager/korv_interface_provider.h"
#include "library_widgets/cards/korv_picture_source.h"
#include "library_widgets/foundation/korv_ui_foundation.h"
#include "library_widgets/group_card/korv_group_card_widget2.h"
#include "library_widgets/group_image/group_image_template_preview.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/room_main.h"
#include "platform/app_settings.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/widget_snapshots.h"

namespace kit_d_group_card_test {

using namespace lib_korv_ui;

// A picture whose four corners differ, so a swapped corner shows.
QByteArray cornersPng() {
    QImage image(8, 6, QImage::Format_ARGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, 0xFF112233);
    image.setPixel(7, 0, 0xFF445566);
    image.setPixel(0, 5, 0xFF778899);
    image.setPixel(7, 5, 0x80AABBCC);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class KitDGroupCardTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        group = addGroup(QStringLiteral("100"));
        ASSERT_TRUE(server.start());
        server.route("GET", "/corners.png", [](const korvtest::RecordedRequest&) {
            return korvtest::Response::text(cornersPng(), 200, "image/png");
        });
        server.route("GET", "/photo.png", [](const korvtest::RecordedRequest&) {
            QImage image(60, 80, QImage::Format_ARGB32);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(0xFF3D5A80));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(5, 15, 50, 50));
            p.end();
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            return korvtest::Response::text(bytes, 200, "image/png");
        });
        server.route("GET", "/broken.png", [](const korvtest::RecordedRequest&) {
            return korvtest::Response::text("not a picture", 200, "image/png");
        });
        KorvPictureSource::instance().setFetcher(nullptr);
        KorvPictureSource::instance().clear();
    }
    void TearDown() override {
        KorvPictureSource::instance().clear();
        KORV_INTERFACE_PROVIDER::instance().publicUserChatData().clear();
        SessionTest::TearDown();
    }
    QString url(const char* path) { return server.url(QString::fromLatin1(path), false).toString(); }

    GroupMainPtr group;
    korvtest::LoopbackServer server;
};

KorvGroupCardConfig cardFor(const QString& code, const QString& image) {
    KorvGroupCardConfig c;
    c.groupCode = code;
    c.groupName = QStringLiteral("햇살초등학교 6학년 2반 학부모 모임");
    c.displayLine = QStringLiteral("서울특별시 마포구");
    c.image = image;
    c.key = QStringLiteral("GRP_") + code;
    return c;
}

TEST_F(KitDGroupCardTest, SizesByForm) {
    KorvGroupCardConfig normal = cardFor(QStringLiteral("100"), QStringLiteral("ico:e559:FFA0C8FF"));
    KorvGroupCardWidget2 card(normal);
    EXPECT_EQ(card.objectName(), QStringLiteral("GRP_100"));
    const KorvGroupCardLayout l = KorvGroupCardWidget2::layout(normal, false);
    EXPECT_DOUBLE_EQ(l.width, 171);
    EXPECT_EQ(l.imageArea, QRectF(0, 0, 171, 100));
    EXPECT_DOUBLE_EQ(l.topRadius, 20);
    EXPECT_EQ(l.titleMaxLines, 1);
    EXPECT_EQ(l.titleAlignment, Qt::AlignLeft);
    EXPECT_DOUBLE_EQ(l.title.width(), 0.82 * 171);
    EXPECT_DOUBLE_EQ(l.title.left(), 10);
    EXPECT_DOUBLE_EQ(l.title.top(), 105);
    ASSERT_TRUE(l.displayLine.has_value());
    EXPECT_EQ(card.sizeHint().width(), 171);

    KorvGroupCardConfig compact = normal;
    compact.isCompact = true;
    compact.flexiable_width = 90;
    compact.imageHeight = 70;
    const KorvGroupCardLayout c = KorvGroupCardWidget2::layout(compact, false);
    EXPECT_DOUBLE_EQ(c.topRadius, 12);
    EXPECT_DOUBLE_EQ(c.rippleBottomRadius, 6);
    EXPECT_EQ(c.titleMaxLines, 2);
    EXPECT_EQ(c.titleAlignment, Qt::AlignHCenter);
    EXPECT_DOUBLE_EQ(c.title.width(), 84);
    EXPECT_DOUBLE_EQ(c.title.top(), 72);
    EXPECT_DOUBLE_EQ(c.title.height(), 2 * 12.0);  // the long name takes both lines
    EXPECT_FALSE(c.displayLine.has_value());
    compact.groupName = QStringLiteral("반");
    EXPECT_DOUBLE_EQ(KorvGroupCardWidget2::layout(compact, false).title.height(), 12.0);
}

TEST_F(KitDGroupCardTest, MarkShowsFromOneUnreadAndNeverOnTheAddCard) {
    KorvGroupCardWidget2 card(cardFor(QStringLiteral("100"), QStringLiteral("ico:e559:FFA0C8FF")));
    KorvGroupCardWidget2 add(cardFor(QStringLiteral("add_group"), QString()));
    EXPECT_FALSE(card.showsMark());
    auto room = std::make_shared<RoomMain>(QStringLiteral("100"), korv::TimePoint{}, korv::TimePoint{},
                                           korv::TimePoint{}, QStringLiteral("r1"), QString(), QString(),
                                           QStringLiteral("room"), QStringLiteral("1"));
    auto chat = KorvChatData::create({.groupCode = QStringLiteral("100"), .roomInfo = room, .roomType = QStringLiteral("1")});
    KORV_INTERFACE_PROVIDER::instance().publicUserChatData() << chat;
    for (const int unread : {1, 7}) {
        chat->serverUnreads = unread;
        EXPECT_TRUE(card.showsMark()) << unread;
        EXPECT_FALSE(add.showsMark());
        EXPECT_TRUE(KorvGroupCardWidget2::layout(card.config(), true).mark.has_value());
        EXPECT_FALSE(KorvGroupCardWidget2::layout(add.config(), true).mark.has_value());
    }
    chat->serverUnreads = 0;
    EXPECT_FALSE(card.showsMark());
}

TEST_F(KitDGroupCardTest, CornerColoursAreReadOnceFromTheCachedPictureAndKeptOnTheRecord) {
    // Template values never have pixels read.
    for (const QString& value : {QStringLiteral("ico:e559:FFA0C8FF"), QStringLiteral("tpl:a:FF000000")}) {
        KorvGroupCardWidget2 card(cardFor(QStringLiteral("100"), value));
        korvtest::processEvents();
        EXPECT_EQ(card.cornerReads(), 0);
        EXPECT_FALSE(card.cornerColours().has_value());
    }
    EXPECT_TRUE(server.requests().isEmpty());

    KorvGroupCardWidget2 card(cardFor(QStringLiteral("100"), url("/corners.png")));
    QSignalSpy settled(&card, &KorvGroupCardWidget2::cornerColoursSettled);
    ASSERT_TRUE(korvtest::waitUntil([&] { return settled.count() == 1; }));
    const KorvCornerColours expected{{QStringLiteral("topleft"), 0xFF112233u},
                                     {QStringLiteral("topright"), 0xFF445566u},
                                     {QStringLiteral("bottomleft"), 0xFF778899u},
                                     {QStringLiteral("bottomright"), 0x80AABBCCu}};
    EXPECT_EQ(card.cornerColours(), expected);
    ASSERT_TRUE(group->groupImageData.has_value());
    EXPECT_EQ((*group->groupImageData)["bottomright"].get<quint32>(), 0x80AABBCCu);

    // A later card of the group takes the record's colours without reading.
    KorvGroupCardWidget2 later(cardFor(QStringLiteral("100"), url("/corners.png")));
    EXPECT_EQ(korvtest::runTask(later.getimagedata()), expected);
    EXPECT_EQ(later.cornerReads(), 0);

    // Not a member: the colours stay on the card. A broken picture gives none.
    KorvGroupCardWidget2 stranger(cardFor(QStringLiteral("555"), url("/corners.png")));
    EXPECT_EQ(korvtest::runTask(stranger.getimagedata()), expected);
    EXPECT_EQ(stranger.groupRecord(), nullptr);
    KorvGroupCardWidget2 broken(cardFor(QStringLiteral("556"), url("/broken.png")));
    QSignalSpy brokenSettled(&broken, &KorvGroupCardWidget2::cornerColoursSettled);
    ASSERT_TRUE(korvtest::waitUntil([&] { return brokenSettled.count() == 1; }));
    EXPECT_FALSE(broken.cornerColours().has_value());
}

TEST_F(KitDGroupCardTest, SplitGradientPaintsEachHalfTopToBottom) {
    EXPECT_FALSE(SplitGradientPainter::fromCorners({{QStringLiteral("topleft"), 0xFF000000u}}).has_value());
    const auto gradient = SplitGradientPainter::fromCorners({{QStringLiteral("topleft"), 0xFFFF0000u},
                                                            {QStringLiteral("bottomleft"), 0xFF0000FFu},
                                                            {QStringLiteral("topright"), 0xFF00FF00u},
                                                            {QStringLiteral("bottomright"), 0xFFFFFFFFu}});
    ASSERT_TRUE(gradient.has_value());
    QImage image(100, 100, QImage::Format_ARGB32);
    QPainter p(&image);
    gradient->paint(p, QRectF(0, 0, 100, 100));
    p.end();
    EXPECT_GT(image.pixelColor(10, 0).red(), 250);
    EXPECT_GT(image.pixelColor(10, 99).blue(), 250);
    EXPECT_GT(image.pixelColor(90, 0).green(), 250);
    EXPECT_EQ(image.pixelColor(90, 0).red(), image.pixelColor(60, 0).red());
    EXPECT_GT(image.pixelColor(90, 99).red(), 250);
    // Top and bottom colours meet half way down.
    EXPECT_NEAR(image.pixelColor(10, 50).red(), 128, 4);
    EXPECT_NEAR(image.pixelColor(10, 50).blue(), 128, 4);
}

TEST_F(KitDGroupCardTest, EmptyThumbnailDrawsTheImageValueAndKeysActivate) {
    KorvGroupCardConfig c = cardFor(QStringLiteral("100"), QStringLiteral("ico:e559:FF00FF00"));
    c.thumbnail = QString();
    KorvGroupCardWidget2 card(c);
    card.resize(card.sizeHint());
    QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    card.render(&image);
    EXPECT_EQ(image.pixelColor(4, 50), QColor(0xFF00FF00));
    c.thumbnail = QStringLiteral("ico:e559:FFFF0000");
    KorvGroupCardWidget2 withThumb(c);
    withThumb.resize(withThumb.sizeHint());
    image.fill(Qt::transparent);
    withThumb.render(&image);
    EXPECT_EQ(image.pixelColor(4, 50), QColor(0xFFFF0000));

    // The decorative drawing keeps to the area's rounded corners.
    EXPECT_NE(image.pixelColor(1, 99), QColor(0xFFFF0000));
    EXPECT_EQ(image.pixelColor(2, 70), QColor(0xFFFF0000));

    QSignalSpy taps(&card, &KorvGroupCardWidget2::tapped);
    QSignalSpy menu(&card, &KorvGroupCardWidget2::secondaryTapUp);
    QSignalSpy longPress(&card, &KorvGroupCardWidget2::longPressed);
    QTest::keyClick(&card, Qt::Key_Return);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseClick(&card, Qt::RightButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 2);
    EXPECT_EQ(menu.count(), 1);
    QTest::mousePress(&card, Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_TRUE(korvtest::waitUntil([&] { return longPress.count() == 1; }));
    QTest::mouseRelease(&card, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(taps.count(), 2);
}

TEST_F(KitDGroupCardTest, PreviewScreenChoicesAndEmojiPictureAddresses) {
    GroupImageTemplatePreviewScreen screen;
    GroupImageTemplatePreviewState* state = screen.state();
    EXPECT_FALSE(state->encoded().has_value());
    const GroupImageTemplate firstEmoji = GroupImageTemplateCatalog::all().first();
    EXPECT_EQ(state->sizeRowEmoji().emoji, firstEmoji.emoji);

    const GroupImageTemplate pencil = GroupImageTemplateCatalog::all().at(2);
    state->chooseEmoji(pencil);
    EXPECT_EQ(state->sizeRowEmoji().emoji, pencil.emoji);
    EXPECT_EQ(state->encoded(), pencil.toGroupImageValue());
    korvtest::processEvents();
    auto* title = screen.findChild<QLabel*>(QStringLiteral("summaryTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->text().startsWith(QStringLiteral("선택됨: ")));

    const GroupImageIconTemplate school = GroupImageIconCatalog::all().first();
    state->chooseIcon(school);
    EXPECT_FALSE(state->chosenEmoji().has_value());
    EXPECT_EQ(state->encoded(), QStringLiteral("ico:e559:FFA0C8FF"));
    EXPECT_EQ(state->sizeRowEmoji().emoji, firstEmoji.emoji);
    korvtest::processEvents();
    const auto titles = screen.findChildren<QLabel*>(QStringLiteral("summaryTitle"));
    ASSERT_EQ(titles.size(), 1);
    EXPECT_EQ(titles.first()->text(), QStringLiteral("선택됨 (아이콘): ") + school.label);
    auto* stored = screen.findChild<QLabel*>(QStringLiteral("storedValue"));
    ASSERT_NE(stored, nullptr);
    EXPECT_TRUE(stored->text().endsWith(QStringLiteral("ico:e559:FFA0C8FF")));

    // Two comparison grids of 24 rows each.
    const QStringList urls = screen.comparisonUrls();
    ASSERT_EQ(urls.size(), 48);
    EXPECT_TRUE(urls[16].endsWith(QStringLiteral("/1f468-200d-1f469-200d-1f467.png"))) << urls[16];
    EXPECT_TRUE(urls[2].endsWith(QStringLiteral("/270f.png"))) << urls[2];
    EXPECT_EQ(group_image_preview::_emojiToCodepoint(QString::fromUtf16(u"\u2764\uFE0F")), QStringLiteral("2764"));
}

TEST_F(KitDGroupCardTest, Snapshots) {
    // The photo card's picture is fetched before the picture is taken.
    const QString photo = url("/photo.png");
    const int decodeWidth = *memCacheWidthFor(nullptr, KorvGroupCardWidget2::kDefaultWidth);
    KorvPictureSource::instance().picture(photo, decodeWidth);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !KorvPictureSource::instance().picture(photo, decodeWidth).isNull(); }));
    korvtest::snapshotInBothThemes(QStringLiteral("kit_d_group_cards"), [&] {
        auto* host = new QWidget;
        int x = 8;
        KorvGroupCardConfig iconCard = cardFor(QStringLiteral("100"), QStringLiteral("ico:e559:FFA0C8FF"));
        KorvGroupCardConfig gradient = cardFor(QStringLiteral("101"), photo);
        gradient.groupName = QStringLiteral("Corner colours");
        gradient.cornerColours = KorvCornerColours{{QStringLiteral("topleft"), 0xFFFFB199u},
                                                   {QStringLiteral("bottomleft"), 0xFFFF0844u},
                                                   {QStringLiteral("topright"), 0xFF84FAB0u},
                                                   {QStringLiteral("bottomright"), 0xFF8FD3F4u}};
        KorvGroupCardConfig compact = cardFor(QStringLiteral("102"), QStringLiteral("ico:e3dd:FFFFE0A0"));
        compact.isCompact = true;
        compact.flexiable_width = 90;
        compact.imageHeight = 70;
        KorvGroupCardConfig add = cardFor(QStringLiteral("add_group"), QString());
        add.groupName = QStringLiteral("그룹 추가");
        add.displayLine = QString();
        for (const KorvGroupCardConfig& c : {iconCard, gradient, compact, add}) {
            auto* card = new KorvGroupCardWidget2(c, host);
            card->setGeometry(x, 8, card->sizeHint().width(), card->sizeHint().height());
            x += card->sizeHint().width() + 10;
        }
        host->resize(x, 170);
        return host;
    });
    // The emoji pictures come from the loopback server: one exists, the rest show "?".
    korv::AppSettings::instance().setValue(group_image_preview::kTwemojiBaseKey, url("/twemoji/"));
    server.routePrefix("GET", QStringLiteral("/twemoji/"), [](const korvtest::RecordedRequest& r) {
        if (!r.path.endsWith(QLatin1String("/1f4da.png"))) return korvtest::Response::text("missing", 404);
        QImage book(72, 72, QImage::Format_ARGB32);
        book.fill(Qt::transparent);
        QPainter p(&book);
        p.setBrush(QColor(0xFF8E44AD));
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(12, 8, 48, 56), 6, 6);
        p.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        book.save(&buffer, "PNG");
        return korvtest::Response::text(bytes, 200, "image/png");
    });
    const QString bookUrl = group_image_preview::twemojiUrl(QString::fromUtf16(u"\U0001F4DA"));
    const int bookWidth = int(std::ceil(0.62 * 80));
    KorvPictureSource::instance().picture(bookUrl, bookWidth);
    ASSERT_TRUE(korvtest::waitUntil([&] { return !KorvPictureSource::instance().picture(bookUrl, bookWidth).isNull(); }));
    korvtest::snapshotInBothThemes(QStringLiteral("kit_d_group_image_preview_compare"), [] {
        auto* screen = new GroupImageTemplatePreviewScreen;
        screen->resize(520, 1200);
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        auto* scroll = screen->findChild<QScrollArea*>();
        scroll->verticalScrollBar()->setValue(1600);
        return screen;
    });
    korv::AppSettings::instance().setValue(group_image_preview::kTwemojiBaseKey, QString());
    korvtest::snapshotInBothThemes(QStringLiteral("kit_d_group_image_preview"), [] {
        auto* screen = new GroupImageTemplatePreviewScreen;
        screen->state()->chooseIcon(GroupImageIconCatalog::all().at(5));
        screen->resize(520, 1400);
        // Laid out as a shown screen is before it paints.
        screen->setAttribute(Qt::WA_DontShowOnScreen);
        screen->show();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        return screen;
    });
}

}  // namespace kit_d_group_card_test
