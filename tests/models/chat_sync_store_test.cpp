// The chat sync key-value store over the application preferences when the
// preference file cannot be written.
#include <QDir>
#include <QFile>

#include "support/log_capture.h"

#include "support/chat_pool_fixture.h"

namespace {

using korvtest::run;

class ChatSyncStoreTest : public korvtest::ChatPoolTest {};

TEST_F(ChatSyncStoreTest, AWriteThePreferencesCouldNotTakeIsStillWhatIsRead) {
    PrefsChatSyncKeyValue store;
    const QString file = dir.file(QStringLiteral("prefs.ini"));
    run(store.write(QStringLiteral("k"), QStringLiteral("1")));

    // The file's place taken by a folder: nothing can be written there.
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + QStringLiteral("/x")));
    korvtest::LogCapture log({DebugArea::MESSAGE});
    run(store.write(QStringLiteral("k"), QStringLiteral("2")));
    run(store.remove(QStringLiteral("gone")));
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("2"));
    EXPECT_TRUE(log.has(QStringLiteral("preference write failed (memory copy kept) k")));

    // Once the file can be written again, the next write reaches it.
    ASSERT_TRUE(QDir(file).removeRecursively());
    run(store.write(QStringLiteral("k"), QStringLiteral("3")));
    EXPECT_EQ(store.read(QStringLiteral("k")), QStringLiteral("3"));
    EXPECT_EQ(korv::PreferenceStore::open(file)->getString(QStringLiteral("k")), QStringLiteral("3"));
}

}  // namespace
