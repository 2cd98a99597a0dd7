// Reading recordings for AAC: the header reader's chunk rules and the
// byte-rate choice.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "platform/wav_to_m4a.h"


namespace {

QByteArray le16(quint16 v) {
    QByteArray b(2, 0);
    qToLittleEndian(v, b.data());
    return b;
}
QByteArray le32(quint32 v) {
    QByteArray b(4, 0);
    qToLittleEndian(v, b.data());
    return b;
}

struct WavSpec {
    quint32 rate = 44100;
    quint16 channels = 2;
    quint16 bits = 16;
    double seconds = 0.5;
    quint16 tag = 1;
    // A chunk of odd size (with its pad byte) before "fmt ".
    bool oddChunkFirst = false;
    // Bytes missing from the end of the declared data.
    int cut = 0;
    bool dataBeforeFormat = false;
};

QByteArray makeWav(const WavSpec& s) {
    const quint32 frames = quint32(s.rate * s.seconds);
    const quint16 block = quint16(s.channels * s.bits / 8);
    QByteArray data;
    data.reserve(int(frames * block));
    for (quint32 i = 0; i < frames; ++i) {
        for (int c = 0; c < s.channels; ++c) {
            const qint32 v = qint32(((i * 97 + c * 13) % 2000) - 1000) * 8;
            if (s.bits == 8) data.append(char(128 + v / 256));
            if (s.bits == 16) data.append(le16(quint16(qint16(v))));
            if (s.bits == 24) data.append(le32(quint32(v << 8)).mid(1, 3));
        }
    }
    QByteArray fmt = le16(s.tag) + le16(s.channels) + le32(s.rate) + le32(s.rate * block) + le16(block) + le16(s.bits);
    const QByteArray fmtChunk = "fmt " + le32(quint32(fmt.size())) + fmt;
    const QByteArray dataChunk = "data" + le32(quint32(data.size())) + data.left(data.size() - s.cut);
    QByteArray body = "WAVE";
    if (s.oddChunkFirst) body += "LIST" + le32(3) + QByteArray("abc") + QByteArray(1, '\0');
    body += s.dataBeforeFormat ? dataChunk + fmtChunk : fmtChunk + dataChunk;
    return "RIFF" + le32(quint32(body.size())) + body;
}

}  // namespace

TEST(WavToM4a, ByteRateIsTheNearestOfFourWithTiesToTheLower) {
    for (auto [bitrate, expected] : std::vector<std::pair<qint32, quint32>>{
             {64000, 12000}, {128000, 16000}, {144000, 16000}, {1000000, 24000}, {0, 12000}}) {
        EXPECT_EQ(aacByteRateFor(bitrate), expected) << bitrate;
    }
}

TEST(WavToM4a, HeaderHonoursPadBytesAndNeedsFormatBeforeData) {
    const auto parse = [](const QByteArray& bytes, WavInfo& info) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        return parseWavHeader(buffer, info);
    };
    WavInfo info;
    const QByteArray padded = makeWav({.oddChunkFirst = true});
    ASSERT_TRUE(parse(padded, info));
    EXPECT_EQ(info.sampleRate, 44100u);
    EXPECT_EQ(info.channels, 2u);
    EXPECT_EQ(info.bitsPerSample, 16u);
    EXPECT_EQ(info.dataOffset, 12 + 12 + 24 + 8);  // the pad byte counted
    EXPECT_EQ(info.dataBytes, 44100u / 2 * 4);
    EXPECT_FALSE(parse(makeWav({.dataBeforeFormat = true}), info));
    EXPECT_FALSE(parse(QByteArray("RIFF\0\0\0\0WAVE", 12), info));
    EXPECT_TRUE(parse(makeWav({.tag = 0xFFFE}), info));
    EXPECT_FALSE(parse(makeWav({.tag = 3}), info));
}

