#include "lib_data/http_helpers/http_helper_utils.h"

#include <QStringDecoder>

#include "common/debug_log.h"
#include "common/gzip.h"
#include "common/korv_time_text.h"

namespace http_helper_utils {

QString syncServerTimeZone(korv::TimePoint instant) {
    return korv::formatUtcText(instant + std::chrono::hours(9));
}

QString syncServerTimeZone(const QString& text) {
    const auto parsed = korv::parseDateTime(QStringView(text));
    if (!parsed) return QString();
    return syncServerTimeZone(*parsed);
}

std::optional<korv::Json> decodeGzipResponse(const QByteArray& body) {
    try {
        QByteArray bytes = body;
        if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0x1f &&
            static_cast<unsigned char>(bytes[1]) == 0x8b) {
            auto inflated = korv::gzipDecompress(bytes);
            if (!inflated) throw std::runtime_error("FormatException: Filter error, bad data");
            bytes = std::move(*inflated);
        }
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        (void)strict.decode(bytes);
        if (strict.hasError()) throw std::runtime_error("FormatException: Invalid UTF-8 byte");
        return korv::Json::parse(bytes.constData(), bytes.constData() + bytes.size());
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("❌ 응답 디코딩 실패: ") + QString::fromUtf8(e.what()));
        return std::nullopt;
    }
}

}  // namespace http_helper_utils
