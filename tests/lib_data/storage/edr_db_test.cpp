#include <QFile>
#include <QSettings>

#include "lib_data/edr_sqlite_db.h"
#include "platform/app_settings.h"
#include "storage_fixture.h"

using korv::Json;
using korv::sqlite::Database;
using korv::sqlite::Statement;
using namespace storagetest;

namespace {

const QString kKey = QStringLiteral("AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=");  // bytes 0..31

class EdrDbTest : public ::testing::Test {
protected:
    std::unique_ptr<EdrDatabaseHelper> make(const QString& key = kKey) {
        return std::make_unique<EdrDatabaseHelper>(dir.path(), key);
    }
    QString storedData(const QString& table, const QString& key) {
        Database raw = Database::open(dir.file("korvani_edr.db"));
        Statement stmt = raw.prepare(QStringLiteral("SELECT data FROM ") + table + QStringLiteral(" WHERE ") +
                                     EdrDatabaseHelper::keyColumnOf(table) + QStringLiteral(" = ?"));
        stmt.bind(1, key);
        return stmt.step() ? stmt.text(0) : QString();
    }
    static Json row(const std::string& code, const std::string& data) {
        return Json{{"edrcode", code}, {"data", data}};
    }
    korvtest::TempDir dir;
};

TEST_F(EdrDbTest, CipherMatchesKnownVectors) {
    // AES-256 CTR of NIST SP 800-38A (F.5.5), two blocks across a counter carry.
    const QByteArray key = QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const QByteArray iv = QByteArray::fromHex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
    const QByteArray plain = QByteArray::fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    EXPECT_EQ(EdrDatabaseHelper::aes256Ctr(key, iv, plain).toHex(),
              "601ec313775789a5b7a7f504bbf3d228f443e3ca4d62b59aca84e990cacaf5c5");

    // The stored form: Base64 of IV + ciphertext of the PKCS#7-padded UTF-8 text.
    const QByteArray fixedKey = QByteArray::fromBase64(kKey.toLatin1());
    const QString text = QStringLiteral("학생 기록 {\"a\":1}");
    const QString stored = EdrDatabaseHelper::encryptWithIv(text, fixedKey, iv);
    EXPECT_EQ(stored, "8PHy8/T19vf4+fr7/P3+/3+VVGGgC6Ah4tkN9d0SGDarfUFxjCE/ymWsXipBfI2F");
    EXPECT_EQ(EdrDatabaseHelper::decryptWithKey(stored, fixedKey), text);
    EXPECT_EQ(EdrDatabaseHelper::encryptWithIv("", fixedKey, iv), "8PHy8/T19vf4+fr7/P3+/4IQ3Z0zhpDbSnn2RFAicwQ=");
}

TEST_F(EdrDbTest, RandomIvPerValueAndBadValuesAreRefused) {
    auto helper = make();
    const QString a = helper->_encryptData("same");
    const QString b = helper->_encryptData("same");
    EXPECT_NE(a, b);
    EXPECT_EQ(helper->_decryptData(a), "same");
    EXPECT_EQ(helper->_decryptData(b), "same");
    EXPECT_EQ(helper->_encryptData("").size(), 44);
    for (const QString& bad : {QStringLiteral("plain text"), QStringLiteral("AAAA"), QStringLiteral("학생"),
                               QString::fromLatin1(QByteArray(40, 'x').toBase64())}) {
        EXPECT_THROW(helper->_decryptData(bad), std::exception) << bad.toStdString();
    }
    // A key that is not 32 bytes never lets a value be written in the clear.
    EXPECT_THROW(make(QStringLiteral("c2hvcnQ="))->_encryptData("x"), std::exception);
}

TEST_F(EdrDbTest, RowsRoundTripEncryptedOnDisk) {
    auto helper = make();
    EdrDatabaseHelper::Rows rows;
    for (int i = 0; i < 2500; ++i) rows.push_back(row("e" + std::to_string(i), R"({"n":)" + std::to_string(i) + "}"));
    run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", rows, "updateEdrMainPool()"));
    const QString stored = storedData("korv_edrmainpool", "e7");
    EXPECT_FALSE(stored.contains("\"n\""));
    EXPECT_EQ(helper->_decryptData(stored), R"({"n":7})");

    auto read = run(helper->queryAllRows("korv_edrmainpool", "edrcode DESC"));
    ASSERT_EQ(read.size(), 2500u);
    EXPECT_EQ(read[0]["edrcode"], "e999");
    EXPECT_EQ(read[0]["data"], R"({"n":999})");

    // An existing key is updated; two rows of one key in a batch keep the last.
    run(helper->insertBatchInChunks("korv_edrmainpool", "edrcode", {row("e1", "old"), row("new", "a"), row("new", "b")},
                                    "t"));
    read = run(helper->queryAllRows("korv_edrmainpool", ""));
    EXPECT_EQ(read.size(), 2501u);
    for (const auto& r : read) {
        if (r["edrcode"] == "e1") EXPECT_EQ(r["data"], "old");
        if (r["edrcode"] == "new") EXPECT_EQ(r["data"], "b");
    }

    // Read with another key: stored values come back as stored, not as garbage.
    auto other = std::make_unique<EdrDatabaseHelper>(dir.path(), "MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=");
    LogCapture log;
    read = run(other->queryAllRows("korv_edrmainpool", "edrcode ASC"));
    int asStored = 0;
    for (const auto& r : read) asStored += r["data"].get<std::string>().size() >= 44 ? 1 : 0;
    // Without an authentication tag about 1 in 256 wrong-key values still
    // pass the padding check; nearly all must come back as stored.
    EXPECT_GT(asStored, 2400);
    EXPECT_EQ(log.count("[EDR_DB] decrypt fallback (korv_edrmainpool)"), asStored);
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

TEST(EdrKeySettingTest, ComesFromConfiguration) {
    auto& settings = korv::AppSettings::instance();
    EXPECT_EQ(QByteArray::fromBase64(settings.text(korv::AppSettings::kEdrDatabaseKey).toLatin1()).size(), 32);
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
