#include <gtest/gtest.h>

#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_progress_pace.h"
#include "support/test_clock.h"
#include "transfer_fixture.h"

namespace {

using namespace std::chrono_literals;
using transfer_helper::TransferProgressPace;

TEST(TransferProgressPace, ReportsAtMostEveryPercentAndEveryHundredMillisecondsWhicheverIsRarer) {
    korvtest::TestClock clock;
    const struct Step {
        int afterMs;
        qint64 count;
        std::optional<qint64> total;
        bool end;
        bool due;
    } steps[] = {
        {0, 0, 1000, false, true},      // the first report
        {50, 500, 1000, false, false},  // half of it, but too soon
        {60, 505, 1000, false, true},   // 110 ms and more than 1% on
        {200, 510, 1000, false, false}, // late enough, but under 1% on
        {0, 515, 1000, false, true},    // 1% on
        {10, 600, 1000, true, true},    // the end is always reported...
        {500, 600, 1000, true, false},  // ...once
    };
    TransferProgressPace pace;
    for (const Step& s : steps) {
        clock.advance(std::chrono::milliseconds(s.afterMs));
        EXPECT_EQ(pace.due(s.count, s.total, s.end), s.due) << s.count;
    }

    // Without a total only the time counts.
    TransferProgressPace unknown;
    EXPECT_TRUE(unknown.due(0, std::nullopt));
    clock.advance(99ms);
    EXPECT_FALSE(unknown.due(1 << 20, std::nullopt));
    clock.advance(1ms);
    EXPECT_TRUE(unknown.due((1 << 20) + 1, std::nullopt));
}

TEST_F(TransferTest, DownloadReportsProgressAtMostEveryPercentAndEndsWithTheWholeFile) {
    const QByteArray body(2 * 1024 * 1024, 'p');
    server.route("GET", QStringLiteral("/many"), [body](const korvtest::RecordedRequest&) {
        auto r = korvtest::Response::text(body, 200, "application/octet-stream");
        r.pieceSize = 4096;
        return r;
    });
    QDir().mkpath(documents);
    QList<qint64> reports;
    transfer_helper::FetchOptions options;
    options.onProgress = [&](qint64 received, std::optional<qint64>) { reports << received; };
    const auto result =
        korvtest::runTask(transfer_helper::fetchToFile(server.url("/many"), documents + "/many.bin", options));
    EXPECT_EQ(result.bytesWritten, body.size());
    ASSERT_GE(reports.size(), 2);
    EXPECT_EQ(reports.first(), 0);
    EXPECT_EQ(reports.last(), body.size());
    // Every report but the last is at least 1% past the one before.
    for (qsizetype i = 1; i + 1 < reports.size(); ++i) EXPECT_GE((reports[i] - reports[i - 1]) * 100, body.size()) << i;
}

}  // namespace
