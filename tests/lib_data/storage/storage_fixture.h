#pragma once
// Shared set-up of the storage tests: a main database helper over a fresh
// temporary folder, log capture, and small SQL probes.
#include <memory>

#include <gtest/gtest.h>

#include "common/debug_log.h"
#include "common/korv_json.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "library_statusManager/korv_interface_provider.h"
#include "support/gtest_qt.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace storagetest {

// Collects the console lines of the debug log while it lives.
class LogCapture {
public:
    LogCapture() {
        setDebugAreaFlag(DebugArea::LOCAL_DB, true);
        setDebugAreaFlag(DebugArea::PRINT, true);
        setDebugConsoleSink([this](const QString& line) { lines << line; });
    }
    ~LogCapture() {
        setDebugConsoleSink({});
        setDebugAreaFlag(DebugArea::LOCAL_DB, false);
        setDebugAreaFlag(DebugArea::PRINT, false);
    }
    int count(const QString& text) const {
        int n = 0;
        for (const QString& line : lines) n += line.contains(text) ? 1 : 0;
        return n;
    }
    QStringList matching(const QString& text) const {
        QStringList out;
        for (const QString& line : lines) {
            if (line.contains(text)) out << line;
        }
        return out;
    }
    QStringList lines;
};

template <class T>
T run(QCoro::Task<T> task) {
    return korvtest::runTask(std::move(task));
}

class MainDbTest : public ::testing::Test {
protected:
    void SetUp() override { helper = std::make_unique<KorvDatabaseHelper>(dir.file(QStringLiteral("app"))); }
    void TearDown() override {
        auto& provider = KORV_INTERFACE_PROVIDER::instance();
        provider.setSubWindow(false);
        provider.setNeedsStorageUpgrade(false);
        provider.setStorageUpgrading(false);
    }
    korv::sqlite::Database& db() { return helper->openDB(); }
    qint64 count(const QString& table) { return scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toLongLong(); }
    QString scalar(const QString& sql) {
        korv::sqlite::Statement stmt = db().prepare(sql);
        return stmt.step() ? stmt.text(0) : QString();
    }
    // A message row as the message model writes it.
    static korv::Json messageRow(const korv::Json& code, const std::string& room, const std::string& text = "hi") {
        korv::Json data = {{"msgcode", code}, {"roomcode", room}, {"msgtext", text}};
        return korv::Json{{"msgcode", code}, {"roomcode", room}, {"type", "TEXT"}, {"data", data.dump()}};
    }

    korvtest::TempDir dir;
    std::unique_ptr<KorvDatabaseHelper> helper;
};

}  // namespace storagetest
