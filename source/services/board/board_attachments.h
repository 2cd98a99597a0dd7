#pragma once
// Uploading a local file as an article's attachment: its SHA-256 (read in
// pieces off the UI thread) is checked with the server first; a file the
// server already holds is attached without sending its bytes, any other is
// sent as a streamed multipart upload. Every request goes to the app server's
// TLS address through the request client, which alone adds the token.
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "services/board/board_records.h"
#include "services/board/remote_board_data_source.h"

namespace board {

class LocalAttachmentDataSource;

struct FileCheckResult {
    bool exists = false;
    std::optional<QString> url;
};

class RemoteAttachmentDataSource {
public:
    explicit RemoteAttachmentDataSource(ApiConfig config = ApiConfig::current()) : _config(config) {}

    QCoro::Task<Attachment> uploadWithDeduplication(QString articleId, QString filePath, QString originalName);
    // 64 lower-case hex digits; the file is read in pieces on a worker thread.
    static QCoro::Task<QString> calculateFileHash(QString path);
    QCoro::Task<FileCheckResult> checkFileExists(QString hash);
    QCoro::Task<Attachment> attachExistingFile(QString articleId, QString fileHash, QString originalName);
    QCoro::Task<Attachment> uploadFile(QString articleId, QString fileHash, QString filePath, QString originalName);

    static bool isImageFile(const QString& path);
    static QString determineFileType(const QString& path);
    static QString determineMimeType(const QString& path);

private:
    ApiConfig _config;
    std::shared_ptr<korv::HttpClientWithTimeout> _client;
};

class BoardAttachmentRepository {
public:
    virtual ~BoardAttachmentRepository() = default;
    virtual QCoro::Task<Attachment> uploadFile(QString articleId, QString filePath, QString originalName) = 0;
};

class BoardAttachmentRepositoryImpl : public BoardAttachmentRepository {
public:
    BoardAttachmentRepositoryImpl(RemoteAttachmentDataSource* remote, LocalAttachmentDataSource* local)
        : _remote(remote), _local(local) {}
    // Uploads, then stores the server's record; nothing is stored after a failure.
    QCoro::Task<Attachment> uploadFile(QString articleId, QString filePath, QString originalName) override;

private:
    RemoteAttachmentDataSource* _remote;
    LocalAttachmentDataSource* _local;
};

}  // namespace board
