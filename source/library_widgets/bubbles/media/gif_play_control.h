#pragma once
// The play state of an animated picture in a chat bubble: it animates only
// within its play window after the message was sent, then shows the still
// picture with a "GIF" mark, so that a long history does not animate
// everywhere. The decision is taken once, when the control is made.
//
// The image kind obtains the control through forMessage() while laying out
// and keeps it in the pieces of the block it returns, so it lives exactly as
// long as the delegate keeps that row's block; laying the same row out again
// finds the same control. Frames are decoded off the UI thread (QMovie in a
// worker) and advanced on the clock; each new frame asks the host to redraw,
// and the end of the window asks the row to lay out again.
#include <chrono>
#include <memory>
#include <vector>

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "library_widgets/bubbles/bubble_block.h"

namespace bubbles::media {

class GifPlayControl : public QObject {
    Q_OBJECT
public:
    struct Params {
        QString gifUrl;
        QString stillUrl;  // the animated address again when there is no thumbnail
        korv::TimePoint sentAt;
        std::chrono::milliseconds playWindow{20000};
        bool allowLocal = false;  // a message made on this device may name a local file
        int decodeWidth = 512;
    };
    enum class FrameState { loading, ready, failed };

    explicit GifPlayControl(Params params);
    ~GifPlayControl() override;

    // The control of one message's picture, shared by every block laid out
    // for it while any of them is alive.
    static std::shared_ptr<GifPlayControl> forMessage(const QString& msgcode, const Params& params);

    const Params& params() const { return _params; }
    bool isPlaying() const { return _playing; }
    FrameState frameState() const { return _frameState; }
    // The frame to draw while playing (null until the frames are decoded).
    QImage currentFrame() const;
    int frameCount() const { return static_cast<int>(_frames.size()); }
    // Where redraws and relayouts go; the latest layout's context wins.
    void attach(const BubbleContext& ctx);

    // Draws the current frame, or the still picture with the GIF mark.
    void paint(QPainter& painter, const QRectF& rect, const QImage& still, bool stillFailed) const;
    static void paintGifMark(QPainter& painter, const QRectF& rect);

Q_SIGNALS:
    // A new frame, or the play window ended.
    void changed();

private:
    struct Frame {
        QImage image;
        int delayMs = 100;
    };
    QCoro::Task<void> loadFrames();
    void stop();
    void scheduleNextFrame();
    void requestRedraw() const;

    Params _params;
    bool _playing = false;
    FrameState _frameState = FrameState::loading;
    std::vector<Frame> _frames;
    int _frameIndex = 0;
    korv::TimerId _stopTimer = 0;
    korv::TimerId _frameTimer = 0;
    QPointer<QWidget> _host;
    bool _hadHost = false;
    std::function<void()> _relayout;
};

}  // namespace bubbles::media
