#pragma once
// Reading call recordings (16-bit PCM WAV) for their conversion to AAC in an
// MPEG-4 file: the header reader and the encoder's byte-rate choice.
#include <QIODevice>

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

