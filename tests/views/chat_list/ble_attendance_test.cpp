// Attendance check-in at a Bluetooth LE terminal, against a fake central:
// which advertised names are terminals of the user's group and how their rows
// read, the identity text, bounded scans and adapter retries on the test
// clock, and the READY / identity / verdict exchange with its failures.
#include <gtest/gtest.h>

#include <QListWidget>

#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group/group_type.h"
#include "models/user.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/ble_central.h"
#include "support/scripted_dialogs.h"
#include "support/session_fixture.h"
#include "support/task_runner.h"
#include "support/test_clock.h"
#include "support/widget_snapshots.h"
#include "views/mobile_main/chat_list/ble_attendance.h"

namespace {

using korv::BleCentral;
using korv::BleDevice;
using korv::BleService;

class FakeBleCentral final : public BleCentral {
public:
    AdapterState state = AdapterState::on;
    int scansStarted = 0;
    int scansStopped = 0;
    QStringList connects;
    QStringList disconnects;
    bool refuseConnect = false;
    bool failIdentityWriteOnce = false;
    QList<BleService> services{{QStringLiteral("svc-1"), {QStringLiteral("0000-other")}},
                               {QStringLiteral("svc-2"),
                                {BleAttendanceState::kNotifyUuid.toLower(), BleAttendanceState::kWriteUuid.toLower()}}};
    QStringList notificationsOn;
    QList<QByteArray> writes;

    AdapterState adapterState() override { return state; }
    void startScan() override { ++scansStarted; }
    void stopScan() override { ++scansStopped; }
    QCoro::Task<void> connectDevice(QString id, std::chrono::milliseconds) override {
        connects << id;
        if (refuseConnect) throw korv::BleError("refused");
        emit connectionStateChanged(id, true);
        co_return;
    }
    QCoro::Task<QList<BleService>> discoverServices(QString) override { co_return services; }
    QCoro::Task<void> enableNotifications(QString, QString service, QString characteristic) override {
        notificationsOn << service + QLatin1Char('/') + characteristic;
        co_return;
    }
    QCoro::Task<void> write(QString, QString, QString, QByteArray value) override {
        if (value != "READY" && failIdentityWriteOnce) {
            failIdentityWriteOnce = false;
            throw korv::BleError("write refused");
        }
        writes << value;
        co_return;
    }
    void disconnectDevice(QString id) override { disconnects << id; }

    void publish(QList<BleDevice> results) { emit scanResults(results); }
    void notify(const QString& id, const QByteArray& value) {
        emit valueReceived(id, BleAttendanceState::kNotifyUuid.toLower(), value);
    }
};

QCoro::Task<void> markDone(QCoro::Task<void> task, std::shared_ptr<bool> done) {
    co_await std::move(task);
    *done = true;
}

class BleAttendanceTest : public korvtest::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        User me;
        me.userCode = QStringLiteral("7");
        me.groupCode = QStringLiteral("100");
        me.userType = QStringLiteral("2");
        me.userName = QStringLiteral("Mina");
        me.userGrade = QStringLiteral(" 3 ");
        me.userClass = QStringLiteral("5");
        me.userNumber = QStringLiteral("12");
        me.userDept = QStringLiteral("science");
        KORV_INTERFACE_PROVIDER::instance().setLoginUserInfo(me);
        addGroup(QStringLiteral("100"), GroupType::SCH_HIGH);
        dialogs = korvtest::ScriptedDialogs::install();
    }
    void TearDown() override {
        korvtest::ScriptedDialogs::uninstall();
        SessionTest::TearDown();
    }
    static User me() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }
    // A state with a finished scan that listed one terminal of the group.
    void openWithTerminal(BleAttendanceState& state) {
        state.open();
        central.publish({{QStringLiteral("T1"), QStringLiteral("x.100.3.5.Room 2.KORVBLE")}});
        clock.advance(BleAttendanceState::kScanWindow);
        ASSERT_FALSE(state.isScanning());
        ASSERT_EQ(state.terminals().size(), 1);
    }

    // A tap on a terminal, through the pause after connecting.
    void tap(BleAttendanceState& state, BleDevice device) {
        auto done = std::make_shared<bool>(false);
        korv::runDetached(markDone(state.connectToDevice(std::move(device)), done), "test tap");
        clock.advance(BleAttendanceState::kAfterConnect);
        ASSERT_TRUE(korvtest::waitUntil([&] { return *done; }));
    }

    korvtest::TestClock clock;
    FakeBleCentral central;
    std::shared_ptr<korvtest::ScriptedDialogs> dialogs;
};

TEST_F(BleAttendanceTest, NamesOfTheGroupsTerminalsAndHowTheirRowsRead) {
    User student = me();
    User teacher = me();
    teacher.userType = QStringLiteral("1");
    User guardian = me();
    guardian.userType = QStringLiteral("3");
    const QStringList developers{QStringLiteral("7")};
    struct Row {
        const char* name;
        bool terminal;           // for the student, who is a developer
        const char* studentRow;  // display name for the student
        const char* teacherRow;
    };
    const Row rows[] = {
        {"KORVBLE.100.3.5.Lab", true, "3학년 5반", "Lab"},
        {"x.100.3.5.Lab.KORVBLE", true, "3학년 5반", "Lab"},
        {"KORVBLE.200.3.5.Lab", false, "3학년 5반", "Lab"},    // another group
        {"korvble.100.3.5.Lab", false, "3학년 5반", "Lab"},    // the marker is case-sensitive
        {"ESP32.100.3.5.Lab", true, "3학년 5반", "Lab"},       // a development board, for a developer
        {"KORVBLE.100..5.Lab", true, "....", "Lab"},           // no grade
        {"KORVBLE.100.3.5.", true, "3학년 5반", "...."},       // no label
        {"KORVBLE.100.3", false, "KORVBLE.100.3", "KORVBLE.100.3"},  // few fields: the whole name is the group
        {"Unknown", false, "Unknown", "Unknown"},
    };
    for (const Row& row : rows) {
        const QString name = QString::fromUtf8(row.name);
        EXPECT_EQ(BleAttendanceState::isTerminalOfGroup(name, student, developers), row.terminal) << row.name;
        EXPECT_EQ(BleAttendanceState::displayName(name, student), QString::fromUtf8(row.studentRow)) << row.name;
        EXPECT_EQ(BleAttendanceState::displayName(name, teacher), QString::fromUtf8(row.teacherRow)) << row.name;
    }
    EXPECT_FALSE(BleAttendanceState::isTerminalOfGroup(QStringLiteral("ESP32.100.3.5.Lab"), student, {}));
    EXPECT_EQ(BleAttendanceState::displayName(QStringLiteral("KORVBLE.100.3.5.Lab"), guardian), QStringLiteral("...."));
    User whole = me();
    whole.groupCode = QStringLiteral("KORVBLE");
    EXPECT_TRUE(BleAttendanceState::isTerminalOfGroup(QStringLiteral("KORVBLE"), whole, {}));

    // Six dots always; grade, class and number trimmed, the rest as they are.
    EXPECT_EQ(BleAttendanceState::identityText(student), QStringLiteral("100.3.5.12.7.science.2"));
    User bare;
    bare.groupCode = QStringLiteral("100");
    bare.userCode = QStringLiteral("9");
    bare.userType = QString();
    EXPECT_EQ(BleAttendanceState::identityText(bare), QStringLiteral("100....9.."));
}

TEST_F(BleAttendanceTest, AScanLastsFiveSecondsAndAnAdapterThatIsOffIsRetriedThreeTimes) {
    BleAttendanceState state(central);
    state.open();
    EXPECT_TRUE(state.isScanning());
    EXPECT_EQ(central.scansStarted, 1);
    central.publish({{QStringLiteral("A"), QStringLiteral("KORVBLE.100.3.5.Lab")},
                     {QStringLiteral("B"), QStringLiteral("KORVBLE.200.3.5.Lab")},
                     {QStringLiteral("C"), QString()}});
    central.publish({});  // an empty list replaces nothing
    ASSERT_EQ(state.terminals().size(), 1);
    EXPECT_EQ(state.terminals().first().id, QStringLiteral("A"));
    state.refreshList();  // one scan at a time
    EXPECT_EQ(central.scansStarted, 1);
    clock.advance(BleAttendanceState::kScanWindow);
    EXPECT_FALSE(state.isScanning());
    EXPECT_EQ(central.scansStopped, 1);
    central.publish({});
    EXPECT_EQ(state.terminals().size(), 1);

    FakeBleCentral off;
    off.state = BleCentral::AdapterState::off;
    BleAttendanceState retrying(off);
    retrying.open();
    for (int i = 0; i < 5; ++i) clock.advance(BleAttendanceState::kAdapterRetry);
    EXPECT_EQ(retrying.scanRetryCount(), 3);
    EXPECT_EQ(off.scansStarted, 0);
    EXPECT_FALSE(retrying.isScanning());
    off.state = BleCentral::AdapterState::on;
    clock.advance(std::chrono::seconds(10));
    EXPECT_EQ(off.scansStarted, 0) << "no automatic scan after the third retry";
    retrying.refreshList();
    EXPECT_EQ(off.scansStarted, 1);
}

TEST_F(BleAttendanceTest, TheExchangeSendsReadyThenTheIdentityAndEndsOnAVerdict) {
    BleAttendanceState state(central);
    QStringList verdicts;
    QObject::connect(&state, &BleAttendanceState::verdictReceived, [&](const QString& v) { verdicts << v; });
    openWithTerminal(state);
    tap(state, state.terminals().first());
    EXPECT_TRUE(state.isConnected());
    EXPECT_TRUE(state.isProcessing());
    EXPECT_EQ(central.notificationsOn, QStringList{QStringLiteral("svc-2/") + BleAttendanceState::kNotifyUuid});
    ASSERT_EQ(central.writes, QList<QByteArray>{"READY"});

    tap(state, state.terminals().first());
    EXPECT_EQ(central.connects.size(), 1) << "a second tap while connected only logs";

    central.notify(QStringLiteral("T1"), "\xff\xfe");  // not UTF-8: dropped
    central.notify(QStringLiteral("OTHER-DEVICE"), "HELLO");
    EXPECT_EQ(central.writes.size(), 1);
    central.notify(QStringLiteral("T1"), "HELLO");
    ASSERT_TRUE(korvtest::waitUntil([&] { return state.identitySent(); }));
    EXPECT_EQ(central.writes.last(), QByteArray("100.3.5.12.7.science.2"));
    central.notify(QStringLiteral("T1"), "WORKING");  // neither verdict: keeps waiting
    EXPECT_TRUE(state.isConnected());
    EXPECT_TRUE(verdicts.isEmpty());

    const int scansBefore = central.scansStarted;
    central.notify(QStringLiteral("T1"), "REJECT");
    ASSERT_TRUE(korvtest::waitUntil([&] { return !verdicts.isEmpty(); }));
    EXPECT_EQ(verdicts, QStringList{QStringLiteral("REJECT")});
    EXPECT_EQ(central.disconnects, QStringList{QStringLiteral("T1")});
    EXPECT_FALSE(state.isConnected() || state.isProcessing() || state.readySent() || state.identitySent());
    EXPECT_EQ(central.scansStarted, scansBefore + 1) << "a rejection scans again";
    central.notify(QStringLiteral("T1"), "APPROVE");
    EXPECT_EQ(verdicts.size(), 1) << "the subscription ended with the verdict";
}

TEST_F(BleAttendanceTest, AVerdictAsTheFirstAnswerIsTakenAfterTheIdentityAndApprovalDoesNotScan) {
    BleAttendanceState state(central);
    QStringList verdicts;
    QObject::connect(&state, &BleAttendanceState::verdictReceived, [&](const QString& v) { verdicts << v; });
    openWithTerminal(state);
    tap(state, state.terminals().first());
    const int scansBefore = central.scansStarted;
    central.failIdentityWriteOnce = true;
    central.notify(QStringLiteral("T1"), "APPROVE");  // the identity write fails: not the verdict yet
    EXPECT_FALSE(state.identitySent());
    EXPECT_TRUE(verdicts.isEmpty());
    central.notify(QStringLiteral("T1"), "APPROVE");
    ASSERT_TRUE(korvtest::waitUntil([&] { return !verdicts.isEmpty(); }));
    EXPECT_EQ(central.writes, (QList<QByteArray>{"READY", "100.3.5.12.7.science.2"}));
    EXPECT_EQ(verdicts, QStringList{QStringLiteral("APPROVE")});
    EXPECT_EQ(central.scansStarted, scansBefore);
}

TEST_F(BleAttendanceTest, FailuresLeaveTheListUsableAndClosingDisconnects) {
    {
        FakeBleCentral refusing;
        refusing.refuseConnect = true;
        BleAttendanceState state(refusing);
        state.open();
        tap(state, {QStringLiteral("T1"), QStringLiteral("KORVBLE.100.3.5.Lab")});
        EXPECT_FALSE(state.isConnected());
        EXPECT_TRUE(refusing.writes.isEmpty());
    }
    {
        FakeBleCentral bare;
        bare.services = {{QStringLiteral("svc-1"), {BleAttendanceState::kNotifyUuid}}};
        BleAttendanceState state(bare);
        state.open();
        tap(state, {QStringLiteral("T1"), QStringLiteral("KORVBLE.100.3.5.Lab")});
        EXPECT_FALSE(state.isConnected()) << "a terminal without both characteristics is dropped";
        EXPECT_EQ(bare.disconnects, QStringList{QStringLiteral("T1")});
        EXPECT_TRUE(bare.writes.isEmpty());
    }
    {
        BleAttendanceState state(central);
        state.open();
        tap(state, {QStringLiteral("T1"), QStringLiteral("KORVBLE.100.3.5.Lab")});
        ASSERT_TRUE(state.isConnected());
        state.close();
        EXPECT_EQ(central.disconnects, QStringList{QStringLiteral("T1")});
        EXPECT_EQ(central.scansStopped, 1) << "the running scan stops";
        EXPECT_FALSE(state.isConnected() || state.isScanning());
    }
}

TEST_F(BleAttendanceTest, TheScreenListsTerminalsAndShowsTheVerdict) {
    BleScreen screen(central);
    screen.resize(390, 700);
    EXPECT_EQ(screen.title(), korv_localization::getLocalizedLabel(QStringLiteral("attendance")));
    central.publish({{QStringLiteral("T1"), QStringLiteral("x.100.3.5.Room 2.KORVBLE")},
                     {QStringLiteral("T2"), QStringLiteral("x.100.2.1.Room 7.KORVBLE")}});
    auto* list = screen.findChild<QListWidget*>(QStringLiteral("bleTerminals"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("3학년 5반"));
    korvtest::snapshotInBothThemes(QStringLiteral("ble_attendance_list"), [&]() -> QWidget* {
        auto* shown = new BleScreen(central);
        shown->resize(390, 700);
        central.publish({{QStringLiteral("T1"), QStringLiteral("x.100.3.5.Room 2.KORVBLE")},
                         {QStringLiteral("T2"), QStringLiteral("x.100.2.1.Room 7.KORVBLE")}});
        return shown;
    });

    emit list->itemClicked(list->item(0));
    ASSERT_TRUE(korvtest::waitUntil([&] { return screen.state().readySent(); }));
    central.notify(QStringLiteral("T1"), "APPROVE");
    ASSERT_TRUE(korvtest::waitUntil([&] { return !dialogs->shown.empty(); }));
    const QString text = dialogs->shown.back()->request.text;
    EXPECT_TRUE(text.contains(QStringLiteral("Mina"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QLatin1Char('\n')));
}

}  // namespace
