#include "lib_data/transfer_helper_box.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QtConcurrent>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"
#include "lib_data/file_cache_manager.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_helper.h"
#include "lib_data/transfer_helper_p.h"
#include "lib_data/transfer_helper_uploads.h"
#include "platform/app_settings.h"
#include "platform/net_errors.h"

using namespace korv;

namespace transfer_helper {

namespace {

constexpr Micros kBoxUploadLimit = std::chrono::seconds(300);

using detail::log;

QSet<QString>& liveCanvases() {
    static QSet<QString> live;
    return live;
}

QString jsonText(const Json& args, const char* key) {
    if (!args.is_object() || !args.contains(key) || !args[key].is_string()) return QString();
    return QString::fromStdString(args[key].get<std::string>());
}

QString serverBase() {
    const auto& s = AppSettings::instance();
    return QStringLiteral("https://") + s.text(AppSettings::kServerHost) + QLatin1Char(':') +
           QString::number(s.integer(AppSettings::kRestPort));
}

QString enc(const QString& value) { return QString::fromLatin1(QUrl::toPercentEncoding(value)); }

QString writeTemp(const QString& name, const QImage& image, const char* format, int quality) {
    const QString path = normalizeNFD2NFC(QDir::temp().filePath(name));
    if (!image.save(path, format, quality)) return QString();
    return path;
}

bool isJpegBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return false;
    return f.read(3) == QByteArray("\xFF\xD8\xFF", 3);
}

void deleteQuietly(const QString& path) {
    if (!path.isEmpty() && QFileInfo::exists(path)) QFile::remove(path);
}

struct Canvas {
    QString tag;
};
// "canvas_<tag>_<digits>.pdf": the tag is everything up to the last "_".
std::optional<Canvas> canvasOf(const QString& path) {
    static const QRegularExpression form(QStringLiteral("^canvas_(.*)_(\\d+)\\.pdf$"));
    const auto m = form.match(QFileInfo(path).fileName());
    if (!m.hasMatch()) return std::nullopt;
    return Canvas{m.captured(1)};
}

}  // namespace

std::optional<QString> boxTranscodeImageSync(const Json& args) {
    try {
        const QString path = jsonText(args, "path");
        const QString hash = jsonText(args, "hash");
        QImage image(path);
        if (image.isNull()) return std::nullopt;
        if (image.width() > 2048 || image.height() > 2048) {
            image = image.scaled(2048, 2048, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        const bool png = path.toLower().endsWith(QLatin1String(".png"));
        const QString out = writeTemp(hash + QStringLiteral("_conv.") + (png ? QStringLiteral("png") : QStringLiteral("jpg")),
                                      image, png ? "PNG" : "JPEG", png ? -1 : 88);
        if (out.isEmpty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> uploadBoxAttachment(QString path, QString groupCode) {
    if (!QFileInfo::exists(path)) {
        log(QStringLiteral("box-attach 원본 소실, 업로드 스킵: ") + path);
        co_return std::nullopt;
    }
    const QString lower = path.toLower();
    const bool imageCandidate = !(lower.endsWith(QLatin1String(".json")) || lower.endsWith(QLatin1String(".gz")) ||
                                  lower.endsWith(QLatin1String(".txt")) || lower.endsWith(QLatin1String(".bin")));
    if (!imageCandidate) log(QStringLiteral("box-attach 비이미지 첨부 — 변환 스킵, 원본 업로드: ") + path);
    const bool png = lower.endsWith(QLatin1String(".png"));
    QString temporary;
    std::optional<QString> result;
    try {
        if (imageCandidate) {
            const QString sourceHash = co_await calculateFileHash(path);
            if (!png) {
                try {
                    const QString compressed = co_await compressImage(path, sourceHash);
                    if (!compressed.isEmpty() && QFileInfo::exists(compressed)) temporary = compressed;
                } catch (const std::exception& e) {
                    log(QStringLiteral("box-attach 네이티브 압축 실패 — 앱 내 변환으로: ") + QString::fromUtf8(e.what()));
                }
            }
            if (temporary.isEmpty()) {
                const Json args{{"path", path.toStdString()}, {"hash", sourceHash.toStdString()}};
                const std::optional<QString> converted = co_await QtConcurrent::run(boxTranscodeImageSync, args);
                if (converted && QFileInfo::exists(*converted)) {
                    temporary = *converted;
                } else {
                    log(QStringLiteral("box-attach 변환 불가 — 원본 업로드: ") + path);
                }
            }
        }
        const QString upload = temporary.isEmpty() ? path : temporary;
        const QString hash = co_await calculateFileHash(upload);
        if (!QFile(upload).open(QIODevice::ReadOnly)) throw std::runtime_error(("cannot read " + upload).toStdString());
        const QList<http::MultipartPart> parts{
            {"file", (hash + extensionOf(upload)).toUtf8(), "application/octet-stream", {},
             http::StreamedBody::file(upload)},
            {"groupcode", {}, {}, groupCode.toUtf8()},
            {"hash", {}, {}, hash.toUtf8()},
        };
        const Json answer = co_await postUploadForm(uploadUrl(QStringLiteral("api/box-attachment/upload")), parts,
                                                    nullptr, kBoxUploadLimit, nullptr);
        if (answer.is_object() && answer.value("ok", Json()) == Json(true) && answer.contains("filehash") &&
            !answer["filehash"].is_null()) {
            const Json& h = answer["filehash"];
            result = h.is_string() ? QString::fromStdString(h.get<std::string>()) : QString::fromStdString(h.dump());
        } else {
            log(QStringLiteral("box-attach 업로드 응답 이상: ") + QString::fromStdString(answer.dump()));
        }
    } catch (...) {
        const auto error = std::current_exception();
        if (errorAs<NetError>(error) || errorAs<TransferStatusException>(error)) {
            log(QStringLiteral("box-attach 업로드 실패: ") + errorText(error) + QStringLiteral(" — ") +
                transferExceptionToUserMessage(error));
        } else {
            log(QStringLiteral("box-attach 업로드 실패: ") + errorText(error));
        }
        result.reset();
    }
    deleteQuietly(temporary);
    co_return result;
}

QCoro::Task<std::optional<QString>> uploadBoxAttachmentBytes(QByteArray bytes, QString suffix, QString groupCode) {
    const QString path = QDir::temp().filePath(
        QStringLiteral("boxup_") + QString::number(std::chrono::duration_cast<Micros>(nowMicros().time_since_epoch()).count()) +
        sanitizeFileName(QStringLiteral("x") + suffix).mid(1));
    std::optional<QString> result;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) {
        file.close();
        result = co_await uploadBoxAttachment(path, groupCode);
    } else {
        log(QStringLiteral("box-attach 바이트 업로드 실패: ") + file.errorString());
    }
    deleteQuietly(path);
    co_return result;
}

QString boxAttachmentFileUrl(const QString& groupCode, const QString& fileHash) {
    return serverBase() + QStringLiteral("/api/box-attachment/file?group=") + enc(groupCode) + QStringLiteral("&hash=") +
           enc(fileHash);
}

QString boxAttachmentPublicUrl(const QString& imageName) {
    return QStringLiteral("https://") + AppSettings::instance().text(AppSettings::kProductWebHost) +
           QStringLiteral("/boximg/") + enc(imageName);
}

QString boxCanvasDownloadUrl(const QString& contentCode) {
    return serverBase() + QStringLiteral("/getfile?type=attachment&content_type=DOCUMENT&code=") + enc(contentCode);
}

QString boxCanvasTag(const std::optional<QString>& boxCode) {
    if (!boxCode || boxCode->isEmpty()) return QStringLiteral("new");
    QString tag = *boxCode;
    for (QChar& c : tag) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_' || u == '-';
        if (!keep) c = QLatin1Char('_');
    }
    return tag;
}

QString boxCanvasTempBaseName(const QString& tag) {
    return QStringLiteral("canvas_") + tag + QLatin1Char('_') +
           QString::number(std::chrono::duration_cast<std::chrono::milliseconds>(nowMicros().time_since_epoch()).count());
}

QString boxCanvasTempFolder() { return QDir::temp().filePath(QStringLiteral("box_canvas")); }

void registerBoxCanvasTemp(const QString& path, const QString& tag) {
    const bool unsaved = tag.startsWith(QLatin1String("temporary_boxcode_"));
    const QSet<QString> snapshot = liveCanvases();
    for (const QString& other : snapshot) {
        const auto canvas = canvasOf(other);
        if (!canvas || other == path) continue;
        const bool sameBox = canvas->tag == tag || (unsaved && (canvas->tag == QLatin1String("0") ||
                                                              canvas->tag == QLatin1String("new")));
        if (!sameBox) continue;
        deleteQuietly(other);
        liveCanvases().remove(other);
    }
    liveCanvases().insert(path);
}

QCoro::Task<void> sweepBoxCanvasTemp(std::optional<QString> currentTag) {
    try {
        const QDir folder(boxCanvasTempFolder());
        if (!folder.exists()) co_return;
        int removed = 0, kept = 0;
        for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::NoDotAndDotDot)) {
            const QString path = entry.absoluteFilePath();
            if (liveCanvases().contains(path)) {
                ++kept;
            } else if (QFile::remove(path)) {
                ++removed;
            }
        }
        log(QStringLiteral("[box-canvas-cache] temp 스윕(") + currentTag.value_or(QStringLiteral("startup")) +
            QStringLiteral("): ") + QString::number(removed) + QStringLiteral("개 정리, ") + QString::number(kept) +
            QStringLiteral("개 보존(세션 참조중)"));
    } catch (...) {
        log(QStringLiteral("[box-canvas-cache] temp 스윕 실패: ") + errorText(std::current_exception()));
    }
}

QCoro::Task<void> seedBoxCanvasCache(QString contentCode, QString localPdfPath) {
    if (contentCode.isEmpty()) co_return;
    try {
        QFile file(localPdfPath);
        if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error(file.errorString().toStdString());
        const QByteArray bytes = file.readAll();
        const QString url = boxCanvasDownloadUrl(contentCode);
        // Canvases outlive the box cache's own stale period: 1095 days.
        KorvFileCacheManager::instance().putFile(url, bytes, url, QStringLiteral("pdf"), std::chrono::seconds(94608000));
        log(QStringLiteral("[box-canvas-cache] seed ok: ") + contentCode + QStringLiteral(" (") +
            QString::number(bytes.size()) + QStringLiteral("B)"));
    } catch (const std::exception& e) {
        log(QStringLiteral("[box-canvas-cache] seed 실패(무해, 첫 열람 시 다운로드): ") + QString::fromUtf8(e.what()));
    }
}

QCoro::Task<void> evictBoxCanvasCache(QString contentCode) {
    if (contentCode.isEmpty()) co_return;
    try {
        KorvFileCacheManager::instance().removeFile(boxCanvasDownloadUrl(contentCode));
        log(QStringLiteral("[box-canvas-cache] evict: ") + contentCode);
    } catch (const std::exception& e) {
        log(QStringLiteral("[box-canvas-cache] evict 실패(무해): ") + QString::fromUtf8(e.what()));
    }
}

bool isLiveBoxCanvasTemp(const QString& path) { return liveCanvases().contains(path); }

void clearLiveBoxCanvasTempsForTesting() { liveCanvases().clear(); }

std::optional<QString> pdfNormalizeImageSync(const Json& args) {
    try {
        const QString path = jsonText(args, "path");
        const QString key = jsonText(args, "key");
        QImage image(path);
        if (image.isNull()) return std::nullopt;
        const bool jpeg = isJpegBytes(path);
        if (image.hasAlphaChannel()) {
            QImage flat(image.size(), QImage::Format_RGB888);
            flat.fill(Qt::white);
            QPainter painter(&flat);
            painter.drawImage(0, 0, image);
            painter.end();
            image = flat;
        }
        if (image.width() > 4000 || image.height() > 4000) {
            image = image.scaled(4000, 4000, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        }
        if (image.format() != QImage::Format_RGB888) image = image.convertToFormat(QImage::Format_RGB888);
        const QString out = writeTemp(key + QStringLiteral("_pdf.") + (jpeg ? QStringLiteral("jpg") : QStringLiteral("png")),
                                      image, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1);
        if (out.isEmpty()) return std::nullopt;
        return out;
    } catch (...) {
        return std::nullopt;
    }
}

QCoro::Task<std::optional<QString>> ensurePdfSafeImagePath(QString path) {
    try {
        const QString key = QString::number(static_cast<quint32>(qHash(path))) + QLatin1Char('_') +
                            QString::number(std::chrono::duration_cast<Micros>(nowMicros().time_since_epoch()).count());
        const Json args{{"path", path.toStdString()}, {"key", key.toStdString()}};
        const std::optional<QString> out = co_await QtConcurrent::run(pdfNormalizeImageSync, args);
        if (out && QFileInfo::exists(*out)) co_return out;
    } catch (...) {
        log(QStringLiteral("PDF용 이미지 변환 실패: ") + errorText(std::current_exception()));
    }
    co_return std::nullopt;
}

}  // namespace transfer_helper
