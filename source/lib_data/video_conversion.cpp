#include "lib_data/video_conversion.h"

#include <memory>
#include <stdexcept>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "lib_data/progress_notifier.h"
#include "platform/video_transcoder.h"

namespace {

bool _hasNonAsciiPath(const QString& path) {
    for (const QChar c : path) {
        if (c.unicode() > 127) return true;
    }
    return false;
}

}  // namespace

QCoro::Task<QString> convertVideo(QString sourcePath, korv::ProgressNotifier* progress) {
    qaivDebugPrint(QStringLiteral("convertVideo(") + sourcePath + QLatin1Char(')'));
    QPointer<korv::ProgressNotifier> holder(progress);
    QString tempCopy;
    auto subscribed = std::make_shared<bool>(true);
    try {
        const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QString input = sourcePath;
        if (_hasNonAsciiPath(sourcePath)) {
            QDir().mkpath(documents);
            const QString suffix = QFileInfo(sourcePath).suffix();
            const qint64 ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  korv::nowMicros().time_since_epoch())
                                  .count();
            tempCopy = QDir(documents).filePath(QStringLiteral("temp_convert_input_") + QString::number(ms) +
                                                (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix));
            if (!QFile::copy(sourcePath, tempCopy)) {
                tempCopy.clear();
                throw std::runtime_error("could not copy the video to a temporary file");
            }
            qaivDebugPrint(QStringLiteral("한글 경로 감지 → 임시 복사: ") + tempCopy);
            input = tempCopy;
        }

        auto onProgress = [holder, subscribed](double percent) {
            if (!*subscribed || !holder) return;
            const double value = std::clamp(percent / 100.0, 0.0, 1.0);
            if (value > holder->value()) {
                qaivDebugPrint(QStringLiteral("Compression Progress: ") + QString::number(percent, 'f', 2) +
                               QLatin1Char('%'));
                holder->setValue(value);
            }
        };
        korv::VideoCompressRequest request;
        request.input = input;
        std::optional<QString> output;
        std::exception_ptr failure;
        try {
            output = co_await korv::VideoTranscoder::instance().compress(request, onProgress);
        } catch (...) {
            failure = std::current_exception();
        }
        *subscribed = false;
        if (!tempCopy.isEmpty() && QFile::exists(tempCopy)) QFile::remove(tempCopy);
        tempCopy.clear();
        if (failure) std::rethrow_exception(failure);
        if (!output) throw std::runtime_error("Compression failed");

        qaivDebugPrint(QStringLiteral("Compression successful: ") + *output);
        if (holder) holder->setValue(1.0);
        co_return *output;
    } catch (const std::exception& e) {
        *subscribed = false;
        if (!tempCopy.isEmpty() && QFile::exists(tempCopy)) QFile::remove(tempCopy);
        const QString error = QString::fromUtf8(e.what());
        qaivDebugPrint(QStringLiteral("Error during video compression: ") + error);
        throw std::runtime_error(("Video compression failed: " + error).toStdString());
    }
}
