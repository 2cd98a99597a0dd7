#include "services/media_viewer/image_analysis.h"

#include <cmath>
#include <stdexcept>

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTimeZone>
#include <QtConcurrent/QtConcurrent>
#include <libexif/exif-data.h>
#include <qcoro/qcorofuture.h>

#include "common/debug_log.h"

using korv::Json;

namespace {

std::string analysisUtf8(const QString& s) { return s.toStdString(); }
QString analysisText(const Json& v) { return QString::fromStdString(v.get<std::string>()); }

std::optional<QString> analysisOptionalText(const Json& map, const char* key) {
    if (!map.contains(key) || map[key].is_null()) return std::nullopt;
    if (!map[key].is_string()) throw std::invalid_argument(std::string("imageAnalysis.") + key);
    return analysisText(map[key]);
}

double analysisNumber(const Json& map, const char* key) {
    if (!map.contains(key) || !map[key].is_number()) throw std::invalid_argument(std::string("imageAnalysis.") + key);
    return map[key].get<double>();
}

korv::TimePoint analysisParseIso(const QString& text) {
    // Qt keeps milliseconds: the microsecond digits are read separately.
    static const QRegularExpression fraction(QStringLiteral("\\.(\\d{1,6})"));
    QString base = text;
    qint64 micros = 0;
    const auto m = fraction.match(text);
    if (m.hasMatch()) {
        micros = m.captured(1).leftJustified(6, QLatin1Char('0')).toLongLong();
        base = text.left(m.capturedStart()) + text.mid(m.capturedEnd());
    }
    QDateTime dt = QDateTime::fromString(base, Qt::ISODate);
    if (!dt.isValid()) throw std::invalid_argument("imageAnalysis.analyzedAt");
    const qint64 seconds = dt.toSecsSinceEpoch();
    return korv::TimePoint(korv::Micros(seconds * 1000000 + micros));
}

QString analysisClock(korv::TimePoint t, bool utc) {
    const qint64 us = t.time_since_epoch().count();
    const qint64 seconds = us >= 0 ? us / 1000000 : (us - 999999) / 1000000;
    const qint64 rest = us - seconds * 1000000;
    const QDateTime dt = utc ? QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc())
                             : QDateTime::fromSecsSinceEpoch(seconds);
    QString out = dt.toString(utc ? QStringLiteral("yyyy-MM-ddTHH:mm:ss") : QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    out += QLatin1Char('.') + QString::number(rest / 1000).rightJustified(3, QLatin1Char('0'));
    if (rest % 1000) out += QString::number(rest % 1000).rightJustified(3, QLatin1Char('0'));
    return out;
}

}  // namespace

Json OcrResult::toJson() const {
    Json out = Json::object();
    out["text"] = analysisUtf8(text);
    if (language) out["language"] = analysisUtf8(*language);
    if (blocks && !blocks->isEmpty()) {
        Json list = Json::array();
        for (const Json& b : *blocks) list.push_back(b);
        out["blocks"] = std::move(list);
    }
    return out;
}

OcrResult OcrResult::fromJson(const Json& map) {
    if (!map.is_object()) throw std::invalid_argument("imageAnalysis.ocr");
    OcrResult out;
    out.text = analysisOptionalText(map, "text").value_or(QString());
    out.language = analysisOptionalText(map, "language");
    if (map.contains("blocks") && !map["blocks"].is_null()) {
        if (!map["blocks"].is_array()) throw std::invalid_argument("imageAnalysis.ocr.blocks");
        QList<Json> blocks;
        for (const Json& b : map["blocks"]) {
            if (!b.is_object()) throw std::invalid_argument("imageAnalysis.ocr.blocks");
            blocks << b;
        }
        out.blocks = std::move(blocks);
    }
    return out;
}

Json BarcodeResult::toJson() const { return Json{{"type", analysisUtf8(type)}, {"value", analysisUtf8(value)}}; }

BarcodeResult BarcodeResult::fromJson(const Json& map) {
    if (!map.is_object()) throw std::invalid_argument("imageAnalysis.barcodes");
    BarcodeResult out;
    out.type = analysisOptionalText(map, "type").value_or(QStringLiteral("unknown"));
    out.value = analysisOptionalText(map, "value").value_or(QString());
    return out;
}

Json LocationResult::toJson() const {
    Json out = Json::object();
    out["lat"] = std::isfinite(latitude) ? latitude : 0.0;
    out["lng"] = std::isfinite(longitude) ? longitude : 0.0;
    if (address) out["address"] = analysisUtf8(*address);
    return out;
}

LocationResult LocationResult::fromJson(const Json& map) {
    if (!map.is_object()) throw std::invalid_argument("imageAnalysis.location");
    LocationResult out;
    out.latitude = analysisNumber(map, "lat");
    out.longitude = analysisNumber(map, "lng");
    out.address = analysisOptionalText(map, "address");
    return out;
}

Json ImageAnalysisResult::toJson() const {
    Json out = Json::object();
    if (ocr) out["ocr"] = ocr->toJson();
    if (!labels.isEmpty()) {
        Json list = Json::array();
        for (const Json& l : labels) list.push_back(l);
        out["labels"] = std::move(list);
    }
    if (!barcodes.isEmpty()) {
        Json list = Json::array();
        for (const BarcodeResult& b : barcodes) list.push_back(b.toJson());
        out["barcodes"] = std::move(list);
    }
    if (location) out["location"] = location->toJson();
    out["analysisVersion"] = analysisVersion;
    out["analyzedAt"] = analysisUtf8(image_analysis::isoUtc(analyzedAt));
    return out;
}

ImageAnalysisResult ImageAnalysisResult::fromJson(const Json& outer) {
    if (!outer.is_object()) throw std::invalid_argument("imageAnalysis");
    const Json& map = outer.contains("imageAnalysis") ? outer["imageAnalysis"] : outer;
    if (!map.is_object()) throw std::invalid_argument("imageAnalysis");
    ImageAnalysisResult out;
    if (map.contains("ocr") && !map["ocr"].is_null()) out.ocr = OcrResult::fromJson(map["ocr"]);
    if (map.contains("labels") && !map["labels"].is_null()) {
        if (!map["labels"].is_array()) throw std::invalid_argument("imageAnalysis.labels");
        for (const Json& l : map["labels"]) {
            if (l.is_object()) {
                out.labels << l;
            } else {
                const std::string text = l.is_string() ? l.get<std::string>() : l.dump();
                out.labels << Json{{"label", text}, {"confidence", 1.0}};
            }
        }
    }
    if (map.contains("barcodes") && !map["barcodes"].is_null()) {
        if (!map["barcodes"].is_array()) throw std::invalid_argument("imageAnalysis.barcodes");
        for (const Json& b : map["barcodes"]) out.barcodes << BarcodeResult::fromJson(b);
    }
    if (map.contains("location") && !map["location"].is_null())
        out.location = LocationResult::fromJson(map["location"]);
    if (map.contains("analysisVersion") && !map["analysisVersion"].is_null()) {
        if (!map["analysisVersion"].is_number_integer()) throw std::invalid_argument("imageAnalysis.analysisVersion");
        out.analysisVersion = map["analysisVersion"].get<qint64>();
    }
    if (const auto at = analysisOptionalText(map, "analyzedAt")) out.analyzedAt = analysisParseIso(*at);
    return out;
}

bool ImageAnalysisResult::hasData() const {
    return (ocr && !ocr->text.isEmpty()) || !labels.isEmpty() || !barcodes.isEmpty() || location.has_value();
}

namespace image_analysis {

QString isoUtc(korv::TimePoint t) { return analysisClock(t, true) + QLatin1Char('Z'); }

std::optional<double> exifCoordinate(const QList<std::pair<quint32, quint32>>& rationals, const QString& reference) {
    if (rationals.size() < 3) return std::nullopt;
    double parts[3];
    for (int i = 0; i < 3; ++i) {
        parts[i] = double(rationals[i].first) / double(rationals[i].second);
        if (!std::isfinite(parts[i])) return std::nullopt;
    }
    double value = parts[0] + parts[1] / 60 + parts[2] / 3600;
    if (!std::isfinite(value)) return std::nullopt;
    if (reference == QLatin1String("S") || reference == QLatin1String("W")) value = -value;
    return value;
}

QString plainJsonText(const Json& value) {
    if (value.is_object()) {
        QStringList parts;
        for (auto it = value.begin(); it != value.end(); ++it)
            parts << QString::fromStdString(it.key()) + QStringLiteral(": ") + plainJsonText(it.value());
        return QLatin1Char('{') + parts.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    if (value.is_array()) {
        QStringList parts;
        for (const Json& v : value) parts << plainJsonText(v);
        return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    if (value.is_string()) return QString::fromStdString(value.get<std::string>());
    return QString::fromStdString(value.dump());
}

QString infoText(const QString& heading, const std::optional<QString>& url,
                 const std::optional<ImageAnalysisResult>& analysis, const QString& noneText) {
    QStringList lines{heading, QString()};
    if (url) lines << QStringLiteral("URL: ") + *url << QString();
    if (!analysis || !analysis->hasData()) {
        lines << noneText;
        return lines.join(QLatin1Char('\n'));
    }
    const ImageAnalysisResult& a = *analysis;
    if (a.ocr) {
        lines << QStringLiteral("━━━ OCR (") + a.ocr->language.value_or(QStringLiteral("?")) + QStringLiteral(") ━━━");
        lines << (a.ocr->text.size() > 200 ? a.ocr->text.left(200) + QStringLiteral("...") : a.ocr->text);
        lines << QString();
    }
    if (!a.labels.isEmpty()) {
        lines << QStringLiteral("━━━ Labels ━━━");
        for (const Json& l : a.labels) {
            if (l.is_object()) {
                const QString name = l.contains("label") && l["label"].is_string() ? analysisText(l["label"])
                                                                                    : plainJsonText(l.value("label", Json()));
                const double c = l.contains("confidence") && l["confidence"].is_number() ? l["confidence"].get<double>() : 0;
                lines << QStringLiteral("  ") + name + QStringLiteral(" (") + QString::number(std::llround(c * 100)) +
                             QStringLiteral("%)");
            } else {
                lines << QStringLiteral("  ") + plainJsonText(l);
            }
        }
        lines << QString();
    }
    if (!a.barcodes.isEmpty()) {
        lines << QStringLiteral("━━━ Barcodes ━━━");
        for (const BarcodeResult& b : a.barcodes) lines << QStringLiteral("  ") + b.type + QStringLiteral(": ") + b.value;
        lines << QString();
    }
    if (a.location) {
        lines << QStringLiteral("━━━ Location ━━━");
        lines << QStringLiteral("GPS: ") + QString::number(a.location->latitude, 'f', 6) + QStringLiteral(", ") +
                     QString::number(a.location->longitude, 'f', 6);
        if (a.location->address) lines << QStringLiteral("Address: ") + *a.location->address;
        lines << QString();
    }
    lines << QStringLiteral("Version: ") + QString::number(a.analysisVersion);
    lines << QStringLiteral("Analyzed: ") + analysisClock(a.analyzedAt, false);
    return lines.join(QLatin1Char('\n'));
}

}  // namespace image_analysis

std::optional<LocationResult> ExifLocationAnalyzer::analyzeBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return std::nullopt;
    ExifData* data = exif_data_new_from_data(reinterpret_cast<const unsigned char*>(bytes.constData()),
                                             static_cast<unsigned int>(bytes.size()));
    if (!data) return std::nullopt;
    const ExifByteOrder order = exif_data_get_byte_order(data);
    ExifContent* gps = data->ifd[EXIF_IFD_GPS];
    const auto coordinate = [gps, order](ExifTag valueTag, ExifTag refTag) -> std::optional<double> {
        ExifEntry* value = gps ? exif_content_get_entry(gps, valueTag) : nullptr;
        if (!value || value->format != EXIF_FORMAT_RATIONAL || value->components < 3 ||
            value->size < 3 * exif_format_get_size(EXIF_FORMAT_RATIONAL))
            return std::nullopt;
        QList<std::pair<quint32, quint32>> rationals;
        for (int i = 0; i < 3; ++i) {
            const ExifRational r = exif_get_rational(value->data + i * exif_format_get_size(EXIF_FORMAT_RATIONAL), order);
            rationals.push_back({r.numerator, r.denominator});
        }
        QString reference;
        if (ExifEntry* ref = exif_content_get_entry(gps, refTag)) {
            char text[64] = {0};
            exif_entry_get_value(ref, text, sizeof text);
            reference = QString::fromLatin1(text).trimmed();
        }
        return image_analysis::exifCoordinate(rationals, reference);
    };
    const auto lat = coordinate(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF));
    const auto lng = coordinate(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF));
    exif_data_unref(data);
    if (!lat || !lng) return std::nullopt;
    return LocationResult{*lat, *lng, std::nullopt};
}

QCoro::Task<std::optional<LocationResult>> ExifLocationAnalyzer::analyze(QString path) {
    QFuture<std::optional<LocationResult>> reading = QtConcurrent::run([path]() -> std::optional<LocationResult> {
        QFile file(path);
        // EXIF lives in the first segments; a bounded read keeps memory small.
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return analyzeBytes(file.read(4 * 1024 * 1024));
    });
    std::optional<LocationResult> found = co_await reading;
    co_return found;
}

ImageIntelligenceService& ImageIntelligenceService::instance() {
    static ImageIntelligenceService service;
    return service;
}

QCoro::Task<std::optional<ImageAnalysisResult>> ImageIntelligenceService::analyze(QString path) {
    try {
        QCoro::Task<std::optional<LocationResult>> reading = _location.analyze(path);
        std::optional<LocationResult> location = co_await std::move(reading);
        ImageAnalysisResult result;
        result.location = location;
        if (result.hasData()) co_return result;
        co_return std::nullopt;
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[ImageIntelligence] 분석 실패: ") + QString::fromUtf8(e.what()));
    }
    co_return std::nullopt;
}
