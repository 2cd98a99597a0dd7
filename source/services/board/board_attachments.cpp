#include "services/board/board_attachments.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/http_helpers/rest_request.h"
#include "lib_data/http_helpers/shared_http_transport.h"
#include "lib_data/localization/korv_localization.h"
#include "services/board/local_board_data_source.h"

namespace rest = korv::rest;

namespace board {

namespace attachments_detail {

QString attachLabel(const char* key, const char* name, const QString& value) {
    return korv_localization::getLocalizedLabelWithParams(QString::fromLatin1(key), {{QString::fromLatin1(name), value}});
}

// The outer failure of an operation around the inner one's text.
[[noreturn]] void failAround(const char* key, const std::exception_ptr& inner) {
    throw BoardError(attachLabel(key, "error", failureText(inner)));
}

QString extensionOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0) return QString();
    return name.mid(dot).toLower();
}

// Hashes the file in 1 MiB pieces: memory stays flat whatever the size.
QString hashFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + path).toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    QByteArray piece;
    while (!(piece = file.read(1 << 20)).isEmpty()) hash.addData(piece);
    if (file.error() != QFileDevice::NoError) throw std::runtime_error(file.errorString().toStdString());
    return QString::fromLatin1(hash.result().toHex());
}

Attachment attachmentOfAnswer(const rest::Answer& answer, const char* failedKey, const char* statusKey) {
    if (answer.status != 200) throw BoardError(attachLabel(statusKey, "code", QString::number(answer.status)));
    const Json json = rest::parseJson(answer.body);
    if (!json.is_object()) throw std::runtime_error("upload answer is not a map");
    if (json.value("success", Json()) != Json(true)) {
        throw BoardError(attachLabel(failedKey, "message", textOf(json.value("message", Json()))));
    }
    return Attachment::fromJson(json.at("attachment"));
}

QUrl attachmentUrl(const ApiConfig& config, const char* route, const rest::FormFields& query = {}) {
    QUrl url(config.baseUrl() + QLatin1Char('/') + QLatin1String(route));
    if (!query.isEmpty()) url.setQuery(QString::fromLatin1(rest::encodeForm(query)), QUrl::StrictMode);
    return url;
}

}  // namespace attachments_detail

using namespace attachments_detail;

bool RemoteAttachmentDataSource::isImageFile(const QString& path) {
    static const QStringList images{".jpg", ".jpeg", ".png", ".gif", ".webp", ".bmp"};
    return images.contains(extensionOf(path));
}

QString RemoteAttachmentDataSource::determineFileType(const QString& path) {
    return Attachment::detectFileType(QStringLiteral("x") + extensionOf(path), Json()).first;
}

QString RemoteAttachmentDataSource::determineMimeType(const QString& path) {
    return Attachment::detectFileType(QStringLiteral("x") + extensionOf(path), Json()).second;
}

QCoro::Task<QString> RemoteAttachmentDataSource::calculateFileHash(QString path) {
    QFuture<QString> hashing = QtConcurrent::run([path] { return hashFile(path); });
    try {
        co_return co_await hashing;
    } catch (...) {
        failAround("board_error_hash_calc", std::current_exception());
    }
}

QCoro::Task<FileCheckResult> RemoteAttachmentDataSource::checkFileExists(QString hash) {
    std::exception_ptr inner;
    try {
        auto client = rest::sharedRequestClient(_client, korv::PoolLane::general, std::chrono::seconds(30));
        const rest::FormFields query{{QStringLiteral("hash"), hash}};
        const QUrl url = attachmentUrl(_config, "api/board/files/check", query);
        auto request = rest::bareRequest("GET", url, true);
        const rest::Answer answer = co_await rest::exchangeWithin(client, request, std::chrono::seconds(30));
        if (answer.status != 200) {
            throw BoardError(attachLabel("board_error_hash_check_status", "code", QString::number(answer.status)));
        }
        const Json json = rest::parseJson(answer.body);
        if (!json.is_object() || !json.contains("exists") || !json.at("exists").is_boolean()) {
            throw std::runtime_error("hash check answer has no boolean exists");
        }
        for (const char* key : {"fileHash", "url"}) {
            if (json.contains(key) && !json.at(key).is_null() && !json.at(key).is_string()) {
                throw std::runtime_error("hash check member of the wrong type");
            }
        }
        FileCheckResult result;
        result.exists = json.at("exists").get<bool>();
        if (json.contains("url") && json.at("url").is_string()) result.url = textOf(json.at("url"));
        co_return result;
    } catch (...) {
        inner = std::current_exception();
    }
    failAround("board_error_hash_check", inner);
}

QCoro::Task<Attachment> RemoteAttachmentDataSource::attachExistingFile(QString articleId, QString fileHash,
                                                                       QString originalName) {
    std::exception_ptr inner;
    try {
        auto client = rest::sharedRequestClient(_client, korv::PoolLane::general, std::chrono::seconds(30));
        Json body = Json::object();
        body["fileHash"] = fileHash.toStdString();
        body["originalName"] = originalName.toStdString();
        body["articleId"] = articleId.toStdString();
        const QUrl url = attachmentUrl(_config, "api/board/upload");
        auto request = rest::jsonRequest(url, rest::jsonBytes(body));
        request->headers.set("Content-Type", "application/json");
        const rest::Answer answer = co_await rest::exchangeWithin(client, request, std::chrono::seconds(30));
        co_return attachmentOfAnswer(answer, "board_error_attach_failed", "board_error_attach_status");
    } catch (...) {
        inner = std::current_exception();
    }
    failAround("board_error_attach", inner);
}

QCoro::Task<Attachment> RemoteAttachmentDataSource::uploadFile(QString articleId, QString fileHash, QString filePath,
                                                               QString originalName) {
    std::exception_ptr inner;
    try {
        if (!QFileInfo(filePath).isReadable()) throw std::runtime_error(("cannot read " + filePath).toStdString());
        const QString fileType = determineFileType(filePath);
        const QString mimeType = determineMimeType(filePath);
        qaivDebug_BOARD(QStringLiteral("업로드: %1 (%2, %3)").arg(originalName, fileType, mimeType));
        // The upload waits up to 300 s; its own client, so the board's 30 s does not cut it.
        auto client = rest::requestClient(korv::PoolLane::long_, std::chrono::seconds(300));
        auto request = korv::http::makeRequest("POST", attachmentUrl(_config, "api/board/upload"));
        QList<korv::http::MultipartPart> parts;
        const auto field = [](const char* name, const QString& value) {
            korv::http::MultipartPart part;
            part.name = name;
            part.data = value.toUtf8();
            return part;
        };
        parts << field("fileHash", fileHash) << field("originalName", originalName) << field("articleId", articleId)
              << field("fileType", fileType) << field("mimeType", mimeType);
        korv::http::MultipartPart file;
        file.name = "file";
        file.filename = QFileInfo(filePath).fileName().toUtf8();
        file.contentType = "application/octet-stream";
        file.stream = korv::http::StreamedBody::file(filePath);
        parts << file;
        request->multipart = parts;
        const rest::Answer answer = co_await rest::exchangeWithin(client, request, std::chrono::seconds(300));
        co_return attachmentOfAnswer(answer, "board_error_upload_failed", "board_error_upload_status");
    } catch (...) {
        inner = std::current_exception();
    }
    failAround("board_error_upload", inner);
}

QCoro::Task<Attachment> RemoteAttachmentDataSource::uploadWithDeduplication(QString articleId, QString filePath,
                                                                            QString originalName) {
    // No image compression service exists on the desktop: images go as they are on disk.
    const QString hash = co_await calculateFileHash(filePath);
    qaivDebug_BOARD(QStringLiteral("파일 해시: ") + hash);
    const FileCheckResult check = co_await checkFileExists(hash);
    if (check.exists) {
        qaivDebug_BOARD(QStringLiteral("서버에 이미 있는 파일: 바이트 전송 없이 연결"));
        co_return co_await attachExistingFile(articleId, hash, originalName);
    }
    co_return co_await uploadFile(articleId, hash, filePath, originalName);
}

QCoro::Task<Attachment> BoardAttachmentRepositoryImpl::uploadFile(QString articleId, QString filePath,
                                                                  QString originalName) {
    const Attachment uploaded = co_await _remote->uploadWithDeduplication(articleId, filePath, originalName);
    co_await _local->insertOrReplace(uploaded);
    co_return uploaded;
}

}  // namespace board
