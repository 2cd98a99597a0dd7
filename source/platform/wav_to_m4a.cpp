#include "platform/wav_to_m4a.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtConcurrent/QtConcurrentRun>
#include <QtEndian>
#include <qcoro/qcorofuture.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libswresample/swresample.h>
}


namespace wav_detail {

quint16 u16(const char* p) { return qFromLittleEndian<quint16>(p); }
quint32 u32(const char* p) { return qFromLittleEndian<quint32>(p); }

}  // namespace wav_detail

using namespace wav_detail;

bool parseWavHeader(QIODevice& in, WavInfo& info) {
    const QByteArray riff = in.read(12);
    if (riff.size() < 12 || !riff.startsWith("RIFF") || riff.mid(8, 4) != "WAVE") return false;
    bool haveFormat = false;
    for (;;) {
        const QByteArray header = in.read(8);
        if (header.size() < 8) return false;
        const QByteArray id = header.left(4);
        const quint32 size = u32(header.constData() + 4);
        if (id == "fmt ") {
            // A format record shorter than its 16 bytes is not a header.
            if (size < 16) return false;
            const QByteArray fmt = in.read(size);
            if (fmt.size() < qsizetype(size)) return false;
            const quint16 tag = u16(fmt.constData());
            if (tag != 1 && tag != 0xFFFE) return false;
            info.channels = u16(fmt.constData() + 2);
            info.sampleRate = u32(fmt.constData() + 4);
            info.bitsPerSample = u16(fmt.constData() + 14);
            haveFormat = true;
            if ((size & 1) && in.read(1).size() != 1) return false;
        } else if (id == "data") {
            info.dataOffset = in.pos();
            info.dataBytes = size;
            return haveFormat;
        } else {
            // Chunks are word-aligned: an odd size is followed by a pad byte.
            const qint64 skip = qint64(size) + (size & 1);
            if (!in.seek(in.pos() + skip)) return false;
        }
    }
}

quint32 aacByteRateFor(qint32 bitrate) {
    const quint32 b = static_cast<quint32>(bitrate / 8);
    const quint32 rates[] = {12000, 16000, 20000, 24000};
    quint32 best = rates[0];
    quint32 bestDistance = UINT32_MAX;
    for (quint32 r : rates) {
        const quint32 d = b > r ? b - r : r - b;
        if (d < bestDistance) {
            best = r;
            bestDistance = d;
        }
    }
    return best;
}


namespace wav_detail {

struct FormatOutputDeleter {
    void operator()(AVFormatContext* c) const {
        if (!c) return;
        if (c->pb) avio_closep(&c->pb);
        avformat_free_context(c);
    }
};
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct SwrDeleter {
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoDeleter {
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};
struct FrameDeleter {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketDeleter {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};

QString avErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

void wavLogStep(const char* step, int code) {
    qInfo().noquote() << QStringLiteral("[AudioConverter] %1 error=%2").arg(QLatin1String(step), avErrorText(code));
}

bool acceptedSampleRate(quint32 rate) { return rate == 44100 || rate == 48000 || rate == 88200 || rate == 96000; }

// One encoder run over an open WAV file into an open MPEG-4 output.
class AacWriter {
public:
    AacWriter(AVFormatContext* out, AVCodecContext* codec, AVStream* stream)
        : _out(out), _codec(codec), _stream(stream), _packet(av_packet_alloc()) {}

    // Sends one frame (nullptr flushes) and writes every packet it yields.
    bool encode(AVFrame* frame) {
        if (!_packet) return false;
        int rc = avcodec_send_frame(_codec, frame);
        if (rc < 0) {
            wavLogStep("avcodec_send_frame", rc);
            return false;
        }
        for (;;) {
            rc = avcodec_receive_packet(_codec, _packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                wavLogStep("avcodec_receive_packet", rc);
                return false;
            }
            av_packet_rescale_ts(_packet.get(), _codec->time_base, _stream->time_base);
            _packet->stream_index = _stream->index;
            // The muxer takes the packet's reference and leaves it blank.
            rc = av_interleaved_write_frame(_out, _packet.get());
            if (rc < 0) {
                wavLogStep("av_interleaved_write_frame", rc);
                return false;
            }
        }
    }

private:
    AVFormatContext* _out;
    AVCodecContext* _codec;
    AVStream* _stream;
    std::unique_ptr<AVPacket, PacketDeleter> _packet;
};

// A frame with a buffer of `samples` samples in the encoder's format; null on failure.
std::unique_ptr<AVFrame, FrameDeleter> encoderFrame(const AVCodecContext* codec, int samples) {
    std::unique_ptr<AVFrame, FrameDeleter> frame(av_frame_alloc());
    if (!frame) return nullptr;
    frame->nb_samples = samples;
    frame->format = codec->sample_fmt;
    frame->sample_rate = codec->sample_rate;
    if (av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout) < 0 || av_frame_get_buffer(frame.get(), 0) < 0)
        return nullptr;
    return frame;
}

// Encodes `count` samples (at most frameSize) from the FIFO as one frame
// stamped at `pts`, in the frame made for frameSize samples.
bool encodeFromFifo(AVAudioFifo* fifo, AVFrame* frame, int frameSize, AacWriter& writer, int count, int64_t pts) {
    // Should the encoder still hold the buffer it was given last, the frame
    // gets a fresh one (of a whole frame: the size is set back first).
    frame->nb_samples = frameSize;
    if (av_frame_make_writable(frame) < 0) return false;
    frame->nb_samples = count;
    if (av_audio_fifo_read(fifo, reinterpret_cast<void**>(frame->data), count) != count) return false;
    frame->pts = pts;
    return writer.encode(frame);
}

WavToM4aResult wavFailure(const char* code) { return WavToM4aResult{false, QString::fromLatin1(code)}; }

// Encodes the WAV's data into the file at outPath (which exists, empty).
WavToM4aResult encodeInto(QFile& wav, const WavInfo& info, const QString& outPath, qint32 bitrate) {
    const QByteArray outName = QFile::encodeName(outPath);
    AVFormatContext* rawOut = nullptr;
    int rc = avformat_alloc_output_context2(&rawOut, nullptr, "ipod", outName.constData());
    std::unique_ptr<AVFormatContext, FormatOutputDeleter> out(rawOut);
    if (rc < 0 || !out) {
        wavLogStep("avformat_alloc_output_context2", rc);
        return wavFailure("create_sink_writer_failed");
    }
    rc = avio_open(&out->pb, outName.constData(), AVIO_FLAG_WRITE);
    if (rc < 0) {
        wavLogStep("avio_open", rc);
        return wavFailure("create_sink_writer_failed");
    }

    const AVCodec* aac = avcodec_find_encoder_by_name("aac");
    std::unique_ptr<AVCodecContext, CodecContextDeleter> codec(aac ? avcodec_alloc_context3(aac) : nullptr);
    AVStream* stream = avformat_new_stream(out.get(), nullptr);
    if (!codec || !stream) return wavFailure("configure_sink_writer_failed");
    codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
    codec->sample_rate = int(info.sampleRate);
    // The encoder refuses an unspecified layout: the default one for the count.
    av_channel_layout_default(&codec->ch_layout, int(info.channels));
    codec->bit_rate = int64_t(aacByteRateFor(bitrate)) * 8;
    codec->time_base = AVRational{1, int(info.sampleRate)};
    if (out->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    rc = avcodec_open2(codec.get(), aac, nullptr);
    if (rc < 0) {
        wavLogStep("avcodec_open2", rc);
        return wavFailure("configure_sink_writer_failed");
    }
    stream->time_base = codec->time_base;
    if (avcodec_parameters_from_context(stream->codecpar, codec.get()) < 0) return wavFailure("configure_sink_writer_failed");

    SwrContext* rawSwr = nullptr;
    AVChannelLayout inLayout;
    av_channel_layout_default(&inLayout, int(info.channels));
    rc = swr_alloc_set_opts2(&rawSwr, &codec->ch_layout, codec->sample_fmt, codec->sample_rate, &inLayout,
                             AV_SAMPLE_FMT_S16, int(info.sampleRate), 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    std::unique_ptr<SwrContext, SwrDeleter> swr(rawSwr);
    if (rc < 0 || !swr || swr_init(swr.get()) < 0) return wavFailure("configure_sink_writer_failed");

    rc = avformat_write_header(out.get(), nullptr);
    if (rc < 0) {
        wavLogStep("avformat_write_header", rc);
        return wavFailure("begin_writing_failed");
    }

    const int frameSize = codec->frame_size > 0 ? codec->frame_size : 1024;
    std::unique_ptr<AVAudioFifo, FifoDeleter> fifo(
        av_audio_fifo_alloc(codec->sample_fmt, int(info.channels), frameSize * 2));
    if (!fifo) return wavFailure("write_sample_failed");
    AacWriter writer(out.get(), codec.get(), stream);

    // 100 ms of audio per read, converted to the encoder's planar floats.
    const qint64 block = qint64(info.channels) * 2;
    const qint64 chunkFrames = info.sampleRate / 10;
    QByteArray chunk(int(chunkFrames * block), Qt::Uninitialized);
    const std::unique_ptr<AVFrame, FrameDeleter> converted = encoderFrame(codec.get(), int(chunkFrames));
    // One frame for the encoder, reused for every frame it takes.
    const std::unique_ptr<AVFrame, FrameDeleter> frame = encoderFrame(codec.get(), frameSize);
    if (!converted || !frame) return wavFailure("write_sample_failed");

    if (!wav.seek(info.dataOffset)) return wavFailure("input_truncated");
    // Only whole frames of the declared data are encoded.
    quint64 remaining = info.dataBytes - info.dataBytes % quint64(block);
    int64_t pts = 0;
    while (remaining > 0) {
        const qint64 want = qint64(std::min<quint64>(remaining, quint64(chunk.size())));
        const qint64 got = wav.read(chunk.data(), want);
        // A file shorter than its header says is not a recording to keep.
        if (got != want) return wavFailure("input_truncated");
        remaining -= quint64(got);
        const int frames = int(got / block);
        const uint8_t* in[] = {reinterpret_cast<const uint8_t*>(chunk.constData())};
        const int made = swr_convert(swr.get(), converted->data, converted->nb_samples, in, frames);
        if (made < 0 || av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), made) != made)
            return wavFailure("write_sample_failed");
        while (av_audio_fifo_size(fifo.get()) >= frameSize) {
            if (!encodeFromFifo(fifo.get(), frame.get(), frameSize, writer, frameSize, pts))
                return wavFailure("write_sample_failed");
            pts += frameSize;
        }
    }
    // What the resampler still holds, then the last short frame.
    for (;;) {
        const int made = swr_convert(swr.get(), converted->data, converted->nb_samples, nullptr, 0);
        if (made < 0) return wavFailure("write_sample_failed");
        if (made == 0) break;
        if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(converted->data), made) != made)
            return wavFailure("write_sample_failed");
    }
    while (av_audio_fifo_size(fifo.get()) > 0) {
        const int count = std::min(frameSize, av_audio_fifo_size(fifo.get()));
        if (!encodeFromFifo(fifo.get(), frame.get(), frameSize, writer, count, pts)) return wavFailure("write_sample_failed");
        pts += count;
    }
    if (!writer.encode(nullptr)) return wavFailure("write_sample_failed");
    rc = av_write_trailer(out.get());
    if (rc < 0) {
        wavLogStep("av_write_trailer", rc);
        return wavFailure("finalize_failed");
    }
    rc = avio_closep(&out->pb);
    if (rc < 0) {
        wavLogStep("avio_closep", rc);
        return wavFailure("finalize_failed");
    }
    return WavToM4aResult{true, {}};
}

}  // namespace wav_detail

WavToM4aResult convertWavToM4a(const QString& wavPath, const QString& m4aPath, qint32 bitrate) {
    // FFmpeg's own chatter only for errors; the steps log their failures.
    static const bool quiet = [] {
        av_log_set_level(AV_LOG_ERROR);
        return true;
    }();
    (void)quiet;
    QFile wav(wavPath);
    if (wavPath.isEmpty() || !wav.open(QIODevice::ReadOnly)) return wavFailure("input_open_failed");
    WavInfo info;
    if (!parseWavHeader(wav, info)) return wavFailure("wav_header_parse_failed");
    qInfo().noquote() << QStringLiteral("[AudioConverter] input: sr=%1 ch=%2 bps=%3 dataBytes=%4")
                             .arg(info.sampleRate)
                             .arg(info.channels)
                             .arg(info.bitsPerSample)
                             .arg(info.dataBytes);
    if (info.bitsPerSample != 16) return wavFailure("unsupported_bits_per_sample");
    if (info.channels != 1 && info.channels != 2) return wavFailure("unsupported_channel_count");
    if (!acceptedSampleRate(info.sampleRate)) {
        qInfo().noquote() << QStringLiteral("[AudioConverter] unsupported sample rate %1").arg(info.sampleRate);
        return wavFailure("unsupported_sample_rate");
    }

    // The target's folder, made one level deep when its parent exists.
    const QFileInfo target(m4aPath);
    if (m4aPath.isEmpty() || target.fileName().isEmpty()) return wavFailure("create_sink_writer_failed");
    const QDir folder = target.absoluteDir();
    if (!folder.exists() && !QDir().mkdir(folder.absolutePath())) return wavFailure("create_sink_writer_failed");

    // Written under a temporary name beside the target, renamed over it only
    // when complete: a failure never costs an earlier good file.
    QTemporaryFile part(folder.filePath(QLatin1Char('.') + target.fileName() + QStringLiteral(".XXXXXX.m4a")));
    part.setAutoRemove(true);
    if (!part.open()) return wavFailure("create_sink_writer_failed");
    part.close();
    WavToM4aResult result = encodeInto(wav, info, part.fileName(), bitrate);
    if (!result.ok) return result;
    const QByteArray from = QFile::encodeName(part.fileName());
    const QByteArray to = QFile::encodeName(target.absoluteFilePath());
    if (std::rename(from.constData(), to.constData()) != 0) return wavFailure("finalize_failed");
    part.setAutoRemove(false);  // it is the target now
    return result;
}

QCoro::Task<WavToM4aResult> convertWavToM4aAsync(QString wavPath, QString m4aPath, qint32 bitrate) {
    QFuture<WavToM4aResult> done =
        QtConcurrent::run([wavPath, m4aPath, bitrate] { return convertWavToM4a(wavPath, m4aPath, bitrate); });
    co_return co_await done;
}
