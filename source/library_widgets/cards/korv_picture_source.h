#pragma once
// Pictures of the kit's cards and rows. Only web addresses ("http…") are
// fetched, and only through the file cache: what is drawn is always a file
// the cache handed back, never a value taken as a local path. Decoded images
// are kept in memory per address and decode width; a finished load emits
// pictureReady() so that views repaint.
#include <functional>
#include <optional>

#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <qcoro/qcorotask.h>

namespace lib_korv_ui {

class KorvPictureSource : public QObject {
    Q_OBJECT
public:
    // Hands back the cached file of an address (downloading it first when
    // needed), or none. The default is the long-lived file cache.
    using CachedFileFetcher = std::function<QCoro::Task<std::optional<QString>>(QString url)>;

    static KorvPictureSource& instance();
    // The decoded picture, or a null image while it loads or when the value
    // is not a web address (the caller then draws its default).
    QImage picture(const QString& value, int decodeWidth);
    // Whether the picture of a web address is still on its way (asks for it
    // like picture()); false once it is ready or has failed.
    bool isLoading(const QString& value, int decodeWidth);
    // Tests install their own cache; none restores the app's file cache.
    void setFetcher(CachedFileFetcher fetcher);
    void clear();

signals:
    void pictureReady(const QString& url);
    // The address gave no picture; views stop their placeholder.
    void pictureFailed(const QString& url);

private:
    KorvPictureSource() = default;
    QCoro::Task<void> load(QString url, int decodeWidth);
    CachedFileFetcher _fetcher;
    QHash<QString, QImage> _images;
    QSet<QString> _pending;
    QSet<QString> _failed;
};

// The default pictures: a person, and a group or room.
QImage korvDefaultProfileImage(int side);
QImage korvSchoolDefaultImage(int side);

}  // namespace lib_korv_ui
