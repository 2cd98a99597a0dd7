#include <gtest/gtest.h>

#include <stdlib.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "library_widgets/room_image/room_image_editable_widget_vertical.h"
#include "platform/async.h"
#include "services/media_viewer/media_staging.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"

namespace room_image_test {

// A picker the test answers by hand.
class FakePicker : public RoomImageItemSink {
public:
    FakePicker() { RoomImageItemSink::install(this); }
    ~FakePicker() override { RoomImageItemSink::install(nullptr); }
    QCoro::Task<std::optional<QString>> pickAndEditKorvPhoto(QWidget*, std::function<bool()>) override {
        ++asks;
        auto answer = korv::Completer<std::optional<QString>>::create();
        pending = answer;
        co_return co_await answer->wait();
    }
    void openMediaViewer(QWidget*, korv::Json items, int) override { opened.push_back(items); }
    int asks = 0;
    std::shared_ptr<korv::Completer<std::optional<QString>>> pending;
    std::vector<korv::Json> opened;
};

RoomMain room(const QString& code, QStringList members, const QString& type = QStringLiteral("2")) {
    RoomMain r(QStringLiteral("100"), {}, {}, {}, code, QString(), QString(), QStringLiteral("Parents"), type);
    r.memberCodes = std::move(members);
    r.displayRoomName = QStringLiteral("Parents");
    return r;
}

class RoomImageItemTest : public korvtest::SessionTest {
protected:
    FakePicker picker;
};

TEST_F(RoomImageItemTest, CollageBadgeAndViewerFollowMembersAndMode) {
    RoomImageItemWidgetVertical three({room("r1", {"a", "b", "c"}), false, QString()});
    EXPECT_TRUE(three.showsCollage());
    EXPECT_FALSE(three.showsEditBadge());
    RoomImageItemWidgetVertical threeEditing({room("r1", {"a", "b", "c"}), true, QString()});
    EXPECT_TRUE(threeEditing.showsEditBadge());
    RoomImageItemWidgetVertical shared({room("r2", {"a", "b"}, QStringLiteral("1")), true, QString()});
    EXPECT_TRUE(shared.showsEditBadge());

    RoomImageItemWidgetVertical oneToOne({room("r3", {"a", "b"}), false, QString()});
    EXPECT_FALSE(oneToOne.showsCollage());
    oneToOne.openViewer();
    EXPECT_TRUE(picker.opened.empty());
}

TEST_F(RoomImageItemTest, OnePickAtATimeAndAResultForAnotherRoomIsDropped) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("edited.png"));
    QImage(4, 4, QImage::Format_ARGB32).save(file);

    RoomImageItemWidgetVertical item({room("r1", {"a", "b", "c"}), true, QString()});
    QSignalSpy picked(&item, &RoomImageItemWidgetVertical::imagePicked);
    QSignalSpy titled(&item, &RoomImageItemWidgetVertical::titleChanged);
    QList<QString> order;
    QObject::connect(&item, &RoomImageItemWidgetVertical::imagePicked, [&] { order << QStringLiteral("image"); });
    QObject::connect(&item, &RoomImageItemWidgetVertical::titleChanged, [&] { order << QStringLiteral("title"); });

    korv::runDetached(item.pickImage(), "test");
    korv::runDetached(item.pickImage(), "test");
    EXPECT_EQ(picker.asks, 1);
    picker.pending->complete(file);
    EXPECT_TRUE(korvtest::waitUntil([&] { return !item.isBusy(); }));
    EXPECT_EQ(order, (QList<QString>{"image", "title"}));
    EXPECT_EQ(titled.at(0).at(0).toString(), item.titleText());
    EXPECT_FALSE(item.showsCollage());

    korv::runDetached(item.pickImage(), "test");
    item.setConfig({room("r9", {"a", "b", "c"}), true, QString()});
    picker.pending->complete(file);
    EXPECT_TRUE(korvtest::waitUntil([&] { return !item.isBusy(); }));
    EXPECT_EQ(picked.count(), 1);

    // Out of edit mode the picture is the page's again, but the viewer opens the picked file.
    item.setConfig({room("r9", {"a", "b", "c"}), false, QStringLiteral("https://x/room.png")});
    const korv::Json items = item.viewerItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]["file"], file.toStdString());
}

// The field owns the edited photos it is handed: one replaced by a later
// pick, one for another room, and the one it holds when it goes are removed.
TEST_F(RoomImageItemTest, EditedPhotosGoWhenReplacedDroppedOrWithTheField) {
    const auto stagedEdit = [] {
        QByteArray pattern = QFile::encodeName(media_staging::folder() + QStringLiteral("/korv-photo-edit-XXXXXX"));
        EXPECT_NE(::mkdtemp(pattern.data()), nullptr);
        const QString path = QFile::decodeName(pattern) + QStringLiteral("/edited.png");
        EXPECT_TRUE(QImage(4, 4, QImage::Format_ARGB32).save(path));
        return path;
    };
    const QString first = stagedEdit();
    const QString second = stagedEdit();
    const QString forOtherRoom = stagedEdit();
    {
        RoomImageItemWidgetVertical item({room("r1", {"a", "b", "c"}), true, QString()});
        for (const QString& file : {first, second}) {
            korv::runDetached(item.pickImage(), "test");
            picker.pending->complete(file);
            ASSERT_TRUE(korvtest::waitUntil([&] { return !item.isBusy(); }));
        }
        EXPECT_FALSE(QFileInfo::exists(first));
        EXPECT_EQ(item.pickedFile(), second);

        korv::runDetached(item.pickImage(), "test");
        item.setConfig({room("r9", {"a", "b", "c"}), true, QString()});
        picker.pending->complete(forOtherRoom);
        ASSERT_TRUE(korvtest::waitUntil([&] { return !item.isBusy(); }));
        EXPECT_FALSE(QFileInfo::exists(forOtherRoom));
        EXPECT_TRUE(QFileInfo::exists(second));
    }
    EXPECT_FALSE(QFileInfo::exists(second));
}

}  // namespace room_image_test
