#include "platform/video_transcoder.h"

namespace korv {

namespace {

class NoVideoTranscoder final : public VideoTranscoder {
public:
    QCoro::Task<std::optional<QString>> compress(VideoCompressRequest, std::function<void(double)>) override {
        co_return std::nullopt;
    }
};

VideoTranscoder* g_transcoder = nullptr;

}  // namespace

VideoTranscoder& VideoTranscoder::instance() {
    static NoVideoTranscoder none;
    return g_transcoder ? *g_transcoder : none;
}

void VideoTranscoder::setInstance(VideoTranscoder* transcoder) { g_transcoder = transcoder; }

}  // namespace korv
