#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include "lib_data/file_cache_manager.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/raw_image_constants.h"
#include "lib_data/raw_image_converter.h"
#include "lib_data/tag_integrated_mode.h"
#include "lib_data/upload_semaphore.h"
#include "lib_data/video_conversion.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/async.h"
#include "platform/preference_store.h"
#include "platform/video_transcoder.h"
#include "support/gtest_qt.h"
#include "support/loopback_server.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"
#include "support/test_clock.h"

using korvtest::runTask;

namespace {

// ------------------------------------------------------------------ upload gate

QCoro::Task<korv::Unit> holdUntil(korv::SignalPtr release, QStringList* log, QString name, bool fail) {
    *log << name + " start";
    co_await release->wait();
    *log << name + " end";
    if (fail) throw std::runtime_error("upload failed");
    co_return korv::Unit{};
}

TEST(UploadGateTest, TwoAtATimeInArrivalOrderAndFailuresFreeTheSlot) {
    UploadSemaphore gate(2);
    QStringList log;
    auto r1 = korv::Signal::create();
    auto r2 = korv::Signal::create();
    auto r3 = korv::Signal::create();
    auto r4 = korv::Signal::create();
    int acquired = 0;
    auto a = korv::startDetached(gate.run([&] { return holdUntil(r1, &log, "a", true); }, [&] { ++acquired; }));
    auto b = korv::startDetached(gate.run([&] { return holdUntil(r2, &log, "b", false); }));
    auto c = korv::startDetached(gate.run([&] { return holdUntil(r3, &log, "c", false); }));
    auto d = korv::startDetached(gate.run([&] { return holdUntil(r4, &log, "d", false); }));
    EXPECT_EQ(log, (QStringList{"a start", "b start"}));
    EXPECT_EQ(acquired, 1);
    EXPECT_EQ(gate.inUse(), 2);
    EXPECT_EQ(gate.waiting(), 2);

    r1->complete({});  // a fails: its slot passes to c, the oldest waiter
    korvtest::waitUntil([&] { return a->isCompleted(); });
    EXPECT_TRUE(a->hasError());
    EXPECT_TRUE(log.contains("c start"));
    EXPECT_FALSE(log.contains("d start"));
    EXPECT_EQ(gate.inUse(), 2);

    r2->complete({});
    r3->complete({});
    r4->complete({});
    korvtest::waitUntil([&] { return d->isCompleted(); });
    EXPECT_EQ(gate.inUse(), 0);
    EXPECT_EQ(&ChatUploadGate::instance(), &ChatUploadGate::instance());
    EXPECT_EQ(ChatUploadGate::instance().capacity(), 2);
}

// ------------------------------------------------------------------ RAW files and the chat-list switch

TEST(RawImageTest, ExtensionsAndPassThrough) {
    for (const char* ext : {".HEIC", "heic", "HeIf", "dng", "Cr3", "srw"}) EXPECT_TRUE(isRawImageExtension(ext)) << ext;
    for (const char* ext : {"jpg", "", "tif", "heics"}) EXPECT_FALSE(isRawImageExtension(ext)) << ext;
    const RawConvertResult result = runTask(convertRawToJpegIfNeeded("/photos/IMG_1.HEIC"));
    EXPECT_EQ(result.path, "/photos/IMG_1.HEIC");
    EXPECT_FALSE(result.converted);
}

TEST(TagIntegratedModeTest, DefaultsOnAndPersists) {
    korvtest::TempDir dir;
    auto& provider = KORV_INTERFACE_PROVIDER::instance();
    provider.setPreferenceStore(korv::PreferenceStore::open(dir.file("prefs.ini")));
    EXPECT_TRUE(readTagIntegratedMode());
    runTask(writeTagIntegratedMode(false));
    EXPECT_FALSE(readTagIntegratedMode());
    EXPECT_FALSE(getKorvPreferBool("chatlist_tag_integrated", "", "", true));
    provider.setPreferenceStore(nullptr);
}

// ------------------------------------------------------------------ video compression

class FakeTranscoder : public korv::VideoTranscoder {
public:
    QCoro::Task<std::optional<QString>> compress(korv::VideoCompressRequest request,
                                                 std::function<void(double)> onProgress) override {
        input = request.input;
        inputExisted = QFile::exists(request.input);
        for (double p : reports) {
            onProgress(p);
            seen << progress->value();
        }
        if (fail) throw std::runtime_error("encoder busy");
        co_return output;
    }
    QString input;
    bool inputExisted = false;
    std::vector<double> reports;
    QList<double> seen;
    korv::ProgressNotifier* progress = nullptr;
    std::optional<QString> output;
    bool fail = false;
};

TEST(VideoConversionTest, ProgressNeverFallsAndKoreanPathsUseATemporaryCopy) {
    korvtest::TempDir dir;
    const QString source = dir.file("수업 영상.mp4");
    QFile f(source);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("video");
    f.close();

    korv::ProgressNotifier progress;
    FakeTranscoder transcoder;
    transcoder.progress = &progress;
    transcoder.reports = {10, 5, 50};
    transcoder.output = "/tmp/out.mp4";
    korv::VideoTranscoder::setInstance(&transcoder);

    EXPECT_EQ(runTask(convertVideo(source, &progress)), "/tmp/out.mp4");
    EXPECT_EQ(transcoder.seen, (QList<double>{0.1, 0.1, 0.5}));
    EXPECT_EQ(progress.value(), 1.0);
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    EXPECT_TRUE(transcoder.input.startsWith(documents + "/temp_convert_input_"));
    EXPECT_TRUE(transcoder.input.endsWith(".mp4"));
    EXPECT_TRUE(transcoder.inputExisted);
    EXPECT_FALSE(QFile::exists(transcoder.input));

    // The copy is removed also when the transcoder fails.
    transcoder.fail = true;
    try {
        runTask(convertVideo(source, &progress));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Video compression failed: encoder busy");
    }
    EXPECT_FALSE(QFile::exists(transcoder.input));

    // An ASCII path is used as it is.
    transcoder.fail = false;
    runTask(convertVideo("/videos/a.mp4", &progress));
    EXPECT_EQ(transcoder.input, "/videos/a.mp4");

    // The desktop has no transcoder.
    korv::VideoTranscoder::setInstance(nullptr);
    try {
        runTask(convertVideo("/videos/a.mp4", &progress));
        FAIL();
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Video compression failed: Compression failed");
    }
}

// ------------------------------------------------------------------ file caches

class FileCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(server.start());
        server.route("GET", "/getimage", [](const korvtest::RecordedRequest& r) {
            return korvtest::Response::text("image " + r.query.queryItemValue("code").toUtf8(), 200, "image/png");
        });
    }
    korv::FileCacheManager::Config config(int maxObjects = 10) {
        return {QStringLiteral("testCache"), std::chrono::hours(24), maxObjects, 10, dir.path()};
    }
    QString url(const QString& code) {
        return server.url(QStringLiteral("/getimage?type=user&code=") + code, false).toString();
    }
    static QByteArray contents(const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    korvtest::TempDir dir;
    korvtest::LoopbackServer server;
};

TEST_F(FileCacheTest, DownloadsOnceAndServesFromDiskAfterwards) {
    {
        korv::FileCacheManager cache(config());
        const QString path = runTask(cache.getSingleFile(url("7")));
        EXPECT_EQ(contents(path), "image 7");
        EXPECT_TRUE(path.startsWith(dir.path() + "/testCache/"));
        EXPECT_TRUE(path.endsWith(".png"));
        EXPECT_EQ(runTask(cache.getSingleFile(url("7"))), path);

        // Two asks at once share one download.
        auto a = korv::startDetached(cache.getSingleFile(url("8")));
        auto b = korv::startDetached(cache.getSingleFile(url("8")));
        korvtest::waitUntil([&] { return a->isCompleted() && b->isCompleted(); });
        EXPECT_EQ(std::get<1>(a->result()), std::get<1>(b->result()));
    }
    EXPECT_EQ(server.requestsTo("/getimage").size(), 2);
    // A new run finds the files through the cache's records.
    korv::FileCacheManager again(config());
    EXPECT_EQ(contents(*again.getFileFromCache(url("7"))), "image 7");
    EXPECT_EQ(server.requestsTo("/getimage").size(), 2);
}

TEST_F(FileCacheTest, FailedDownloadsStoreNothing) {
    korv::FileCacheManager cache(config());
    server.route("GET", "/missing", [](const korvtest::RecordedRequest&) { return korvtest::Response::text("no", 404); });
    EXPECT_THROW(runTask(cache.getSingleFile(server.url("/missing", false).toString())), std::exception);
    EXPECT_EQ(cache.objectCount(), 0);
}

TEST_F(FileCacheTest, StaleAndLeastRecentlyUsedObjectsAreDropped) {
    korvtest::TestClock clock;
    korv::FileCacheManager cache(config(2));
    const QString first = cache.putFile("u1", "1");
    clock.advance(std::chrono::milliseconds(1000));
    cache.putFile("u2", "2");
    clock.advance(std::chrono::milliseconds(1000));
    ASSERT_TRUE(cache.getFileFromCache("u1"));  // u1 is now the more recent
    clock.advance(std::chrono::milliseconds(1000));
    cache.putFile("u3", "3");
    EXPECT_TRUE(cache.getFileFromCache("u1"));
    EXPECT_FALSE(cache.getFileFromCache("u2"));
    EXPECT_TRUE(cache.getFileFromCache("u3"));
    EXPECT_EQ(QDir(dir.file("testCache")).entryList(QDir::Files).size(), 2);

    clock.advance(std::chrono::milliseconds(25 * 3600 * 1000));
    korv::FileCacheManager later(config(2));
    EXPECT_EQ(later.objectCount(), 0);
    EXPECT_FALSE(QFile::exists(first));
}

TEST_F(FileCacheTest, AnEntryWithItsOwnAgeOutlivesTheStalePeriodAcrossRestarts) {
    korvtest::TestClock clock;
    {
        korv::FileCacheManager cache(config());
        cache.putFile("canvas", "pdf bytes", QString(), QStringLiteral("pdf"), std::chrono::hours(72));
        cache.putFile("plain", "x");
    }
    clock.advance(std::chrono::hours(25));
    {
        korv::FileCacheManager later(config());
        EXPECT_TRUE(later.getFileFromCache("canvas"));
        EXPECT_FALSE(later.getFileFromCache("plain"));
    }
    clock.advance(std::chrono::hours(73));  // unused for longer than its own age
    korv::FileCacheManager muchLater(config());
    EXPECT_EQ(muchLater.objectCount(), 0);
}

TEST_F(FileCacheTest, AtMostTenDownloadsAtOnce) {
    korv::FileCacheManager cache(config(100));
    int running = 0;
    int peak = 0;
    auto release = korv::Signal::create();
    cache.setFetcher([&](QUrl, QMap<QString, QString>) -> QCoro::Task<korv::FetchedFile> {
        peak = std::max(peak, ++running);
        co_await release->wait();
        --running;
        co_return korv::FetchedFile{200, "x", "text/plain"};
    });
    std::vector<std::shared_ptr<korv::Completer<QString>>> downloads;
    for (int i = 0; i < 15; ++i) downloads.push_back(korv::startDetached(cache.getSingleFile(QString::number(i))));
    EXPECT_EQ(peak, 10);
    release->complete({});
    korvtest::waitUntil([&] { return downloads.back()->isCompleted(); });
    EXPECT_EQ(peak, 10);
    EXPECT_EQ(cache.objectCount(), 15);
}

TEST(FileCacheSettingsTest, TheTwoProcessCaches) {
    const auto& lasting = korv::ForeverCacheManager::instance().config();
    EXPECT_EQ(lasting.key, "foreverCache");
    EXPECT_EQ(lasting.stalePeriod, std::chrono::seconds(94608000));
    EXPECT_EQ(lasting.maxNrOfCacheObjects, 5000);
    const auto& files = korv::KorvFileCacheManager::instance().config();
    EXPECT_EQ(files.key, "korvFileCache");
    EXPECT_EQ(files.stalePeriod, std::chrono::seconds(31536000));
    EXPECT_EQ(files.maxNrOfCacheObjects, 300);
    EXPECT_TRUE(korv::KorvFileCacheManager::instance().cacheDirectory().startsWith(
        QStandardPaths::writableLocation(QStandardPaths::CacheLocation)));
}

}  // namespace
