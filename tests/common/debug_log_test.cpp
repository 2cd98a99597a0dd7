#include <gtest/gtest.h>

#include <QRegularExpression>

#include "common/debug_log.h"
#include "support/gtest_qt.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/preference_store.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

class DebugLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        setDebugPrintFlag(false);
        debugReportsNotifier().clear();
        console.clear();
        setDebugConsoleSink([this](const QString& line) { console << line; });
    }
    void TearDown() override {
        setDebugConsoleSink({});
        setDebugPrintFlag(false);
        debugReportsNotifier().clear();
    }
    QStringList console;
};

struct AreaCase {
    void (*log)(const QString&);
    DebugArea area;
    const char* prefix;
};

// The 33 area functions with their prefixes and flags (PHOTOEDIT and
// AUXWINDOW take one text; the others also take a description).
const AreaCase kAreaCases[] = {
    {[](const QString& m) { qaivDebugPrint(m); }, DebugArea::PRINT, "[DEBUG]"},
    {[](const QString& m) { qaivDebugTELECOM(m); }, DebugArea::TELECOM, "[DEBUGFLAG_TELECOM]"},
    {[](const QString& m) { qaivDebugAUTH(m); }, DebugArea::AUTH, "[DEBUG_AUTH]"},
    {[](const QString& m) { qaivDebugWEB(m); }, DebugArea::WEB, "[DEBUG_WEB]"},
    {[](const QString& m) { qaivDebugCHATMSG(m); }, DebugArea::MESSAGE, "[DEBUG_MESSAGE]"},
    {[](const QString& m) { qaivDebugBADGE(m); }, DebugArea::BADGE, "[DEBUG_BADGE]"},
    {[](const QString& m) { qaivDebugBUDGET(m); }, DebugArea::BUDGET, "[DEBUG_BUDGET]"},
    {[](const QString& m) { qaivDebugAUDIENCE(m); }, DebugArea::AUDIENCE, "[DEBUG_AUDIENCE]"},
    {[](const QString& m) { qaivDebugTRANSFER(m); }, DebugArea::TRANSFER, "[DEBUG_TRANSFER]"},
    {[](const QString& m) { qaivDebugEMOTION(m); }, DebugArea::EMOTION, "[DEBUG_EMOTION]"},
    {[](const QString& m) { qaivDebugTRANSLATE(m); }, DebugArea::TRANSLATE, "[DEBUG_TRANSLATE]"},
    {[](const QString& m) { qaivDebugBOX(m); }, DebugArea::BOX, "[DEBUG_BOX]"},
    {[](const QString& m) { qaivDebugVERIFY(m); }, DebugArea::VERIFY, "[DEBUG_VERIFY]"},
    {[](const QString& m) { qaivDebugROOMANALYTICS(m); }, DebugArea::ROOMANALYTICS, "[DEBUG_ROOMANALYTICS]"},
    {[](const QString& m) { qaivDebugCHATEXPORT(m); }, DebugArea::CHATEXPORT, "[DEBUG_CHATEXPORT]"},
    {[](const QString& m) { qaivDebugCALLSESSION(m); }, DebugArea::CALLSESSION, "[DEBUGFLAG_CALLSESSION]"},
    {[](const QString& m) { qaivDebugVOIP(m); }, DebugArea::VOIP, "[DEBUGFLAG_VOIP]"},
    {[](const QString& m) { qaivDebugKEYBOARD(m); }, DebugArea::KEYBOARD, "[DEBUG_KEYBOARD]"},
    {[](const QString& m) { qaivDebug_AI_ASSISTANT(m); }, DebugArea::AIASSISTANT, "[DEBUG_AI_ASSISTANT]"},
    {[](const QString& m) { qaivDebugSOCKET(m); }, DebugArea::SOCKET, "[DEBUGFLAG_SOCKET]"},
    {[](const QString& m) { qaivDebug_BOARD(m); }, DebugArea::BOARD, "[DEBUG_BOARD]"},
    {[](const QString& m) { qaivDebugEDR(m); }, DebugArea::EDR, "[DEBUGFLAG_EDR]"},
    {[](const QString& m) { qaivDebugSCHOOL(m); }, DebugArea::SCHOOL, "[DEBUG_SCHOOL]"},
    {[](const QString& m) { qaivDebugBOXDASH(m); }, DebugArea::BOXDASH, "[DEBUG_BOXDASH]"},
    {[](const QString& m) { qaivDebugCIF(m); }, DebugArea::CIF, "[DEBUG_CIF]"},
    {[](const QString& m) { qaivDebugLOCALDB(m); }, DebugArea::LOCAL_DB, "[DEBUG_LOCAL_DB]"},
    {[](const QString& m) { qaivDebugCHAT_EVENT(m); }, DebugArea::CHAT_EVENT, "[DEBUG_CHAT_EVENT]"},
    {[](const QString& m) { qaivDebugSOCIAL_LOGIN(m); }, DebugArea::SOCIAL_LOGIN, "[DEBUGFLAG_SOCIAL_LOGIN]"},
    {[](const QString& m) { qaivDebugMEDIA(m); }, DebugArea::MEDIA, "[DEBUG_MEDIA]"},
    {[](const QString& m) { qaivDebugPHOTOEDIT(m); }, DebugArea::PHOTOEDIT, "[DEBUG_PHOTOEDIT]"},
    {[](const QString& m) { qaivDebugCAR(m); }, DebugArea::CAR, "[DEBUGFLAG_CAR]"},
    {[](const QString& m) { qaivDebugOUTBOX(m); }, DebugArea::OUTBOX, "[DEBUG_OUTBOX]"},
    {[](const QString& m) { qaivDebugSCHEDULE(m); }, DebugArea::SCHEDULE, "[DEBUG_SCHEDULE]"},
    {[](const QString& m) { qaivDebugAUXWINDOW(m); }, DebugArea::AUXWINDOW, "[DEBUG_AUXWINDOW]"},
};

TEST_F(DebugLogTest, EveryAreaWritesItsPrefixAndObeysItsFlag) {
    ASSERT_EQ(std::size(kAreaCases), 34u);  // 33 categories + CALLSESSION
    for (const auto& c : kAreaCases) {
        SCOPED_TRACE(c.prefix);
        // Master on, area on: console and report.
        setDebugPrintFlag(true);
        setDebugAreaFlag(c.area, true);
        debugReportsNotifier().clear();
        console.clear();
        c.log(QStringLiteral("msg"));
        const QString expected = QString::fromLatin1(c.prefix) + QStringLiteral(" msg");
        ASSERT_EQ(console, QStringList{expected});
        ASSERT_EQ(debugReportsNotifier().value().size(), 2);
        EXPECT_EQ(debugReportsNotifier().value().last(), expected);

        // Master on, area off: report only.
        setDebugAreaFlag(c.area, false);
        console.clear();
        c.log(QStringLiteral("quiet"));
        EXPECT_TRUE(console.isEmpty());
        EXPECT_EQ(debugReportsNotifier().value().last(), QString::fromLatin1(c.prefix) + QStringLiteral(" quiet"));

        // Master off, area on: console only, report untouched.
        DEBUGFLAG = false;
        setDebugAreaFlag(c.area, true);
        const auto before = debugReportsNotifier().value();
        c.log(QStringLiteral("console"));
        EXPECT_EQ(console.size(), 1);
        EXPECT_EQ(debugReportsNotifier().value(), before);
        setDebugAreaFlag(c.area, false);
    }
}

TEST_F(DebugLogTest, CategoriesAreTheThirtyThreeInOrder) {
    const auto& cats = debugFlagCategories();
    ASSERT_EQ(cats.size(), 33u);
    EXPECT_EQ(cats.front().label, QStringLiteral("PRINT (일반 qaivDebugPrint)"));
    EXPECT_EQ(cats[20].label, QStringLiteral("AI_ASSISTANT"));
    EXPECT_EQ(cats.back().label, QStringLiteral("BUDGET (회선 예산·저대역 양보)"));
    setDebugPrintFlag(true);
    for (const auto& c : cats) EXPECT_TRUE(c.getter());
    setDebugFlagCategory(cats[1], false);
    EXPECT_FALSE(debugAreaFlag(DebugArea::BOX));
    setDebugPrintFlag(false);
    for (const auto& c : cats) EXPECT_FALSE(c.getter());
}

TEST_F(DebugLogTest, DescriptionAndValueForms) {
    setDebugPrintFlag(true);
    qaivDebugBOX(QStringLiteral("m"), QStringLiteral("d"));
    qaivDebugBOX(QStringLiteral("m"), QString());  // empty description keeps its blank
    qaivDebugBOX(42);
    qaivDebugBOX(true, 3.5);
    qaivDebugBOX(korv::Json{{"a", 1}});
    qaivDebugBOX(QStringLiteral("m"), std::nullopt);
    const QStringList lines = debugReportsNotifier().value().mid(1);
    EXPECT_EQ(lines, (QStringList{"[DEBUG_BOX] d m", "[DEBUG_BOX]  m", "[DEBUG_BOX] 42", "[DEBUG_BOX] 3.5 true",
                                  "[DEBUG_BOX] {\"a\":1}", "[DEBUG_BOX] m"}));
}

TEST_F(DebugLogTest, ReportHeaderAndBound) {
    qaivDebugPrint(QStringLiteral("ignored while master is off"));
    EXPECT_TRUE(debugReportsNotifier().value().isEmpty());

    setDebugPrintFlag(true);
    qaivDebugPrint(QStringLiteral("first"));
    const QStringList& lines = debugReportsNotifier().value();
    ASSERT_EQ(lines.size(), 2);
    static const QRegularExpression header(
        QStringLiteral("^\\[DEBUG\\] ===== 디버그 로그 시작 \\d+-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d \\(로컬 .*\\) · 보관 상한 4096줄 =====$"));
    EXPECT_TRUE(header.match(lines[0]).hasMatch()) << lines[0].toStdString();

    for (int i = 1; i < kDebugReportMaxLines - 1; ++i) debugReport(QStringLiteral("line %1").arg(i));
    ASSERT_EQ(lines.size(), kDebugReportMaxLines);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("[DEBUG] =====")));
    debugReport(QStringLiteral("overflow"));
    ASSERT_EQ(lines.size(), kDebugReportMaxLines);
    EXPECT_EQ(lines[0], QStringLiteral("[DEBUG] first"));  // header dropped first
    debugReport(QStringLiteral("overflow 2"));
    EXPECT_EQ(lines[0], QStringLiteral("line 1"));
    EXPECT_EQ(lines.last(), QStringLiteral("overflow 2"));
}

TEST_F(DebugLogTest, RestoreTurnsOnOnlyWhenPreferenceSaysSo) {
    korvtest::TempDir dir;
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.setPreferenceStore(korv::PreferenceStore::open(dir.file(QStringLiteral("p.ini"))));
    korvtest::runTask(restoreDebugFlagFromPrefs());
    EXPECT_FALSE(DEBUGFLAG);
    korvtest::runTask(setKorvPreferBool(QStringLiteral("dev_debug_enable"), QString(), QString(), true));
    korvtest::runTask(restoreDebugFlagFromPrefs());
    EXPECT_TRUE(DEBUGFLAG);
    EXPECT_TRUE(debugAreaFlag(DebugArea::SOCKET));
    // A false preference never switches debug mode off.
    korvtest::runTask(setKorvPreferBool(QStringLiteral("dev_debug_enable"), QString(), QString(), false));
    korvtest::runTask(restoreDebugFlagFromPrefs());
    EXPECT_TRUE(DEBUGFLAG);
    provider.setPreferenceStore(nullptr);
}

}  // namespace
