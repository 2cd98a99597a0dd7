#pragma once
// The shared render of one SVG link thumbnail: pending until its download
// ends, then a 100 x 100 picture or a broken mark. One per address for the
// whole process, so every bubble showing it shares one download.
#include <functional>
#include <memory>

#include <QImage>
#include <QObject>
#include <QString>

class BubbleSvgThumbnail : public QObject {
    Q_OBJECT
public:
    explicit BubbleSvgThumbnail(QString url) : _url(std::move(url)) {}

    const QString& url() const { return _url; }
    bool isPending() const { return _pending; }
    // The rendered picture; null while pending, when broken and when the
    // download could not start (then the size is zero).
    const QImage& picture() const { return _picture; }
    // The download failed or the answer was not a 200 SVG: draw the broken
    // mark in a 100 x 100 box.
    bool isBroken() const { return _broken; }
    QSize size() const;

    // Ends the pending state; later calls are ignored.
    void finish(QImage picture);
    void finishBroken();
    void finishEmpty();

    // The process-wide entry of an address, started on first use.
    static std::shared_ptr<BubbleSvgThumbnail> forUrl(const QString& url);
    // Starts the download of a fresh entry. Tests install their own; nullptr
    // restores the network one.
    using Loader = std::function<void(const std::shared_ptr<BubbleSvgThumbnail>&)>;
    static void setLoader(Loader loader);

    static constexpr int kSide = 100;

signals:
    void changed();

private:
    QString _url;
    bool _pending = true;
    bool _broken = false;
    bool _empty = false;
    QImage _picture;
};
