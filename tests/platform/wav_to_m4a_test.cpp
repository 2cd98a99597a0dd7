// Recordings to AAC: the header reader's chunk rules, the byte-rate choice
// and the conversion, whose output is read back with FFmpeg's demuxer.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QtEndian>

#include "common/audio_converter_calls.h"
#include "platform/wav_to_m4a.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

extern "C" {
#include <libavformat/avformat.h>
}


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
    // Bytes of a partial frame at the end of the declared data.
    int tail = 0;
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
    data.append(QByteArray(s.tail, '\x01'));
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


namespace {

struct M4aFacts {
    bool opened = false;
    bool aac = false;
    int channels = 0;
    int sampleRate = 0;
    double seconds = 0;
};

// What FFmpeg's demuxer reads from the file.
M4aFacts readM4a(const QString& path) {
    M4aFacts facts;
    AVFormatContext* in = nullptr;
    const QByteArray name = QFile::encodeName(path);
    if (avformat_open_input(&in, name.constData(), nullptr, nullptr) < 0) return facts;
    if (avformat_find_stream_info(in, nullptr) >= 0 && in->nb_streams == 1) {
        const AVStream* stream = in->streams[0];
        facts.opened = true;
        facts.aac = stream->codecpar->codec_id == AV_CODEC_ID_AAC;
        facts.channels = stream->codecpar->ch_layout.nb_channels;
        facts.sampleRate = stream->codecpar->sample_rate;
        facts.seconds = in->duration > 0 ? double(in->duration) / AV_TIME_BASE : 0;
    }
    avformat_close_input(&in);
    return facts;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST(WavToM4a, EncodesAacThatFfmpegReadsBack) {
    struct Case {
        const char* name;
        WavSpec spec;
    };
    const Case cases[] = {
        {"stereo 44100", {.rate = 44100, .channels = 2}},
        {"mono 48000", {.rate = 48000, .channels = 1, .seconds = 1.25}},
        {"odd chunk first", {.oddChunkFirst = true}},
        {"extensible header", {.tag = 0xFFFE}},
        {"partial frame at the end", {.channels = 2, .tail = 3}},
        {"96000", {.rate = 96000, .channels = 1, .seconds = 0.3}},
    };
    korvtest::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString wav = dir.file(QStringLiteral("in.wav"));
        const QString m4a = dir.file(QStringLiteral("out.m4a"));
        writeFile(wav, makeWav(c.spec));
        const WavToM4aResult result = convertWavToM4a(wav, m4a, 64000);
        ASSERT_TRUE(result.ok) << result.error.toStdString();
        const M4aFacts facts = readM4a(m4a);
        ASSERT_TRUE(facts.opened);
        EXPECT_TRUE(facts.aac);
        EXPECT_EQ(facts.channels, c.spec.channels);
        EXPECT_EQ(facts.sampleRate, int(c.spec.rate));
        EXPECT_NEAR(facts.seconds, c.spec.seconds, 0.05);
    }
    // Nothing but the target is left in the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), (QStringList{"in.wav", "out.m4a"}));
}

TEST(WavToM4a, AFailureKeepsAnEarlierFileAndLeavesNoPartialOne) {
    struct Case {
        const char* name;
        QByteArray wav;
        const char* error;
    };
    const Case cases[] = {
        {"8-bit", makeWav({.channels = 1, .bits = 8}), "unsupported_bits_per_sample"},
        {"24-bit", makeWav({.bits = 24}), "unsupported_bits_per_sample"},
        {"22050 Hz", makeWav({.rate = 22050}), "unsupported_sample_rate"},
        {"three channels", makeWav({.channels = 3}), "unsupported_channel_count"},
        {"data before format", makeWav({.dataBeforeFormat = true}), "wav_header_parse_failed"},
        {"not a WAV", QByteArray("hello"), "wav_header_parse_failed"},
        // Shorter than its header says: a cut recording is not a success.
        {"cut data", makeWav({.seconds = 1.0, .cut = 40000}), "input_truncated"},
    };
    korvtest::TempDir dir;
    const QString m4a = dir.file(QStringLiteral("call.m4a"));
    const QByteArray earlier("an earlier recording");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(m4a, earlier);
        const QString wav = dir.file(QStringLiteral("in.wav"));
        writeFile(wav, c.wav);
        const WavToM4aResult result = convertWavToM4a(wav, m4a);
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.toStdString(), c.error);
        EXPECT_EQ(readFile(m4a), earlier);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
    EXPECT_EQ(convertWavToM4a(dir.file(QStringLiteral("missing.wav")), m4a).error.toStdString(), "input_open_failed");
}

TEST(WavToM4a, MakesAMissingTargetFolderOneLevelDeepOnAWorkerThread) {
    korvtest::TempDir dir;
    const QString wav = dir.file(QStringLiteral("in.wav"));
    writeFile(wav, makeWav({}));
    const QString inNewFolder = dir.file(QStringLiteral("new/out.m4a"));
    const WavToM4aResult made = korvtest::runTask(convertWavToM4aAsync(wav, inNewFolder), std::chrono::seconds(60));
    EXPECT_TRUE(made.ok) << made.error.toStdString();
    EXPECT_TRUE(readM4a(inNewFolder).aac);
    const WavToM4aResult deeper = convertWavToM4a(wav, dir.file(QStringLiteral("a/b/out.m4a")));
    EXPECT_EQ(deeper.error.toStdString(), "create_sink_writer_failed");
}

TEST(WavToM4a, TheCallSurfaceChecksItsArgumentsAndAnswersTheOutcome) {
    korvtest::TempDir dir;
    const QString wav = dir.file(QStringLiteral("in.wav"));
    QFile file(wav);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(makeWav({}));
    file.close();
    const QString m4a = dir.file(QStringLiteral("out.m4a"));
    using Kind = AudioConverterAnswer::Kind;
    const korv::Json good{{"wavPath", wav.toStdString()}, {"m4aPath", m4a.toStdString()}};
    const struct {
        const char* label;
        QString method;
        korv::Json args;
        Kind kind;
        const char* message;
    } cases[] = {
        {"another method", QStringLiteral("m4aToWav"), good, Kind::notImplemented, ""},
        {"not a map", QStringLiteral("wavToM4a"), korv::Json::array({wav.toStdString()}), Kind::error, "expected map"},
        {"a path missing", QStringLiteral("wavToM4a"), korv::Json{{"wavPath", wav.toStdString()}}, Kind::error,
         "missing paths"},
        {"a path of another type", QStringLiteral("wavToM4a"), korv::Json{{"wavPath", 5}, {"m4aPath", m4a.toStdString()}},
         Kind::error, "missing paths"},
    };
    for (const auto& c : cases) {
        const AudioConverterAnswer a = korvtest::runTask(handleAudioConverterCall(c.method, c.args));
        EXPECT_EQ(a.kind, c.kind) << c.label;
        if (c.kind == Kind::error) {
            EXPECT_EQ(a.code, QStringLiteral("bad_args")) << c.label;
            EXPECT_EQ(a.message, QString::fromLatin1(c.message)) << c.label;
        }
    }
    EXPECT_FALSE(QFile::exists(m4a));

    // A 64-bit bit rate is cut to its low 32 bits (2^32 + 128000).
    korv::Json wide = good;
    wide["bitrate"] = std::int64_t(4294967296LL + 128000);
    const AudioConverterAnswer done = korvtest::runTask(handleAudioConverterCall(QStringLiteral("wavToM4a"), wide));
    EXPECT_EQ(done.kind, Kind::success);
    EXPECT_TRUE(done.converted);
    EXPECT_TRUE(QFile::exists(m4a));

    // A file that is not there is answered as a failed conversion, not an error.
    korv::Json missing = good;
    missing["wavPath"] = dir.file(QStringLiteral("none.wav")).toStdString();
    const AudioConverterAnswer failed = korvtest::runTask(handleAudioConverterCall(QStringLiteral("wavToM4a"), missing));
    EXPECT_EQ(failed.kind, Kind::success);
    EXPECT_FALSE(failed.converted);
}
