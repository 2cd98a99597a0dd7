#pragma once
// A network picture of the kit: only a file the long-lived file cache returned
// for an http(s) address is ever decoded (an address is never read as a local
// path), decoded off the UI thread at the width it is shown.
#include <QImage>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class QPainter;
class QRectF;

class KorvCachedPicture : public QObject {
    Q_OBJECT
public:
    enum class State { none, loading, ready, failed };

    explicit KorvCachedPicture(QObject* parent = nullptr);
    // Starts loading when the address changes; an empty or non-http address fails at once.
    void setUrl(const QString& url, int decodeWidth = 0);
    QString url() const { return _url; }
    State state() const { return _state; }
    const QImage& image() const { return _image; }

    static bool isNetworkAddress(const QString& url);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<void> load(QString url, int decodeWidth);

    QString _url;
    State _state = State::none;
    QImage _image;
    int _generation = 0;
};

// Reads a picture file, scaled down to width (keeping its aspect) when wider;
// a null image when it cannot be read. Heavy: call it off the UI thread.
QImage decodePictureScaled(const QString& path, int width);
// Draws the image to cover rect, aligned horizontally centred and vertically
// at alignY (-1 top, 0 centre, 1 bottom), at high filter quality.
void paintCoverImage(QPainter& painter, const QRectF& rect, const QImage& image, double alignY = 0);
// The kit's default group picture: a soft blue ground with a school glyph.
void paintDefaultGroupPicture(QPainter& painter, const QRectF& rect);
// The default person picture: a grey silhouette.
void paintDefaultProfilePicture(QPainter& painter, const QRectF& rect);
