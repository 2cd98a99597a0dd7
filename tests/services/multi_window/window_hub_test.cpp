// The window hub's routing rules, the tool-window protocol and what a tool
// window starts with, and the language kept in step across windows.
#include <gtest/gtest.h>

#include "lib_data/localization/korv_localization.h"
#include "services/multi_window/auxiliary_window.h"
#include "services/multi_window/multi_window_channel.h"
#include "services/multi_window/window_language_sync.h"
#include "support/task_runner.h"

using korv::Json;

namespace {
Json call(MultiWindowHandlerHub& hub, WindowCaller caller, const char* method, Json args = Json()) {
    return korvtest::runTask(hub.handle(caller, QString::fromLatin1(method), std::move(args)));
}
QString errorCode(const std::function<void()>& f) {
    try {
        f();
    } catch (const WindowCallError& e) {
        return e.code();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
    return QStringLiteral("no error");
}
}  // namespace

TEST(WindowHub, BoxWindowAnswersItsGroupAndTakesNewBoxFilesOnlyFromTheMainWindow) {
    MultiWindowHandlerHub box(false);
    box.groupCode = QStringLiteral("g7");
    QStringList taken;
    box.newBoxHandoff = [&](QStringList files) -> QCoro::Task<bool> {
        taken = files;
        co_return true;
    };
    EXPECT_EQ(call(box, {0, true}, "whichGroup"), Json("g7"));
    EXPECT_EQ(call(box, {0, true}, "openNewBoxWithFiles", Json{"/tmp/a.pdf"}), Json(true));
    EXPECT_EQ(taken, QStringList{"/tmp/a.pdf"});
    taken.clear();
    // Another window (relayed by the host with its true id) may not.
    EXPECT_EQ(call(box, {5, true}, "openNewBoxWithFiles", Json{"/etc/passwd"}), Json(false));
    EXPECT_TRUE(taken.isEmpty());
}

TEST(WindowHub, UnknownCallsGoToTheLatestScreenAndFailWithoutOne) {
    MultiWindowHandlerHub main(true);
    EXPECT_EQ(errorCode([&] { call(main, {3, true}, "whichGroup"); }), WindowCallError::missingReceiver);
    const auto screen = [](const char* name) {
        return std::make_shared<std::function<QCoro::Task<Json>(const WindowCaller&, const QString&, const Json&)>>(
            [name](const WindowCaller&, const QString&, const Json&) -> QCoro::Task<Json> { co_return Json(name); });
    };
    const auto first = screen("first");
    const auto second = screen("second");
    main.setScreenHandler(first);
    main.setScreenHandler(second);
    EXPECT_EQ(call(main, {3, true}, "anything"), Json("second"));
    main.clearScreenHandler(second);
    EXPECT_EQ(call(main, {3, true}, "anything"), Json("first"));

    MultiWindowHandlerHub tool(false, true);
    tool.setScreenHandler(first);
    EXPECT_TRUE(call(tool, {0, true}, "anything").is_null());
    EXPECT_TRUE(call(tool, {0, true}, "getAuthToken").is_null());
}

TEST(WindowHub, AuxiliaryMessagesArePingedCheckedAndRouted) {
    MultiWindowHandlerHub hub(false, true);
    const auto message = [](const char* action, Json payload = Json::object()) {
        return Json{{"version", 1}, {"action", action}, {"payload", std::move(payload)}};
    };
    EXPECT_EQ(call(hub, {0, true}, "korvani.auxiliary.v1", message("ping")), Json(true));
    EXPECT_EQ(errorCode([&] { call(hub, {0, true}, "korvani.auxiliary.v1", message("media.page")); }),
              "unsupported_auxiliary_action");
    EXPECT_EQ(errorCode([&] { call(hub, {0, true}, "korvani.auxiliary.v1", Json{{"version", 2}}); }),
              "invalid_auxiliary_message");
    const Json big = message("x", Json{{"b", std::string(70000, 'a')}});
    EXPECT_EQ(errorCode([&] { call(hub, {0, true}, "korvani.auxiliary.v1", big); }), "invalid_auxiliary_message");

    int seenSender = -1;
    auto handler = std::make_shared<std::function<QCoro::Task<Json>(int, Json)>>(
        [&](int sender, Json payload) -> QCoro::Task<Json> {
            seenSender = sender;
            co_return payload["n"];
        });
    AuxiliaryWindowService::registerAction("media.page", handler);
    EXPECT_THROW(AuxiliaryWindowService::registerAction("media.page", handler), std::logic_error);
    EXPECT_THROW(AuxiliaryWindowService::registerAction("ping", handler), std::logic_error);
    EXPECT_EQ(call(hub, {4, true}, "korvani.auxiliary.v1", message("media.page", Json{{"n", 3}})), Json(3));
    EXPECT_EQ(seenSender, 4);
    AuxiliaryWindowService::unregisterAction("media.page", handler);
    EXPECT_EQ(errorCode([&] { korvtest::runTask(AuxiliaryWindowService::request(-1, "x")); }),
              "invalid_auxiliary_request");
}

TEST(AuxiliarySpec, DecodeNamesTheBrokenRule) {
    AuxiliaryWindowSpec spec;
    spec.kind = "media_viewer";
    spec.identity = "room:1";
    spec.title = "Photos";
    spec.ownerWindowId = 42;  // not used: the encoder's own id is written
    const Json good = Json::parse(AuxiliaryWindowSpec::encode(spec, 0).toStdString());
    EXPECT_EQ(good["ownerWindowId"], 0);
    EXPECT_EQ(AuxiliaryWindowSpec::decode(good).kind, "media_viewer");
    const auto codeFor = [&](const std::function<void(Json&)>& edit) {
        Json v = good;
        edit(v);
        return errorCode([&] { AuxiliaryWindowSpec::decode(v); });
    };
    EXPECT_EQ(codeFor([](Json& v) { v["kind"] = std::string(65, 'a'); }), "invalid_auxiliary_kind");
    EXPECT_EQ(codeFor([](Json& v) { v["kind"] = "Media"; }), "invalid_auxiliary_kind");
    EXPECT_EQ(codeFor([](Json& v) { v["kind"] = "1media"; }), "invalid_auxiliary_kind");
    EXPECT_EQ(codeFor([](Json& v) { v["title"] = std::string(513, 't'); }), "invalid_auxiliary_kind");
    EXPECT_EQ(codeFor([](Json& v) { v["aspectRatio"] = 0; }), "invalid_auxiliary_aspect_ratio");
    EXPECT_EQ(codeFor([](Json& v) { v["initialContentAspectRatio"] = -1; }), "invalid_auxiliary_initial_content_ratio");
    EXPECT_EQ(codeFor([](Json& v) { v["ownerWindowId"] = -1; }), "invalid_auxiliary_window");
    EXPECT_EQ(codeFor([](Json& v) { v.erase("payload"); }), "invalid_auxiliary_window");
}

TEST(AuxiliarySpec, InitialGeometryFitsTheContentInTheArea) {
    const auto wide = AuxiliaryInitialGeometry::fit({16, 39}, {0, 0, 1920, 1040}, 16.0 / 9);
    EXPECT_NEAR(wide.frame.width(), 1016, 0.01);
    EXPECT_NEAR(wide.frame.height(), 601.5, 0.01);
    EXPECT_NEAR(wide.frame.left(), 452, 0.01);
    EXPECT_NEAR(wide.frame.top(), 219.25, 0.01);
    EXPECT_EQ(wide.minimumSize, QSizeF(320, 240));
    const auto tall = AuxiliaryInitialGeometry::fit({16, 39}, {0, 0, 1920, 1040}, 0.5);
    EXPECT_NEAR(tall.frame.width(), 438.5, 0.01);
    EXPECT_NEAR(tall.frame.height(), 884, 0.01);
    EXPECT_NEAR(tall.frame.left(), 740.75, 0.01);
    EXPECT_NEAR(tall.frame.top(), 78, 0.01);
    EXPECT_EQ(errorCode([] { AuxiliaryInitialGeometry::fit({500, 39}, {0, 0, 500, 500}, 1); }),
              "initial_window_work_area_too_small");
    EXPECT_EQ(errorCode([] { AuxiliaryInitialGeometry::fit({0, 0}, {0, 0, 0, 500}, 1); }),
              "invalid_initial_window_geometry");
    EXPECT_EQ(AuxiliaryWindowService::initialSize(std::nullopt), QSizeF(1000, 750));
}

TEST(WindowLanguage, ASubWindowAppliesOnlyNewerRevisionsFromTheMainWindow) {
    auto& sync = WindowLanguageSync::instance();
    sync.resetForTesting();
    setCurrentWindowId(5);
    EXPECT_TRUE(sync.receive(Json{{"code", "ja"}, {"revision", 3}}, 0));
    EXPECT_EQ(sync.language(), "ja");
    EXPECT_TRUE(sync.receive(Json{{"code", "ko"}, {"revision", 2}}, 0));  // late: answered, not applied
    EXPECT_EQ(sync.language(), "ja");
    EXPECT_FALSE(sync.receive(Json{{"code", "ko"}, {"revision", 9}}, 4));  // not from the main window
    EXPECT_FALSE(sync.receive(Json{{"code", "fr"}, {"revision", 9}}, 0));
    EXPECT_EQ(sync.language(), "ja");
    EXPECT_FALSE(sync.currentFor(0).has_value());  // only the main window answers
    setCurrentWindowId(0);
    sync.resetForTesting();
    korvtest::runTask(sync.broadcast("fr"));
    EXPECT_EQ(sync.language(), "");
    EXPECT_EQ(*sync.currentFor(3), (Json{{"code", ""}, {"revision", 0}}));
    EXPECT_FALSE(WindowLanguageSync::localeFor("").has_value());
    korv_localization::applyForcedLanguage(std::nullopt);
}
