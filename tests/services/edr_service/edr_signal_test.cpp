// A second teacher's change reaching the open document: the record server
// changes, its "EDR_TASK" comes over the real-time loopback server, and the
// pools end up as the server holds them.
#include "library_communication/socket_fixture.h"

#include "lib_data/edr_sqlite_db.h"
#include "platform/secret_store.h"
#include "services/edr_service/edr_pool_sync.h"
#include "services/edr_service/edr_providers.h"
#include "services/edr_service/edr_record_sink.h"
#include "support/edr_record_store.h"
#include "support/loopback_rest.h"
#include "support/rest_fixture.h"

using korv::Json;

namespace korvtest {
namespace {

class EdrSignalTest : public SocketTest {
protected:
    void SetUp() override {
        SocketTest::SetUp();
        trustTestCa();
        ASSERT_TRUE(recordServer.start());
        korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, recordServer.httpsPort());
        korv::SharedHttpTransport::resetForTesting();
        signInOverRest(recordRest, QStringLiteral("7"), QStringLiteral("100"));
        db = std::make_unique<EdrDatabaseHelper>(dir.path(), std::make_shared<korv::MemorySecretStore>(),
                                                 QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
        edrSyncDatabase() = db.get();
        clearAllEdrProvidersWithoutNotify();
        EdrSink::install(&records);
        connect();
        ASSERT_TRUE(waitUntil([&] { return heartbeats().size() == 1; }));
    }
    void TearDown() override {
        EdrSink::install(nullptr);
        clearAllEdrProvidersWithoutNotify();
        edrSyncDatabase() = nullptr;
        db.reset();
        leaveLoopbackRest();
        SocketTest::TearDown();
    }
    QStringList poolCodes() const {
        QStringList out;
        for (const EdrSection& s : EdrSectionProvider::instance().edrSectionPool()) out << s.no;
        std::sort(out.begin(), out.end());
        return out;
    }

    LoopbackServer recordServer;
    RestServer recordRest{recordServer};
    EdrRecordStore store{recordRest};
    std::unique_ptr<EdrDatabaseHelper> db;
    EdrRecordSink records;
};

TEST_F(EdrSignalTest, ASecondTeachersNewTabAndSectionsReachTheOpenDocument) {
    store.seed("main", Json{{"no", "5"}, {"groupcode", "100"}, {"usercode", "7"}});
    store.seed("tab", Json{{"no", "9"}, {"edrcode", "5"}, {"tags", ""}});
    store.seed("section", Json{{"no", "31"}, {"tabcode", "9"}, {"displayorder", 1}});
    ASSERT_TRUE(runTask(openEdrDocument(QStringLiteral("5"))).ok);

    // Teacher 9 adds tab 12 with two sections on the server, then tells the others.
    store.seed("tab", Json{{"no", "12"}, {"edrcode", "5"}, {"usercode", "9"}, {"tags", ""}});
    store.seed("section", Json{{"no", "33"}, {"tabcode", "12"}, {"displayorder", 1}});
    store.seed("section", Json{{"no", "34"}, {"tabcode", "12"}, {"displayorder", 2}});
    const auto edrTask = [](const char* scope) {
        return Json{{"connectionCode", "mts"},
                    {"taskcode", "EDR_TASK"},
                    {"groupcode", "100"},
                    {"usercode", "9"},
                    {"task", Json{{"taskcode", "EDR_TASK"},
                                  {"edrinfo", Json{{"edrcode", "5"}, {"tabcode", "-1"}, {"key", std::string(scope) + ":null"},
                                                   {"updatescope", scope}}}}}};
    };
    server.sendToUser(QStringLiteral("7"), edrTask("EDR_TAB"));
    ASSERT_TRUE(waitUntil([&] { return EdrTabProvider::instance().getTabInfo(QStringLiteral("12")).has_value(); }));
    server.sendToUser(QStringLiteral("7"), edrTask("EDR_SECTION"));
    ASSERT_TRUE(waitUntil([&] { return poolCodes().size() == 3; }));
    EXPECT_EQ(poolCodes(), (QStringList{QStringLiteral("31"), QStringLiteral("33"), QStringLiteral("34")}));

    // A signal without its document, or about another document, changes nothing.
    Json bare = edrTask("EDR_TAB");
    bare["task"].erase("edrinfo");
    server.sendToUser(QStringLiteral("7"), bare);
    store.seed("tab", Json{{"no", "13"}, {"edrcode", "5"}, {"tags", ""}});
    Json other = edrTask("EDR_TAB");
    other["task"]["edrinfo"]["edrcode"] = "6";
    const int before = recordRest.count(QStringLiteral("api/edr/getedrtab"));
    server.sendToUser(QStringLiteral("7"), other);
    server.sendToUser(QStringLiteral("7"), edrTask("EDR_FINAL"));
    ASSERT_TRUE(waitUntil([&] { return recordRest.count(QStringLiteral("api/edr/getedrfinal")) == 2; }));
    EXPECT_EQ(recordRest.count(QStringLiteral("api/edr/getedrtab")), before);
    EXPECT_FALSE(EdrTabProvider::instance().getTabInfo(QStringLiteral("13")).has_value());
}

}  // namespace
}  // namespace korvtest
