#include "platform/wav_to_m4a.h"

#include <algorithm>
#include <cstdint>

#include <QtEndian>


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

