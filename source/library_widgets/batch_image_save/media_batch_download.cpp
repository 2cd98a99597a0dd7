#include "library_widgets/batch_image_save/media_batch_download.h"

#include <chrono>
#include <memory>

#include <QDir>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "common/codes.h"
#include "common/debug_log.h"
#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "lib_data/localization/korv_localization.h"
#include "lib_data/progress_notifier.h"
#include "lib_data/transfer_fetch.h"
#include "lib_data/transfer_helper.h"
#include "library_widgets/korv_dialogs.h"
#include "platform/async.h"

BatchImageFile BatchImageFile::fromAttachment(const korv::Json& attachment) {
    BatchImageFile out;
    if (attachment.is_object()) {
        if (const auto it = attachment.find("file"); it != attachment.end() && it->is_string())
            out.file = QString::fromStdString(it->get<std::string>());
        if (const auto info = attachment.find("infomation"); info != attachment.end() && info->is_object()) {
            if (const auto ext = info->find("extension"); ext != info->end() && ext->is_string())
                out.isGif = QString::fromStdString(ext->get<std::string>()).toUpper() == QLatin1String("GIF");
        }
    }
    return out;
}

namespace media_batch_download {

namespace batch_save_detail {

// Cancels a download that gets no answer, or no data, within its limit.
class StallWatchdog : public QObject {
public:
    explicit StallWatchdog(korv::SignalPtr cancel) : _cancel(std::move(cancel)) {}
    ~StallWatchdog() override { korv::Clock::instance().cancel(_timer); }
    void arm(int seconds) {
        auto& clock = korv::Clock::instance();
        clock.cancel(_timer);
        _timer = clock.schedule(std::chrono::seconds(seconds), this, [this] {
            if (!_cancel->isCompleted()) _cancel->complete(korv::Unit{});
        });
    }

private:
    korv::SignalPtr _cancel;
    korv::TimerId _timer = 0;
};

QCoro::Task<void> downloadOne(QString url, QString path) {
    auto cancel = korv::Signal::create();
    auto watchdog = std::make_shared<StallWatchdog>(cancel);
    watchdog->arm(kConnectTimeoutSeconds);
    transfer_helper::FetchOptions options;
    options.cancel = cancel;
    options.cancelReason = QStringLiteral("stalled");
    options.onProgress = [weak = std::weak_ptr<StallWatchdog>(watchdog)](qint64, std::optional<qint64>) {
        if (auto w = weak.lock()) w->arm(kReceiveTimeoutSeconds);
    };
    co_await transfer_helper::fetchToFile(QUrl(url), path, std::move(options));
}

}  // namespace batch_save_detail

QString nameSuffixFor(const QString& senderDisplayName) {
    return senderDisplayName.isEmpty() ? QString() : QStringLiteral("_[") + senderDisplayName + QLatin1Char(']');
}

QString timeStampOf(const QDateTime& localTime) { return localTime.toString(QStringLiteral("yyyyMMdd_HHmm")); }

QString fileNameOf(int index, const QString& nameSuffix, const QString& stamp, qint64 serialBase, bool isGif) {
    const QString name = QStringLiteral("Korvani") + nameSuffix + QLatin1Char('_') + QString::number(index + 1) +
                         QLatin1Char('_') + stamp + QLatin1Char('_') + QString::number(serialBase + index) +
                         (isGif ? QStringLiteral(".gif") : QStringLiteral(".jpg"));
    return transfer_helper::sanitizeFileName(name);
}

QCoro::Task<int> saveImageBatchToDevice(QWidget* context, QList<BatchImageFile> files, QString nameSuffix) {
    if (files.isEmpty()) co_return 0;
    QPointer<QWidget> alive(context);
    auto finished = korv::Signal::create();
    if (alive && alive->isVisible()) {
        korv::runDetached(lib_korv_ui::showKorvCommonTextSnack(
                              korv_localization::getLocalizedLabel(QStringLiteral("downloading")), nullptr, finished),
                          "batch_save.notice");
    }
    struct FinishNotice {
        korv::SignalPtr signal;
        ~FinishNotice() {
            if (!signal->isCompleted()) signal->complete(korv::Unit{});
        }
    } finishNotice{finished};

    const qint64 nowMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(korv::Clock::instance().now().time_since_epoch()).count();
    const QString stamp = timeStampOf(QDateTime::fromMSecsSinceEpoch(nowMs));
    const qint64 serialBase = nowMs % 100000;

    auto picking = lib_korv_ui::showDirectoryPicker(
        alive, korv_localization::getLocalizedLabel(QStringLiteral("save_photo")));
    const std::optional<QString> folder = co_await std::move(picking);
    if (!folder || folder->isEmpty()) co_return 0;

    int saved = 0;
    for (int i = 0; i < files.size(); ++i) {
        const BatchImageFile& entry = files.at(i);
        if (entry.file.isEmpty()) continue;
        // Received messages name the picture by its web address; a local path
        // or another scheme in a message is never read.
        const QUrl source(entry.file);
        if (source.scheme() != QLatin1String("https") && source.scheme() != QLatin1String("http")) {
            qaivDebugPrint(QStringLiteral("download_images_all ERROR [") + QString::number(i) +
                           QStringLiteral("]: not a web address"));
            continue;
        }
        try {
            // Unique within the folder: an earlier picture of the same name stays.
            const QString name = resolveUniqueFileName(*folder, fileNameOf(i, nameSuffix, stamp, serialBase, entry.isGif));
            const QString path = transfer_helper::normalizeNFD2NFC(QDir(*folder).filePath(name));
            co_await batch_save_detail::downloadOne(entry.file, path);
            ++saved;
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("download_images_all ERROR [") + QString::number(i) + QStringLiteral("]: ") +
                           QString::fromUtf8(e.what()));
        } catch (...) {
            qaivDebugPrint(QStringLiteral("download_images_all ERROR [") + QString::number(i) +
                           QStringLiteral("]: unknown error"));
        }
    }
    co_return saved;
}

}  // namespace media_batch_download
