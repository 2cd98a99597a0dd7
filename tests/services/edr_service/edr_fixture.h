#pragma once
// A signed-in teacher (user "7", group "100") against the loopback record
// server, with a record database file of the test's own and the record
// update signals recorded instead of sent.
#include <gtest/gtest.h>

#include "lib_data/edr_sqlite_db.h"
#include "platform/secret_store.h"
#include "services/edr_service/edr_pool_sync.h"
#include "services/edr_service/edr_providers.h"
#include "support/edr_record_store.h"
#include "support/rest_fixture.h"
#include "support/temp_dir.h"

namespace korvtest {

struct SentEdrSignal {
    EdrDataScope scope;
    std::optional<QString> code;
    bool operator==(const SentEdrSignal&) const = default;
};

class EdrTest : public RestTest {
protected:
    void SetUp() override {
        RestTest::SetUp();
        db = std::make_unique<EdrDatabaseHelper>(dir.path(), std::make_shared<korv::MemorySecretStore>(),
                                                 QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8="));
        edrSyncDatabase() = db.get();
        clearAllEdrProvidersWithoutNotify();
        resetEdrSyncStateForTesting();
        edrSignalSender() = [this](EdrDataScope scope, std::optional<QString> code) -> QCoro::Task<void> {
            sent.append(SentEdrSignal{scope, std::move(code)});
            co_return;
        };
    }
    void TearDown() override {
        edrSignalSender() = {};
        clearAllEdrProvidersWithoutNotify();
        resetEdrSyncStateForTesting();
        edrSyncDatabase() = nullptr;
        db.reset();
        RestTest::TearDown();
    }

    // Rows of a local table as the database gives them back.
    EdrDatabaseHelper::Rows tableRows(const char* table) {
        return run(db->queryAllRows(QString::fromLatin1(table), QString()));
    }
    template <class P>
    static int countChanges(P& provider, std::function<void()> act) {
        int n = 0;
        auto c = QObject::connect(&provider, &P::changed, [&n] { ++n; });
        act();
        QObject::disconnect(c);
        return n;
    }

    TempDir dir;
    std::unique_ptr<EdrDatabaseHelper> db;
    EdrRecordStore store{rest};
    QList<SentEdrSignal> sent;
};

}  // namespace korvtest
