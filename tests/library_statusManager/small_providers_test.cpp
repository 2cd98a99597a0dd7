#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QScopeGuard>

#include "library_statusManager/key_interface_provider.h"
#include "library_statusManager/korv_auth_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/korv_school_provider.h"
#include "platform/device_info.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korv::Json;
using namespace korvtest;

namespace {

// A device service answering what the test scripted.
class ScriptedDeviceInfo final : public korv::DeviceInfoSource {
public:
    enum class Failure { none, platform, other };
    korv::DeviceInfoRecord record;
    Failure failure = Failure::none;
    std::optional<QString> guid;
    int guidReads = 0;

    korv::DeviceInfoRecord read() override {
        if (failure == Failure::platform) throw korv::DevicePlatformError("no version record");
        if (failure == Failure::other) throw std::runtime_error("service crashed");
        return record;
    }
    std::optional<QString> systemGuid() override {
        ++guidReads;
        return guid;
    }
};

class DeviceProviderTest : public ::testing::Test {
protected:
    void SetUp() override {
        service = std::make_shared<ScriptedDeviceInfo>();
        device().setDeviceInfoService(service);
        device().current_deviceId.reset();
        device().deviceInformation = Json::object();
    }
    void TearDown() override {
        device().setDeviceInfoService(nullptr);
        device().current_deviceId.reset();
        device().deviceInformation = Json::object();
    }
    static KORV_DEVICE_PROVIDER& device() { return KORV_DEVICE_INSTANCE(); }
    void read() { runTask(KORV_INTERFACE_PROVIDER::instance().initPlatformInfomation()); }

    std::shared_ptr<ScriptedDeviceInfo> service;
};

QStringList keysOf(const Json& map) {
    QStringList out;
    for (const auto& [k, v] : map.items()) out << QString::fromStdString(k);
    return out;
}

}  // namespace

TEST_F(DeviceProviderTest, MapKeepsTheRecordsKeysInOrderAndTakesItsDeviceId) {
    service->record.numberOfCores = 8;
    service->record.computerName = QStringLiteral("pc-1");
    service->record.digitalProductId = QByteArray("\x01\xff", 2);
    service->record.deviceId = QStringLiteral("dev-A");
    service->guid = QStringLiteral("guid-1");
    read();

    const QStringList expected{"numberOfCores",   "computerName",     "systemMemoryInMegabytes", "userName",
                               "majorVersion",    "minorVersion",     "buildNumber",             "platformId",
                               "csdVersion",      "servicePackMajor", "servicePackMinor",        "suitMask",
                               "productType",     "reserved",         "buildLab",                "buildLabEx",
                               "digitalProductId", "displayVersion",  "editionId",               "installDate",
                               "productId",       "productName",      "registeredOwner",         "releaseId",
                               "deviceId"};
    EXPECT_EQ(keysOf(KORV_INTERFACE_PROVIDER::instance().deviceInformation()), expected);
    EXPECT_EQ(device().deviceInformation["numberOfCores"], 8);
    EXPECT_EQ(device().deviceInformation["digitalProductId"], Json::array({1, 255}));
    EXPECT_EQ(device().current_deviceId, QStringLiteral("dev-A"));
}

TEST_F(DeviceProviderTest, TheSystemGuidIsReadOnlyWithoutADeviceId) {
    service->record.deviceId = QStringLiteral("dev-A");
    read();
    EXPECT_EQ(service->guidReads, 0);
    service->record.deviceId.clear();
    read();
    EXPECT_EQ(service->guidReads, 1);
}

// Without a device id of its own the installation's system GUID stands in,
// whether the record had none or could not be read at all.
TEST_F(DeviceProviderTest, DeviceIdFallsBackToTheSystemGuid) {
    const Json errorMap = Json{{"Error:", "Failed to get platform version."}};
    const struct {
        const char* name;
        ScriptedDeviceInfo::Failure failure;
        std::optional<QString> guid;
        std::optional<QString> id;
        bool errorMapExpected;
    } cases[] = {
        {"record without id", ScriptedDeviceInfo::Failure::none, QStringLiteral("guid-1"), QStringLiteral("guid-1"), false},
        {"platform error", ScriptedDeviceInfo::Failure::platform, QStringLiteral("guid-1"), QStringLiteral("guid-1"), true},
        {"platform error, no guid", ScriptedDeviceInfo::Failure::platform, std::nullopt, std::nullopt, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        service->failure = c.failure;
        service->guid = c.guid;
        read();
        EXPECT_EQ(device().current_deviceId, c.id);
        EXPECT_EQ(device().deviceInformation == errorMap, c.errorMapExpected);
    }
}

TEST_F(DeviceProviderTest, OtherFailuresReachTheCallerAndChangeNothing) {
    device().current_deviceId = QStringLiteral("held");
    device().deviceInformation = Json{{"deviceId", "held"}};
    service->failure = ScriptedDeviceInfo::Failure::other;
    service->guid = QStringLiteral("guid-1");
    EXPECT_THROW(read(), std::runtime_error);
    EXPECT_EQ(device().current_deviceId, QStringLiteral("held"));
    EXPECT_EQ(device().deviceInformation, (Json{{"deviceId", "held"}}));
}

TEST(LinuxDeviceInfo, ReadsOsReleaseAndTheFirstWellFormedMachineId) {
    TempDir dir;
    auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    write(QStringLiteral("os-release"),
          "NAME=\"Debian GNU/Linux\"\n# comment\nPRETTY_NAME=\"Debian \\\"12\\\"\"\nVERSION_ID='22.04.3'\n"
          "VERSION=\"22.04 (jammy)\"\nID=debian\n");
    write(QStringLiteral("bad-id"), "not-an-id\n");
    write(QStringLiteral("machine-id"), "0123456789ABCDEF0123456789abcdef\n");

    korv::LinuxDeviceInfoSource::Paths paths;
    paths.osRelease = {dir.file(QStringLiteral("missing")), dir.file(QStringLiteral("os-release"))};
    paths.machineId = {dir.file(QStringLiteral("missing-id")), dir.file(QStringLiteral("bad-id")),
                       dir.file(QStringLiteral("machine-id"))};
    korv::LinuxDeviceInfoSource source(paths);
    const korv::DeviceInfoRecord r = source.read();
    EXPECT_EQ(r.productName, QStringLiteral("Debian \"12\""));
    EXPECT_EQ(r.displayVersion, QStringLiteral("22.04 (jammy)"));
    EXPECT_EQ(r.editionId, QStringLiteral("debian"));
    EXPECT_EQ(r.releaseId, QStringLiteral("22.04.3"));
    EXPECT_EQ(r.majorVersion, 22);
    EXPECT_EQ(r.minorVersion, 4);
    EXPECT_EQ(r.buildNumber, 3);
    EXPECT_GT(r.numberOfCores, 0);
    EXPECT_GT(r.systemMemoryInMegabytes, 0);
    EXPECT_EQ(r.deviceId, QStringLiteral("0123456789abcdef0123456789abcdef"));
    EXPECT_EQ(source.systemGuid(), r.deviceId);
    EXPECT_FALSE(r.installDate.isEmpty());

    paths.osRelease = {dir.file(QStringLiteral("missing"))};
    paths.machineId = {dir.file(QStringLiteral("bad-id"))};
    korv::LinuxDeviceInfoSource bare(paths);
    EXPECT_THROW(bare.read(), korv::DevicePlatformError);
    EXPECT_EQ(bare.systemGuid(), std::nullopt);
}

TEST(SchoolProvider, MealEntriesAreKeyedByTheTextOfTheirGroupCode) {
    auto& school = KORV_SCHOOL_INSTANCE();
    const auto restore = qScopeGuard([&school, held = school.mealDataBuffer] { school.mealDataBuffer = held; });
    school.mealDataBuffer.clear();
    int notified = 0;
    const auto c = QObject::connect(&school, &KORV_SCHOOL_PROVIDER::changed, [&] { ++notified; });

    KORV_INTERFACE_PROVIDER::instance().setMealDataBuffer(Json{{"groupcode", "12"}, {"data", Json::array({1})}});
    school.setMealDataBuffer(Json{{"groupcode", "13"}, {"data", Json::array()}});
    school.setMealDataBuffer(Json{{"groupcode", 12}, {"data", Json::array({2})}});
    QObject::disconnect(c);

    ASSERT_EQ(school.mealDataBuffer.size(), 2);
    EXPECT_EQ(school.mealDataBuffer[0], (Json{{"groupcode", 12}, {"data", Json::array({2})}}));
    EXPECT_EQ(school.mealDataBuffer[1]["groupcode"], "13");
    EXPECT_EQ(notified, 0);
}

TEST(AuthProvider, TheSessionsLoginStateReachesTheRootScreensProvider) {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    const auto restore = qScopeGuard([&session, held = session.isLoginState()] { session.setLoginState(held); });
    int notified = 0;
    const auto c = QObject::connect(&KORV_LOGIN_INTERFACE(), &KorvAuthProvider::changed, [&] { ++notified; });
    session.setLoginState(true);
    EXPECT_TRUE(KORV_LOGIN_INTERFACE().loginState());
    session.setLoginState(false);
    EXPECT_FALSE(KORV_LOGIN_INTERFACE().loginState());
    QObject::disconnect(c);
    EXPECT_EQ(notified, 2);
}

namespace {
KeyEventRecord keyDown(int key, const char* label) { return {KeyEventRecord::Kind::down, key, QString::fromLatin1(label)}; }
KeyEventRecord keyUp(int key, const char* label) { return {KeyEventRecord::Kind::up, key, QString::fromLatin1(label)}; }
}  // namespace

TEST(KeyInterfaceProvider, TracksHeldKeysModifiersAndTheLastKey) {
    KEY_INTERFACE_PROVIDER keys;
    int notified = 0;
    QObject::connect(&keys, &KEY_INTERFACE_PROVIDER::changed, [&] { ++notified; });

    keys.updateKey(keyDown(Qt::Key_Shift, "Shift"));
    EXPECT_TRUE(keys.isShiftPressed);
    keys.updateKey(keyDown(Qt::Key_A, "A"));
    keys.updateKey(keyDown(Qt::Key_A, "A"));
    keys.updateKey(keyUp(Qt::Key_Shift, "Shift"));
    EXPECT_EQ(keys.pressedKeys, (QList<int>{Qt::Key_A}));
    EXPECT_FALSE(keys.isShiftPressed);
    EXPECT_EQ(keys.lastKey, QStringLiteral("A"));

    // A key never reported down, and a repeat, change nothing but still notify.
    keys.updateKey(keyUp(Qt::Key_B, "B"));
    const QKeyEvent repeat(QEvent::KeyPress, Qt::Key_C, Qt::NoModifier, QStringLiteral("c"), true);
    keys.updateKey(repeat);
    EXPECT_EQ(keys.pressedKeys, (QList<int>{Qt::Key_A}));

    keys.updateKey(keyDown(Qt::Key_Control, "Ctrl"));
    EXPECT_TRUE(keys.isControlPressed);
    EXPECT_EQ(keys.lastKey, QStringLiteral("Ctrl"));
    keys.updateKey(keyUp(Qt::Key_Control, "Ctrl"));
    EXPECT_EQ(keys.lastKey, QStringLiteral("A"));
    // Releasing the last held key keeps the label last reported.
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier);
    keys.updateKey(release);
    EXPECT_TRUE(keys.pressedKeys.isEmpty());
    EXPECT_EQ(keys.lastKey, QStringLiteral("A"));
    EXPECT_EQ(notified, 9);

    keys.updateKey(keyDown(Qt::Key_Alt, "Alt"));
    keys.updateKey(keyDown(Qt::Key_Meta, "Meta"));
    EXPECT_TRUE(keys.isAltPressed && keys.isMetaPressed);
    keys.pop();
    EXPECT_TRUE(keys.pressedKeys.isEmpty());
    EXPECT_FALSE(keys.isAltPressed || keys.isMetaPressed || keys.isControlPressed || keys.isShiftPressed);
    EXPECT_EQ(keys.lastKey, std::nullopt);
    EXPECT_EQ(notified, 12);
}
