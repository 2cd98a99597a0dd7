#pragma once
// Pictures of the media bubbles, decoded at the width they are shown. Bubble
// kinds keep no state, so the pictures live here, process-wide: a kind asks
// for a picture while laying out, gets it at once when it is decoded, and
// otherwise the row is asked to lay out again (BubbleContext::relayout) when
// it arrives. Remote pictures come through the long-lived file cache; files
// are read and decoded off the UI thread.
#include <functional>

#include <QCache>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles::media {

class MediaPictureStore : public QObject {
    Q_OBJECT
public:
    enum class State { loading, ready, failed };
    struct Picture {
        State state = State::failed;
        QImage image;
    };

    static MediaPictureStore& instance();

    // The picture of `source` at `decodeWidth`. A remote source is fetched
    // only when it is an https address on the server host; a local path or
    // "file://" URI is read only when `allowLocal` (a message made on this
    // device). While loading, ctx.relayout is called once it is done.
    Picture picture(const QString& source, int decodeWidth, bool allowLocal, const BubbleContext& ctx);
    // The state without starting a load (tests, snapshot checks).
    std::optional<State> peek(const QString& source, int decodeWidth) const;

    void clearForTesting();

Q_SIGNALS:
    // A picture finished loading (or failed).
    void arrived(const QString& source);

private:
    MediaPictureStore() = default;
    struct Waiter {
        QPointer<QWidget> host;
        bool hadHost = false;
        std::function<void()> relayout;
    };
    static QString keyOf(const QString& source, int width);
    void addWaiter(const QString& key, const BubbleContext& ctx);
    QCoro::Task<void> load(QString key, QString source, QString localPath, int width);
    void finish(const QString& key, const QString& source, const QImage& image);

    QCache<QString, QImage> _ready{96 * 1024};  // cost in KiB
    QHash<QString, qint64> _failedAt;           // ms since the epoch; retried after a while
    QHash<QString, QList<Waiter>> _loading;
};

}  // namespace bubbles::media
