#pragma once
// The platform's video transcoder. The desktop build has none: every request
// produces no output, so sending a video falls back to the original file.
#include <functional>
#include <optional>

#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {

struct VideoCompressRequest {
    QString input;
    int quality = 3;
    bool deleteInput = false;
    bool includeAudio = true;
    int frameRate = 30;
};

class VideoTranscoder {
public:
    virtual ~VideoTranscoder() = default;
    // Compresses into a file of the transcoder's choosing and answers its
    // path, or none when nothing was produced; reports progress in percent.
    virtual QCoro::Task<std::optional<QString>> compress(VideoCompressRequest request,
                                                         std::function<void(double percent)> onProgress) = 0;

    static VideoTranscoder& instance();
    // Tests install their own; nullptr restores the platform one. Not owned.
    static void setInstance(VideoTranscoder* transcoder);
};

}  // namespace korv
