#pragma once
// Copies one image to the system clipboard as PNG: from the server, the
// image cache, the program's own cache folder, an application asset, or
// bytes the screen computes. Sources come from message data, so a reader
// never follows a path or URL outside those places.
#include <functional>
#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

class QWidget;

enum class ImageClipboardResult { copied, cancelled, busy, unavailable, unsupported, failed };

using ImageBytesReader = std::function<QCoro::Task<std::optional<QByteArray>>(QString)>;
using ImageBytesLoader = std::function<QCoro::Task<std::optional<QByteArray>>()>;

class ImageClipboardSourceReader {
public:
    static ImageClipboardSourceReader& instance();

    // The bytes of a source, or none (empty, unreadable or not allowed).
    QCoro::Task<std::optional<QByteArray>> read(QString source) const;

    // Whether a local path lies in one of the program's cache folders
    // (symbolic links and ".." resolved first).
    bool isInOwnCache(const QString& path) const;
    // Whether an http(s) URL names the configured server host.
    static bool isServerUrl(const QUrl& url);

    ImageBytesReader readFile;          // whole file; only under allowedRoots()
    ImageBytesReader readAsset;         // an application asset ("assets/...")
    ImageBytesReader readCachedImage;   // the long-lived image cache; none when not cached
    ImageBytesReader readDownloaded;    // the download cache, fetching when missing
    std::function<QStringList()> allowedRoots;  // the program's cache folders

private:
    ImageClipboardSourceReader();
};

// PNG bytes of the first frame of an image in any format the codecs read;
// throws std::runtime_error when the image cannot be decoded or encoded.
QCoro::Task<QByteArray> imageClipboardPng(QByteArray bytes);

class ImageClipboardService {
public:
    static ImageClipboardService& instance();

    // One copy at a time; isCurrent is asked before and after each wait.
    QCoro::Task<ImageClipboardResult> copy(QString source, ImageBytesLoader loader, std::function<bool()> isCurrent);
    bool isBusy() const { return _busy; }

    ImageBytesReader read;
    std::function<QCoro::Task<QByteArray>(QByteArray)> toPng;
    std::function<void(const QByteArray& png)> writeClipboard;

private:
    ImageClipboardService();
    bool _busy = false;
};

// Waits (at most ~1 s) until the screen that asked is in front again; true
// when the copy may go ahead. route: the caller's dialog, or none.
QCoro::Task<bool> waitForImageCopyRoute(QWidget* context, QWidget* route);

// The copy with a progress entry and a final message when finalMessage is set.
QCoro::Task<void> copyImageWithFeedback(QWidget* context, QString source, std::function<bool()> isCurrent,
                                        bool finalMessage, QWidget* route = nullptr,
                                        ImageBytesLoader imageLoader = {});
