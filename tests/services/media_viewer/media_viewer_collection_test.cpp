// The media viewer's wire item, its order, pages and diffs, and the viewer
// window's copy of the list with its selection.
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "services/media_viewer/media_viewer_collection.h"
#include "services/media_viewer/media_viewer_item.h"

using korv::Json;

namespace {

Json attachment(const std::string& msgcode, int fileindex, const std::string& file, const std::string& type = "IMAGE") {
    return Json{{"msgcode", msgcode}, {"fileindex", fileindex}, {"file", file}, {"content_type", type}};
}

MediaViewerItemPtr itemOf(const Json& source, int position = 0) {
    return std::make_shared<const MediaViewerItem>(MediaViewerItem::fromViewer(source, position));
}

QList<MediaViewerItemPtr> numbered(int count, int firstCode = 100) {
    QList<MediaViewerItemPtr> out;
    for (int i = 0; i < count; ++i)
        out << itemOf(attachment(std::to_string(firstCode + i), 0, "https://h/f" + std::to_string(firstCode + i)), i);
    return out;
}

std::string formatErrorOf(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const MediaViewerFormatError& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(MediaViewerItem, BuildsTheWireMapInOrderWithIdentity) {
    Json source = attachment("42", 1, "https://h/a.jpg");
    source["infomation"] = Json{{"width", 10}, {"nested", Json::object()}, {"filename", "a.jpg"}};
    source["usercode"] = "7";
    source["unknown"] = "dropped";
    source["thumb_w128"] = Json::array();  // not a scalar: left out
    const MediaViewerItem item = MediaViewerItem::fromViewer(source, 3);
    const Json& m = item.map();
    std::vector<std::string> keys;
    for (auto it = m.begin(); it != m.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "sourceId", "file", "fileindex", "content_type", "infomation",
                                              "index", "msgcode", "usercode"}));
    EXPECT_EQ(m["id"], "42:1:IMAGE");
    EXPECT_EQ(m["infomation"].dump(), R"({"content_type":"IMAGE","filename":"a.jpg","width":10})");
    EXPECT_EQ(item.sourceId(), media_viewer::sha256Hex("IMAGE:1:https://h/a.jpg"));
    EXPECT_FALSE(item.isPending());

    Json snapshot = attachment("undefined", 0, "https://h/b.jpg");
    const MediaViewerItem s = MediaViewerItem::fromViewer(snapshot, 5);
    EXPECT_EQ(s.id(), QStringLiteral("snapshot:5:") + s.sourceId());
    EXPECT_TRUE(MediaViewerItem::fromViewer(attachment("tmp-1", 0, "/x.jpg"), 0).isPending());
}

TEST(MediaViewerItem, RefusesWhatTheViewerWindowCannotShow) {
    Json callback = attachment("1", 0, "f");
    callback["savecompose"] = true;
    Json videoByInfo = Json{{"file", "v.mp4"}, {"infomation", {{"content_type", "VIDEO"}}}};
    struct Case {
        Json source;
        const char* error;
    } cases[] = {
        {callback, "media_callback_requires_app_viewer"},
        {attachment("1", 0, ""), "invalid_media_file"},
        {attachment("1", 0, std::string(16385, 'a')), "invalid_media_file"},
        {Json{{"file", 5}}, "invalid_media_file"},
        {attachment("1", 0, "f", "DOCUMENT"), "unsupported_media_type"},
    };
    for (const Case& c : cases) EXPECT_EQ(formatErrorOf([&c] { MediaViewerItem::fromViewer(c.source, 0); }), c.error);
    EXPECT_NO_THROW(MediaViewerItem::fromViewer(attachment("1", 0, std::string(16384, 'a')), 0));
    EXPECT_EQ(MediaViewerItem::fromViewer(videoByInfo, 0).map()["content_type"], "VIDEO");
    EXPECT_EQ(MediaViewerItem::fromViewer(Json{{"file", "p"}}, 0).map()["content_type"], "IMAGE");

    // A big user name pushes the item over its byte bound.
    Json big = attachment("1", 0, std::string(16000, 'f'));
    big["userinfomation"] = std::string(9000, 'u');
    EXPECT_EQ(formatErrorOf([&big] { MediaViewerItem::fromViewer(big, 0); }), "media_item_too_large");
}

TEST(MediaViewerItem, CopiesAnAnalysisOnlyUnderItsBound) {
    const auto analysisOf = [](std::size_t bytes) {
        Json a = Json{{"t", ""}};
        a["t"] = std::string(bytes - Json{{"t", ""}}.dump().size(), 'x');
        return a;
    };
    Json source = attachment("1", 0, "f");
    source["imageAnalysis"] = analysisOf(8192);
    ASSERT_EQ(source["imageAnalysis"].dump().size(), 8192u);
    EXPECT_TRUE(MediaViewerItem::fromViewer(source, 0).map().contains("imageAnalysis"));
    source["imageAnalysis"] = analysisOf(8193);
    EXPECT_FALSE(MediaViewerItem::fromViewer(source, 0).map().contains("imageAnalysis"));
}

TEST(MediaViewerItem, DecodeRebuildsAndChecksIdentity) {
    const Json wire = itemOf(attachment("9", 2, "https://h/x"), 4)->map();
    Json extra = wire;
    extra["injected"] = "x";
    const MediaViewerItem back = MediaViewerItem::decode(extra);
    EXPECT_EQ(back.map(), wire);

    Json altered = wire;
    altered["id"] = "10:2:IMAGE";
    EXPECT_EQ(formatErrorOf([&altered] { MediaViewerItem::decode(altered); }), "media_identity_mismatch");
    Json swapped = wire;
    swapped["file"] = "https://h/other";
    EXPECT_EQ(formatErrorOf([&swapped] { MediaViewerItem::decode(swapped); }), "media_identity_mismatch");
    EXPECT_EQ(formatErrorOf([] { MediaViewerItem::decode(Json::array()); }), "invalid_media_item");
    EXPECT_EQ(formatErrorOf([] { MediaViewerItem::decode(Json{{"id", 1}, {"sourceId", "s"}}); }), "invalid_media_item");
}

TEST(MediaViewerOrder, ComparesCodeNumberThenTextTypeIndexFile) {
    struct Case {
        Json a, b;
        int want;
    } cases[] = {
        {attachment("9", 0, "f"), attachment("10", 0, "f"), -1},
        {attachment("tmp", 0, "f"), attachment("1", 0, "f"), -1},
        {attachment("a", 0, "f"), attachment("b", 0, "f"), -1},
        {attachment("5", 0, "f", "VIDEO"), attachment("5", 0, "f", "IMAGE"), 1},
        {attachment("5", 2, "f"), attachment("5", 10, "f"), -1},
        {attachment("5", 0, "b"), attachment("5", 0, "a"), 1},
        {attachment("5", 0, "a"), attachment("5", 0, "a"), 0},
    };
    for (const Case& c : cases) EXPECT_EQ(compareMediaViewerItems(c.a, c.b), c.want) << c.a.dump() << c.b.dump();
}

TEST(MediaViewerOrder, SameSourceMatchesTheConfirmedCopyOfAPendingMessage) {
    const auto pending = itemOf(attachment("tmp-1", 0, "https://h/p"));
    Json confirmedSource = attachment("77", 0, "https://h/p");
    confirmedSource["optimisticTempCode"] = "tmp-1";
    const auto confirmed = itemOf(confirmedSource);
    EXPECT_TRUE(sameMediaSourceMessage(*pending, *confirmed));
    EXPECT_TRUE(sameMediaSourceMessage(*confirmed, *pending));
    EXPECT_FALSE(sameMediaSourceMessage(*itemOf(attachment("76", 0, "https://h/p")), *confirmed));
    EXPECT_FALSE(sameMediaSourceMessage(*pending, *itemOf(attachment("tmp-1", 0, "https://h/q"))));
}

TEST(MediaViewerPaging, PagesAreBoundedByCountAndBytes) {
    const auto items = numbered(100);
    Json first = mediaViewerPage(items, 0, 3);
    EXPECT_EQ(first["items"].size(), 40u);
    EXPECT_EQ(first["nextOffset"], 40);
    EXPECT_EQ(first["total"], 100);
    EXPECT_EQ(first["revision"], 3);
    Json last = mediaViewerPage(items, 100, 3);
    EXPECT_TRUE(last["items"].empty());
    EXPECT_TRUE(last["nextOffset"].is_null());
    EXPECT_EQ(formatErrorOf([&items] { mediaViewerPage(items, 101, 3); }), "invalid_media_offset");
    EXPECT_EQ(formatErrorOf([&items] { mediaViewerPage(items, -1, 3); }), "invalid_media_offset");

    // Items of about 16.6 KB: three would pass 49152 bytes, so pages hold two.
    QList<MediaViewerItemPtr> large;
    for (int i = 0; i < 5; ++i) {
        Json bulky = attachment(std::to_string(i + 1), 0, "https://h/" + std::to_string(i));
        bulky["userinfomation"] = std::string(16500, 'u');
        large << itemOf(bulky, i);
    }
    Json page = mediaViewerPage(large, 0, 0);
    EXPECT_EQ(page["items"].size(), 2u);
    EXPECT_LE(page["items"].dump().size(), media_viewer::kPageBytes);
    EXPECT_EQ(page["nextOffset"], 2);
}

TEST(MediaViewerDiff, ListsAddedChangedRemovedAndOrder) {
    const auto old = numbered(3);  // 100, 101, 102
    Json changedSource = attachment("101", 0, "https://h/f101");
    changedSource["nsfw_status"] = "blocked";
    const QList<MediaViewerItemPtr> next = {itemOf(changedSource, 1), old[2], itemOf(attachment("103", 0, "n"), 3)};
    const Json diff = mediaViewerDiff(old, next, 5);
    EXPECT_EQ(diff["revision"], 5);
    EXPECT_EQ(diff["baseRevision"], 4);
    ASSERT_EQ(diff["added"].size(), 1u);
    EXPECT_EQ(diff["added"][0]["id"], "103:0:IMAGE");
    ASSERT_EQ(diff["changed"].size(), 1u);
    EXPECT_EQ(diff["changed"][0]["id"], "101:0:IMAGE");
    EXPECT_EQ(diff["removed"], Json::array({"100:0:IMAGE"}));
    EXPECT_EQ(diff["order"], Json::array({"101:0:IMAGE", "102:0:IMAGE", "103:0:IMAGE"}));
}

TEST(MediaViewerCollection, ReplaceSelectsAndKeepsAPlaceholderForALostSelection) {
    MediaViewerCollection c;
    EXPECT_EQ(c.selectedIndex(), -1);
    const auto items = numbered(3);
    c.replace(items, 1, QStringLiteral("101:0:IMAGE"));
    EXPECT_EQ(c.selectedIndex(), 1);

    MediaViewerCollection d;
    d.replace(items, 1, QStringLiteral("missing"));
    EXPECT_EQ(d.selectedIndex(), 0);
    MediaViewerCollection e;
    e.replace({}, 1, QStringLiteral("x"));
    EXPECT_EQ(e.selectedIndex(), -1);

    // Lower revision: ignored; the same revision: applied.
    c.replace({items[0]}, 0);
    EXPECT_EQ(c.viewerItems().size(), 3);
    c.replace({items[0], items[2]}, 1);
    ASSERT_EQ(c.viewerItems().size(), 3);
    const Json& holder = c.viewerItems().back();
    EXPECT_EQ(holder["id"], "101:0:IMAGE");
    EXPECT_EQ(holder["unavailable"], true);
    EXPECT_EQ(holder["file"], "");
    EXPECT_EQ(c.selectedIndex(), 2);
    // Back again: the placeholder goes and the selection returns.
    c.replace(items, 2);
    EXPECT_EQ(c.viewerItems().size(), 3);
    EXPECT_EQ(c.selectedIndex(), 1);

    EXPECT_EQ(formatErrorOf([&] { c.replace({items[0], items[0]}, 3); }), "duplicate_media_identity");
    EXPECT_EQ(c.revision(), 2);
}

TEST(MediaViewerCollection, SelectionFollowsAPendingItemToItsConfirmedCopy) {
    MediaViewerCollection c;
    const auto pending = itemOf(attachment("tmp-1", 0, "https://h/p"));
    c.replace({numbered(1)[0], pending}, 0, pending->id());
    Json confirmedSource = attachment("500", 0, "https://h/p");
    confirmedSource["optimisticTempCode"] = "tmp-1";
    const auto confirmed = itemOf(confirmedSource, 1);
    c.replace({numbered(1)[0], confirmed}, 1);
    EXPECT_EQ(c.viewerItems().size(), 2);
    EXPECT_EQ(c.selectedIndex(), 1);
    EXPECT_EQ(c.selectedId(), confirmed->id());
}

TEST(MediaViewerCollection, ContainsAndRevoke) {
    MediaViewerCollection c;
    const auto items = numbered(2);
    c.replace(items, 0);
    Json map = items[0]->map();
    EXPECT_TRUE(c.contains(map));
    Json blocked = map;
    blocked["nsfw_status"] = "blocked";
    EXPECT_FALSE(c.contains(blocked));
    Json otherFile = map;
    otherFile["file"] = "https://h/else";
    EXPECT_FALSE(c.contains(otherFile));
    QSignalSpy spy(&c, &MediaViewerCollection::changed);
    c.revoke();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_FALSE(c.contains(map));
    c.replace(items, 5);
    EXPECT_TRUE(c.viewerItems().isEmpty());
    EXPECT_FALSE(c.applyDiff(mediaViewerDiff({}, items, 1)));
}

TEST(MediaViewerCollection, AppliesOnlyTheNextRevisionsMatchingDiff) {
    const auto base = numbered(3);
    QList<MediaViewerItemPtr> next = {base[0], base[2], itemOf(attachment("200", 0, "n"), 3)};
    MediaViewerCollection c;
    c.replace(base, 4);
    const Json& firstView = c.viewerItems().front();
    const std::string firstViewText = firstView.dump();

    Json skip = mediaViewerDiff(base, next, 6);
    EXPECT_FALSE(c.applyDiff(skip));
    Json twice = mediaViewerDiff(base, next, 5);
    twice["order"].push_back(twice["order"][0]);
    EXPECT_FALSE(c.applyDiff(twice));
    Json lacking = mediaViewerDiff(base, next, 5);
    lacking["order"].erase(lacking["order"].begin());
    EXPECT_FALSE(c.applyDiff(lacking));
    EXPECT_EQ(c.revision(), 4);

    Json broken = mediaViewerDiff(base, next, 5);
    broken["added"][0]["id"] = "forged";
    EXPECT_EQ(formatErrorOf([&] { c.applyDiff(broken); }), "media_identity_mismatch");
    EXPECT_EQ(c.revision(), 4);

    EXPECT_TRUE(c.applyDiff(mediaViewerDiff(base, next, 5)));
    EXPECT_EQ(c.revision(), 5);
    ASSERT_EQ(c.viewerItems().size(), 3);
    EXPECT_EQ(c.viewerItems()[2]["id"], "200:0:IMAGE");
    EXPECT_EQ(c.viewerItems()[0].dump(), firstViewText);
    EXPECT_EQ(c.items()[0].get(), base[0].get());  // untouched items stay the same objects
}
