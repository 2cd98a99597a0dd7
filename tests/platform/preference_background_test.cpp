// Text saved per keystroke (composer drafts) reaches the preference file off
// the UI thread: the UI thread goes on while the file is held elsewhere.
#include <gtest/gtest.h>

#include <QLockFile>
#include <QSignalSpy>

#include "platform/preference_store.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

namespace {

TEST(PreferenceBackgroundWrite, TheUiThreadGoesOnWhileTheFileIsHeldAndTheLatestValueLands) {
    korvtest::TempDir dir;
    const QString path = dir.file(QStringLiteral("prefs.ini"));
    auto store = korv::PreferenceStore::open(path);
    const QString key = QStringLiteral("recent_input_100_5");
    QSignalSpy written(store.get(), &korv::PreferenceStore::backgroundWritten);

    // Another window holds the file: a write on this thread would wait here.
    QLockFile held(path + QStringLiteral(".lock"));
    ASSERT_TRUE(held.lock());
    for (const char* typed : {"d", "dr", "draft"}) store->setStringInBackground(key, QString::fromLatin1(typed));
    EXPECT_EQ(store->getString(key).value_or(QString()), QStringLiteral("draft"));
    held.unlock();

    ASSERT_TRUE(korvtest::waitUntil([&] {
        for (const QList<QVariant>& args : written) {
            if (args.value(0).toString() == key) return true;
        }
        return false;
    }));
    store->waitForBackgroundWrites();
    EXPECT_EQ(korv::PreferenceStore::open(path)->getString(key).value_or(QString()), QStringLiteral("draft"));
}

}  // namespace
