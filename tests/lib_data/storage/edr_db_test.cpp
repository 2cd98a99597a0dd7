#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include "lib_data/edr_sqlite_db.h"
#include "platform/app_settings.h"
#include "platform/async.h"
#include "platform/secret_store.h"
#include "storage_fixture.h"

using korv::Json;
using korv::MemorySecretStore;
using korv::SecretStoreError;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using namespace storagetest;
using Op = MemorySecretStore::Op;

namespace {

const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");  // bytes 0..31
const QString kOtherKey = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");

// Secure storage whose reads can be held back, as a keyring that has not answered yet.
class HeldStore : public MemorySecretStore {
public:
    korv::SignalPtr hold;
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (hold) co_await hold->wait();
        co_return co_await MemorySecretStore::read(key);
    }
};

QCoro::Task<korv::Unit> writeOne(EdrDatabaseHelper* helper, Json row) {
    EdrDatabaseHelper::Rows rows{row};
    co_await helper->insertBatchInChunks(QStringLiteral("korv_edrmainpool"), QStringLiteral("edrcode"), rows,
                                         QStringLiteral("t"));
    co_return korv::Unit{};
}

class EdrDbTest : public ::testing::Test {
protected:
    // A helper as one run of the program sees it: the deployment key of the
    // settings (empty: none) and the installation's secret store.
    std::unique_ptr<EdrDatabaseHelper> make(const QString& deploymentKey = kKey) {
        return std::make_unique<EdrDatabaseHelper>(dir.path(), secrets, deploymentKey);
    }
    QString storedData(const QString& table, const QString& key) {
        Database raw = Database::open(dir.file("korvani_edr.db"));
        Statement stmt = raw.prepare(QStringLiteral("SELECT data FROM ") + table + QStringLiteral(" WHERE ") +
                                     EdrDatabaseHelper::keyColumnOf(table) + QStringLiteral(" = ?"));
        stmt.bind(1, key);
        return stmt.step() ? stmt.text(0) : QString();
    }
    void storeRaw(const QString& code, const QString& data) {
        Database raw = Database::open(dir.file("korvani_edr.db"));
        raw.execute("INSERT OR REPLACE INTO korv_edrmainpool (edrcode, data) VALUES (?, ?)", code, data);
    }
    static Json row(const std::string& code, const std::string& data) {
        return Json{{"edrcode", code}, {"data", data}};
    }
    static std::map<std::string, std::string> dataByCode(const EdrDatabaseHelper::Rows& rows) {
        std::map<std::string, std::string> out;
        for (const Json& r : rows) out[r["edrcode"].get<std::string>()] = r["data"].get<std::string>();
        return out;
    }
    // Whether any file under the test's home or the database folder holds the text.
    bool anyFileHolds(const QString& text) const {
        for (const QString& root : {dir.path(), QDir::homePath()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                QFile f(it.next());
                if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toLatin1())) return true;
            }
        }
        return false;
    }
    korvtest::TempDir dir;
    std::shared_ptr<MemorySecretStore> secrets = std::make_shared<MemorySecretStore>();
};

TEST_F(EdrDbTest, CipherMatchesKnownVectors) {
    // AES-256-GCM (all-zero key and nonce): the tag of nothing, and one zero block.
    const QByteArray zeroKey(32, '\0');
    const QByteArray zeroNonce(12, '\0');
    EXPECT_EQ(QByteArray::fromBase64(EdrDatabaseHelper::sealValue("", zeroKey, zeroNonce, "").mid(3).toLatin1()).toHex(),
              QByteArray(12, '\0').toHex() + "530f8afbc74536b9a963b4f1c4cb738b");
    // Text with the row's table and key as associated data.
    const QByteArray key = QByteArray::fromBase64(kKey.toLatin1());
    const QByteArray nonce = QByteArray::fromHex("000102030405060708090a0b");
    const QString binding = QStringLiteral("korv_edrmainpool") + QChar(0x1f) + QStringLiteral("e1");
    const QString sealed = EdrDatabaseHelper::sealValue(QStringLiteral("학생 기록"), key, nonce, binding);
    EXPECT_EQ(sealed, "v2:AAECAwQFBgcICQoLqpdP90Z44vE18XwqLGbQG5yHOJOtFRNTRyx1Lws=");
    EXPECT_EQ(EdrDatabaseHelper::openValue(sealed, key, binding), QStringLiteral("학생 기록"));

    // The earlier format: AES-256 CTR of NIST SP 800-38A (F.5.5), and Base64 of
    // IV + ciphertext of the PKCS#7-padded UTF-8 text.
    const QByteArray ctrKey = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    EXPECT_EQ(EdrDatabaseHelper::aes256Ctr(ctrKey, iv, plain).toHex(),
              "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5");
    const QString text = QStringLiteral("학생 기록 {\"a\":1}");
    const QString legacy = EdrDatabaseHelper::legacyEncryptWithIv(text, key, iv);
    EXPECT_EQ(legacy, "8PHy8/T19vf4+fr7/P3+/3+VVGGgC6Ah4tkN9d0SGDarfUFxjCE/ymWsXipBfI2F");
    EXPECT_EQ(EdrDatabaseHelper::legacyDecrypt(legacy, key), text);
}

TEST_F(EdrDbTest, AValueOpensOnlyWithItsKeyUnchangedInItsRow) {
    auto helper = make();
    ASSERT_TRUE(run(helper->prepareKey()));
    const QString binding = QStringLiteral("korv_edrmainpool") + QChar(0x1f) + QStringLiteral("e1");
    const QString a = helper->_encryptData("same", binding);
    EXPECT_NE(helper->_encryptData("same", binding), a);  // a new nonce per value
    EXPECT_EQ(helper->_decryptData(a, binding), "same");
    EXPECT_EQ(helper->_encryptData("").size(), 3 + 40);  // prefix, Base64 of nonce and tag

    const auto flipped = [&](qsizetype at) {
        QByteArray bytes = QByteArray::fromBase64(a.mid(3).toLatin1());
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        return QStringLiteral("v2:") + QString::fromLatin1(bytes.toBase64());
    };
    const QByteArray key = QByteArray::fromBase64(kKey.toLatin1());
    const QByteArray otherKey = QByteArray::fromBase64(kOtherKey.toLatin1());
    const struct {
        const char* what;
        QString stored;
        QByteArray key;
        QString binding;
    } refused[] = {
        {"another key", a, otherKey, binding},
        {"a flipped nonce byte", flipped(0), key, binding},
        {"a flipped ciphertext byte", flipped(13), key, binding},
        {"a flipped tag byte", flipped(12 + 4 + 15), key, binding},
        {"cut short", a.left(a.size() - 4), key, binding},
        {"moved to another row", a, key, QStringLiteral("korv_edrmainpool") + QChar(0x1f) + QStringLiteral("e2")},
        {"no prefix", a.mid(3), key, binding},
        {"plain text", QStringLiteral("{\"n\":1}"), key, binding},
        {"not Base64", QStringLiteral("v2:학생"), key, binding},
    };
    for (const auto& c : refused) {
        EXPECT_THROW(EdrDatabaseHelper::openValue(c.stored, c.key, c.binding), EdrValueError) << c.what;
    }
}

TEST_F(EdrDbTest, RowsRoundTripAndAnAlteredOrForeignValueIsAnError) {
    auto helper = make();
    EdrDatabaseHelper::Rows rows;
    for (int i = 0; i < 2500; ++i) rows.push_back(row("e" + std::to_string(i), R"({"n":)" + std::to_string(i) + "}"));
    run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", rows, "updateEdrMainPool()"));
    const QString stored = storedData("korv_edrmainpool", "e7");
    EXPECT_TRUE(stored.startsWith("v2:"));
    EXPECT_FALSE(stored.contains("\"n\""));

    auto read = run(helper->queryAllRows("korv_edrmainpool", "edrcode DESC"));
    ASSERT_EQ(read.size(), 2500u);
    EXPECT_EQ(read[0]["edrcode"], "e999");
    EXPECT_EQ(read[0]["data"], R"({"n":999})");

    // An existing key is updated; two rows of one key in a batch keep the last.
    run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("e1", "old"), row("new", "a"), row("new", "b")},
                                    "t"));
    const auto data = dataByCode(run(helper->queryAllRows("korv_edrmainpool", "")));
    EXPECT_EQ(data.size(), 2501u);
    EXPECT_EQ(data.at("e1"), "old");
    EXPECT_EQ(data.at("new"), "b");

    // Read with another key: an error, never the stored text or garbage.
    {
        LogCapture log;
        EXPECT_THROW(run(make(kOtherKey)->queryAllRows("korv_edrmainpool", "")), EdrValueError);
        EXPECT_EQ(log.count("[EDR_DB] decrypt error (korv_edrmainpool)"), 1);
    }
    // One byte flipped on disk, or a value copied into another row: an error.
    const QString e2 = storedData("korv_edrmainpool", "e2");
    storeRaw("e3", e2);
    EXPECT_THROW(run(helper->queryAllRows("korv_edrmainpool", "")), EdrValueError);
    storeRaw("e3", helper->_encryptData("x", QStringLiteral("korv_edrmainpool") + QChar(0x1f) + QStringLiteral("e3")));
    EXPECT_EQ(run(helper->queryAllRows("korv_edrmainpool", "")).size(), 2501u);
    QString altered = e2;
    altered[10] = altered[10] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    storeRaw("e2", altered);
    EXPECT_THROW(run(helper->queryAllRows("korv_edrmainpool", "")), EdrValueError);
}

TEST_F(EdrDbTest, EarlierValuesAreRewrittenOnceUnderTheCurrentKey) {
    // A file of the earlier format: the key all installations shared, and a
    // deployment's own key.
    make()->openDB();
    const QByteArray iv(16, '\x07');
    storeRaw("shared", EdrDatabaseHelper::legacyEncryptWithIv("by default", EdrDatabaseHelper::legacyDefaultKey(), iv));
    storeRaw("deployed", EdrDatabaseHelper::legacyEncryptWithIv("by deployment", QByteArray::fromBase64(kKey.toLatin1()), iv));

    {
        LogCapture log;
        auto helper = make();
        const auto data = dataByCode(run(helper->queryAllRows("korv_edrmainpool", "")));
        EXPECT_EQ(data, (std::map<std::string, std::string>{{"deployed", "by deployment"}, {"shared", "by default"}}));
        EXPECT_EQ(log.count("[EDR_DB] 이전 형식 값 2건 새 형식으로 재암호화"), 1);
    }
    EXPECT_TRUE(storedData("korv_edrmainpool", "shared").startsWith("v2:"));
    EXPECT_TRUE(storedData("korv_edrmainpool", "deployed").startsWith("v2:"));
    {
        // The next run finds nothing left to carry over.
        LogCapture log;
        EXPECT_EQ(run(make()->queryAllRows("korv_edrmainpool", "")).size(), 2u);
        EXPECT_EQ(log.count("재암호화"), 0);
    }

    // Without a deployment key the installation's own key takes over the
    // shared one's values; a value neither key opens stays an error.
    QFile::remove(dir.file("korvani_edr.db"));
    make()->openDB();
    storeRaw("shared", EdrDatabaseHelper::legacyEncryptWithIv("by default", EdrDatabaseHelper::legacyDefaultKey(), iv));
    EXPECT_EQ(dataByCode(run(make(QString())->queryAllRows("korv_edrmainpool", ""))).at("shared"), "by default");
    EXPECT_TRUE(storedData("korv_edrmainpool", "shared").startsWith("v2:"));
    EXPECT_EQ(dataByCode(run(make(QString())->queryAllRows("korv_edrmainpool", ""))).at("shared"), "by default");
    storeRaw("foreign", EdrDatabaseHelper::legacyEncryptWithIv("lost", QByteArray::fromBase64(kOtherKey.toLatin1()), iv));
    EXPECT_THROW(run(make(QString())->queryAllRows("korv_edrmainpool", "")), EdrValueError);
}

TEST_F(EdrDbTest, TheInstallationKeyIsMadeOnceKeptInTheSecretStoreAndReused) {
    auto held = std::make_shared<HeldStore>();
    secrets = held;
    held->hold = korv::Signal::create();
    auto first = make(QString());
    // The keyring has not answered: nothing waits on the event loop for it.
    auto preparing = korv::startDetached(first->prepareKey());
    auto writing = korv::startDetached(writeOne(first.get(), row("a", "1")));
    EXPECT_FALSE(preparing->isCompleted());
    EXPECT_FALSE(writing->isCompleted());
    held->hold->complete(korv::Unit{});
    held->hold.reset();
    ASSERT_TRUE(korvtest::waitUntil([&] { return writing->isCompleted(); }));
    EXPECT_FALSE(writing->hasError());
    EXPECT_TRUE(std::get<1>(preparing->result()));
    EXPECT_EQ(held->operationCount(Op::write), 1);

    const std::optional<QString> kept = held->peek(EdrDatabaseHelper::kSecretKeyName);
    ASSERT_TRUE(kept);
    EXPECT_EQ(QByteArray::fromBase64(kept->toLatin1()).size(), 32);
    EXPECT_NE(QByteArray::fromBase64(kept->toLatin1()), EdrDatabaseHelper::legacyDefaultKey());
    EXPECT_FALSE(anyFileHolds(*kept));

    // The next run reads the same key and the same records.
    auto second = make(QString());
    EXPECT_EQ(dataByCode(run(second->queryAllRows("korv_edrmainpool", ""))).at("a"), "1");
    EXPECT_EQ(held->operationCount(Op::write), 1);
    EXPECT_EQ(held->peek(EdrDatabaseHelper::kSecretKeyName), kept);

    // Another installation (another keyring) has another key.
    secrets = std::make_shared<MemorySecretStore>();
    EXPECT_THROW(run(make(QString())->queryAllRows("korv_edrmainpool", "")), EdrValueError);
}

TEST_F(EdrDbTest, ADeploymentKeyOverridesTheInstallationKey) {
    secrets->put(EdrDatabaseHelper::kSecretKeyName, kOtherKey);
    run(make(kKey)->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("a", "1")}, "t"));
    EXPECT_EQ(secrets->operationCount(Op::read), 0);
    EXPECT_EQ(dataByCode(run(make(kKey)->queryAllRows("korv_edrmainpool", ""))).at("a"), "1");
    EXPECT_THROW(run(make(QString())->queryAllRows("korv_edrmainpool", "")), EdrValueError);

    // A deployment key that is not 32 bytes closes the records; nothing else
    // takes its place.
    auto broken = make(QStringLiteral("c2hvcnQ="));
    EXPECT_FALSE(run(broken->prepareKey()));
    EXPECT_THROW(run(broken->queryAllRows("korv_edrmainpool", "")), EdrKeyUnavailable);
    EXPECT_EQ(secrets->operationCount(Op::read), 1);  // only the helper without a deployment key asked
}

TEST_F(EdrDbTest, WithoutALastingSecretStoreTheRecordsStayClosed) {
    // The installation has a key and records under it.
    run(make(QString())->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("a", "1")}, "t"));
    const std::optional<QString> key = secrets->peek(EdrDatabaseHelper::kSecretKeyName);
    ASSERT_TRUE(key);

    const struct {
        const char* what;
        bool stored;  // the installation's key is in the store
        std::function<void(Op, const QString&)> fault;
        bool persistent;
    } cases[] = {
        {"no secret service", true, [](Op, const QString&) { throw SecretStoreError(7, "no secret service"); }, true},
        {"access refused", true, [](Op, const QString&) { throw SecretStoreError(4, "access denied"); }, true},
        {"writing refused", false,
         [](Op op, const QString&) {
             if (op == Op::write) throw SecretStoreError(7, "no secret service");
         },
         true},
        {"values only for this run", true, nullptr, false},
        {"values only for this run, first use", false, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.stored) run(secrets->remove(EdrDatabaseHelper::kSecretKeyName));
        secrets->fault = c.fault;
        secrets->persistent = c.persistent;
        LogCapture log;
        auto helper = make(QString());
        EXPECT_FALSE(run(helper->prepareKey()));
        ASSERT_TRUE(helper->keyProblem());
        EXPECT_GE(log.count("[EDR_DB] 키 없음 — 학생 기록을 읽거나 쓰지 않음"), 1);
        EXPECT_THROW(run(helper->queryAllRows("korv_edrmainpool", "")), EdrKeyUnavailable);
        EXPECT_THROW(run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("b", "2")}, "t")),
                     EdrKeyUnavailable);
        // Nothing was written in the clear, and no new key replaced the installation's.
        EXPECT_FALSE(anyFileHolds(*key));
        if (c.stored) EXPECT_EQ(secrets->peek(EdrDatabaseHelper::kSecretKeyName), key);

        // Once the store answers again, the next use opens the records.
        secrets->fault = nullptr;
        secrets->persistent = true;
        secrets->put(EdrDatabaseHelper::kSecretKeyName, *key);
        EXPECT_EQ(dataByCode(run(helper->queryAllRows("korv_edrmainpool", ""))),
                  (std::map<std::string, std::string>{{"a", "1"}}));
        EXPECT_FALSE(helper->keyProblem());
    }

    // Logging out still empties the file without a key.
    secrets->fault = [](Op, const QString&) { throw SecretStoreError(7, "no secret service"); };
    auto closed = make(QString());
    run(closed->resetDatabase());
    secrets->fault = nullptr;
    EXPECT_TRUE(run(make(QString())->queryAllRows("korv_edrmainpool", "")).empty());
}

TEST_F(EdrDbTest, FailuresReachTheCaller) {
    auto helper = make();
    EXPECT_THROW(run(helper->queryAllRows("korv_room", "")), std::exception);
    EXPECT_THROW(run(helper->queryAllRows("korv_edrtabpool", "edrtabcode; DROP TABLE korv_edrtabpool")),
                 std::exception);
    EXPECT_THROW(run(helper->insertBatchInChunks("korv_edrtabpool", "edrcode", {row("a", "b")}, "t")),
                 std::exception);
    Json extra = Json{{"edrtabcode", "a"}, {"data", "b"}, {"evil", 1}};
    EXPECT_THROW(run(helper->insertBatchInChunks("korv_edrtabpool", "edrtabcode", {extra}, "t")), std::exception);
    EXPECT_TRUE(run(helper->doesTableExist("korv_edrtabpool")));
    EXPECT_TRUE(run(helper->queryAllRows("korv_edrtabpool", "")).empty());

    // A failed chunk writes nothing of itself; earlier chunks stay.
    EdrDatabaseHelper::Rows rows;
    for (int i = 0; i < 1500; ++i) rows.push_back(Json{{"edrtabcode", std::to_string(i)}, {"data", "x"}});
    rows[1200] = Json{{"edrtabcode", "bad"}, {"data", "x"}, {"evil", 1}};
    EXPECT_THROW(run(helper->insertBatchInChunks("korv_edrtabpool", "edrtabcode", rows, "t")), std::exception);
    EXPECT_EQ(run(helper->queryAllRows("korv_edrtabpool", "")).size(), 1000u);
}

TEST_F(EdrDbTest, OpeningRepairsTablesAndFlagsNewerFiles) {
    {
        auto helper = make();
        run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("a", "b")}, "t"));
        helper->openDB().exec("DROP TABLE korv_edrmainpool");
        helper->openDB().exec("DROP TABLE korv_edruserpool");
        EXPECT_FALSE(helper->needsEdrStorageUpgrade());
    }
    {
        auto helper = make();
        EXPECT_TRUE(run(helper->doesTableExist("korv_edrmainpool")));
        EXPECT_TRUE(run(helper->doesTableExist("korv_edruserpool")));
        helper->openDB().setUserVersion(3);
    }
    auto helper = make();
    helper->openDB();
    EXPECT_TRUE(helper->needsEdrStorageUpgrade());
    EXPECT_EQ(helper->openDB().userVersion(), 1);
}

TEST_F(EdrDbTest, ResetEmptiesEveryTable) {
    auto helper = make();
    for (const QString& table : EdrDatabaseHelper::tables()) {
        run(helper->insertBatchInChunks(table, EdrDatabaseHelper::keyColumnOf(table),
                                        {Json{{EdrDatabaseHelper::keyColumnOf(table).toStdString(), "k"}, {"data", "d"}}},
                                        "t"));
    }
    run(helper->resetDatabase());
    for (const QString& table : EdrDatabaseHelper::tables()) {
        EXPECT_TRUE(run(helper->queryAllRows(table, "")).empty()) << table.toStdString();
    }
}

TEST(EdrKeySettingTest, NoSharedDefaultAndTheFileOverrides) {
    auto& settings = korv::AppSettings::instance();
    EXPECT_TRUE(settings.text(korv::AppSettings::kEdrDatabaseKey).isEmpty());
    {
        QSettings file(korv::AppSettings::filePath(), QSettings::IniFormat);
        file.setValue(korv::AppSettings::kEdrDatabaseKey, kKey);
    }
    settings.reload();
    EXPECT_EQ(settings.text(korv::AppSettings::kEdrDatabaseKey), kKey);
    QFile::remove(korv::AppSettings::filePath());
    settings.reload();
}

}  // namespace
