#pragma once
// The "/api/board/" routes of the loopback server over a small in-memory
// board: articles (lists paged or since a time), per-user like and bookmark
// summaries, comments with cursors, boards. A member "userCode" must name the
// token's user (403 otherwise). Tests script statuses and drops on the route
// "api/board/" (RestServer::enqueue / setStatus) or fail the next calls here.
#include <deque>
#include <map>

#include <QString>

#include "common/korv_json.h"
#include "support/rest_server.h"

namespace korvtest {

class BoardRoutes {
public:
    static inline const QString kRoute = QStringLiteral("api/board/");

    explicit BoardRoutes(RestServer& rest);

    // Stores an article as the server holds it (camelCase map).
    void putArticle(const korv::Json& article);
    korv::Json article(const QString& id) const;
    bool hasArticle(const QString& id) const { return _articles.count(id) > 0; }
    int articleCount() const { return static_cast<int>(_articles.size()); }
    void putBoard(const korv::Json& board);
    // The next n calls whose method and path start match answer this status.
    void failNext(const QByteArray& method, const QString& pathStart, int status, int times = 1);
    // How many calls reached a method and path start.
    int count(const QByteArray& method, const QString& pathStart) const;
    // Serves bytes at "/files/<name>" (signed-in users only).
    void putFile(const QString& name, const QByteArray& bytes) { _fileBytes[name] = bytes; }
    // Uploads that carried file bytes.
    int byteUploads() const { return _byteUploads; }
    // Every summary page says there is more (a server that never ends).
    void setSummariesEndless(bool on) { _summariesEndless = on; }

private:
    Response answer(const RestCall& call);
    korv::Json articleOut(const korv::Json& stored, const QString& user) const;

    RestServer& _rest;
    std::map<QString, korv::Json> _articles;
    std::map<qint64, korv::Json> _boards;
    // (user, article) → flags.
    std::map<std::pair<QString, QString>, std::pair<bool, bool>> _flags;
    std::map<qint64, korv::Json> _comments;
    // Stored files by hash: the record and who may see it (its uploader and
    // the readers of an article that holds it).
    struct StoredFile {
        korv::Json attachment;
        QString uploader;
    };
    std::map<QString, StoredFile> _files;
    bool visible(const StoredFile& file, const QString& user) const;
    int _nextFile = 1;
    int _nextArticle = 1;
    qint64 _nextComment = 1;
    qint64 _nextBoard = 100;
    struct Failure {
        QByteArray method;
        QString pathStart;
        int status;
        int times;
    };
    std::deque<Failure> _failures;
    QList<QPair<QByteArray, QString>> _seen;
    int _byteUploads = 0;
    bool _summariesEndless = false;
    std::map<QString, QByteArray> _fileBytes;
};

}  // namespace korvtest
