#include "common/audio_converter_calls.h"

#include "common/debug_log.h"
#include "platform/wav_to_m4a.h"

namespace audio_converter_detail {

QString textArgument(const korv::Json& args, const char* key) {
    const auto it = args.find(key);
    if (it == args.end() || !it->is_string()) return {};
    return QString::fromStdString(it->get<std::string>());
}

// A 64-bit integer is cut to its low 32 bits; anything else asks for 64 kbit/s.
qint32 bitrateArgument(const korv::Json& args) {
    const auto it = args.find("bitrate");
    if (it == args.end() || !it->is_number_integer()) return 64000;
    const auto wide = it->is_number_unsigned() ? static_cast<quint64>(it->get<std::uint64_t>())
                                               : static_cast<quint64>(it->get<std::int64_t>());
    return static_cast<qint32>(static_cast<quint32>(wide & 0xFFFFFFFFu));
}

AudioConverterAnswer badArgs(const char* message) {
    AudioConverterAnswer a;
    a.kind = AudioConverterAnswer::Kind::error;
    a.code = QStringLiteral("bad_args");
    a.message = QString::fromLatin1(message);
    return a;
}

}  // namespace audio_converter_detail

QCoro::Task<AudioConverterAnswer> handleAudioConverterCall(QString method, korv::Json args) {
    using namespace audio_converter_detail;
    if (method != QLatin1String("wavToM4a")) co_return AudioConverterAnswer{};
    if (!args.is_object()) co_return badArgs("expected map");
    const QString wavPath = textArgument(args, "wavPath");
    const QString m4aPath = textArgument(args, "m4aPath");
    if (wavPath.isEmpty() || m4aPath.isEmpty()) co_return badArgs("missing paths");
    const qint32 bitrate = bitrateArgument(args);
    const WavToM4aResult result = co_await convertWavToM4aAsync(wavPath, m4aPath, bitrate);
    if (!result.ok && !result.error.isEmpty()) {
        qaivDebugMEDIA(QStringLiteral("[AudioConverter] convert failed: ") + result.error);
    }
    AudioConverterAnswer answer;
    answer.kind = AudioConverterAnswer::Kind::success;
    answer.converted = result.ok;
    co_return answer;
}
