#pragma once
// Call recordings (16-bit PCM WAV) converted to AAC in an MPEG-4 file: the
// header reader, the encoder's byte-rate choice and the conversion itself.
#include <QIODevice>
#include <QString>
#include <qcoro/qcorotask.h>

struct WavInfo {
    quint32 sampleRate = 0;
    quint32 channels = 0;
    quint32 bitsPerSample = 0;
    qint64 dataOffset = 0;
    quint64 dataBytes = 0;
};

// Reads the RIFF header up to the "data" chunk, which must follow a "fmt "
// chunk. Chunks of odd size are followed by a pad byte.
bool parseWavHeader(QIODevice& input, WavInfo& info);

// The AAC byte rate nearest to bitrate / 8 among 12000, 16000, 20000, 24000.
quint32 aacByteRateFor(qint32 bitrate);

// The outcome of one conversion: ok, or one error code ("input_open_failed",
// "wav_header_parse_failed", "unsupported_bits_per_sample",
// "unsupported_channel_count", "unsupported_sample_rate",
// "create_sink_writer_failed", "configure_sink_writer_failed",
// "begin_writing_failed", "write_sample_failed", "input_truncated",
// "finalize_failed").
struct WavToM4aResult {
    bool ok = false;
    QString error;
};

// Encodes the WAV file at wavPath into an M4A file at m4aPath. The file is
// written beside the target under a temporary name and renamed over it only
// when complete, so a failure leaves an earlier file at m4aPath as it was.
// A missing target folder is made when its parent exists. Blocking: run it
// off the UI thread (convertWavToM4aAsync does).
WavToM4aResult convertWavToM4a(const QString& wavPath, const QString& m4aPath, qint32 bitrate = 64000);

// The same on a worker thread.
QCoro::Task<WavToM4aResult> convertWavToM4aAsync(QString wavPath, QString m4aPath, qint32 bitrate = 64000);
