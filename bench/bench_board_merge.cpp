// A board delta of 5,000 changed articles (3 attachments each) merged into a
// board of 20,000 stored articles by the repository, against the same rows
// written as raw upserts in one transaction, measured in the same run.
// "raw_over_merge" is the speed of the merge relative to the raw writes
// (goal: at least 0.3).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include "lib_data/board_database_helper.h"
#include "lib_data/sqlite/sqlite_database.h"
#include "services/board/board_repository.h"
#include "services/board/local_board_data_source.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using board::Article;
using korv::Json;

namespace {

Article benchArticle(int i, int attachments, const char* updated) {
    Json map = Json::object();
    map["id"] = "art-" + std::to_string(i);
    map["boardId"] = 1;
    map["title"] = "제목 " + std::to_string(i);
    map["content"] = std::string(300, 'x');
    map["originalAuthor"] = "7";
    map["currentAuthor"] = "7";
    map["createdAt"] = "2024-05-01T10:00:00.000Z";
    map["updatedAt"] = updated;
    Json ids = Json::array();
    Json list = Json::array();
    for (int a = 0; a < attachments; ++a) {
        const std::string id = "f-" + std::to_string(i) + "-" + std::to_string(a);
        ids.push_back(id);
        list.push_back(Json{{"fileId", id},
                            {"articleId", map["id"]},
                            {"originalName", "photo" + std::to_string(a) + ".jpg"},
                            {"filePath", "/files/" + id},
                            {"mimeType", "image/jpeg"},
                            {"fileSize", 1000},
                            {"uploadedAt", "2024-05-01T10:00:00.000Z"}});
    }
    map["attachmentUrls"] = ids;
    map["attachments"] = list;
    return Article::fromJson(map);
}

void rawUpsert(korv::sqlite::Database& db, const QList<Article>& articles) {
    korv::sqlite::Transaction tx(db);
    for (const Article& a : articles) {
        const Json j = a.toJson();
        db.execute("INSERT OR REPLACE INTO articles (id, boardId, title, content, originalAuthor, currentAuthor, "
                   "createdAt, updatedAt, tags, status, metadata, attachmentUrls) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                   a.id, a.boardId, a.title, a.content, a.originalAuthor, a.currentAuthor,
                   j["createdAt"].get<std::string>(), j["updatedAt"].get<std::string>(), j["tags"].dump(),
                   std::string("published"), j["metadata"].dump(), j["attachmentUrls"].dump());
        for (const board::Attachment& att : a.attachments) {
            db.execute("INSERT OR REPLACE INTO BOARD_ATTACHMENTS (FILE_ID, ARTICLE_ID, ORIGINAL_NAME, FILE_HASH, "
                       "STORED_NAME, FILE_PATH, FILE_SIZE, MIME_TYPE, FILE_TYPE, URL, UPLOADED_AT) "
                       "VALUES (?, ?, ?, '', '', ?, ?, ?, ?, '', ?)",
                       att.fileId, a.id, att.originalName, att.filePath, att.fileSize, att.mimeType, att.fileType,
                       board::boardTimeText(att.uploadedAt));
        }
    }
    tx.commit();
}

}  // namespace

static void BM_BoardDeltaMerge_5000_Into_20000_VsRawUpserts(benchmark::State& state) {
    double mergeMs = 0;
    double rawMs = 0;
    int rounds = 0;
    for (auto _ : state) {
        korvtest::TempDir dir;
        BoardDatabaseHelper::setStorageDirectory(dir.path());
        BoardDatabaseHelper helper;
        board::LocalBoardDataSource local(&helper);
        board::BoardRepositoryImpl repository(&helper, &local, nullptr, nullptr, nullptr);
        QList<Article> stored;
        for (int i = 0; i < 20000; ++i) stored << benchArticle(i, 0, "2024-05-01T10:00:00.000Z");
        rawUpsert(helper.openNow(), stored);
        QList<Article> delta;
        for (int i = 0; i < 5000; ++i) delta << benchArticle(i * 4, 3, "2024-05-02T10:00:00.000Z");

        QElapsedTimer timer;
        timer.start();
        korvtest::runTask(repository.mergeArticles(1, delta), std::chrono::minutes(10));
        mergeMs += timer.nsecsElapsed() / 1e6;

        timer.restart();
        rawUpsert(helper.openNow(), delta);
        rawMs += timer.nsecsElapsed() / 1e6;
        ++rounds;
        BoardDatabaseHelper::setStorageDirectory(QString());
    }
    state.counters["merge_ms"] = mergeMs / rounds;
    state.counters["raw_ms"] = rawMs / rounds;
    state.counters["raw_over_merge"] = rawMs / mergeMs;
}
BENCHMARK(BM_BoardDeltaMerge_5000_Into_20000_VsRawUpserts)->Unit(benchmark::kMillisecond)->Iterations(1);
