#pragma once
// What is known about an attached image's content (recognised text, labels,
// barcodes, where the photo was taken) and its JSON form, which travels inside
// attachment maps under "imageAnalysis"; the service that computes it from a
// file (today: the GPS position of the photo's EXIF data).
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"

struct OcrResult {
    QString text;
    std::optional<QString> language;
    std::optional<QList<korv::Json>> blocks;
    korv::Json toJson() const;
    static OcrResult fromJson(const korv::Json& map);
};

struct BarcodeResult {
    QString type = QStringLiteral("unknown");
    QString value;
    korv::Json toJson() const;
    static BarcodeResult fromJson(const korv::Json& map);
};

struct LocationResult {
    double latitude = 0;
    double longitude = 0;
    std::optional<QString> address;
    korv::Json toJson() const;
    static LocationResult fromJson(const korv::Json& map);
};

struct ImageAnalysisResult {
    std::optional<OcrResult> ocr;
    QList<korv::Json> labels;
    QList<BarcodeResult> barcodes;
    std::optional<LocationResult> location;
    qint64 analysisVersion = 1;
    korv::TimePoint analyzedAt = korv::nowMicros();

    korv::Json toJson() const;
    // Reads "imageAnalysis" of an attachment map, or the map itself; throws
    // std::invalid_argument on parts of the wrong kind.
    static ImageAnalysisResult fromJson(const korv::Json& map);
    bool hasData() const;
};

namespace image_analysis {
// "2026-12-18T04:01:17.123Z", microseconds only when not zero.
QString isoUtc(korv::TimePoint t);
// Degrees from three EXIF rationals and the reference text; none when unusable.
std::optional<double> exifCoordinate(const QList<std::pair<quint32, quint32>>& rationals, const QString& reference);
// The text the information dialog lists (heading already localized).
QString infoText(const QString& heading, const std::optional<QString>& url,
                 const std::optional<ImageAnalysisResult>& analysis, const QString& noneText);
// {a: b, c: [d]}: the plain text form "Copy JSON" puts on the clipboard.
QString plainJsonText(const korv::Json& value);
}  // namespace image_analysis

class ExifLocationAnalyzer {
public:
    // Never throws: unreadable files and malformed EXIF give none.
    static std::optional<LocationResult> analyzeBytes(const QByteArray& bytes);
    QCoro::Task<std::optional<LocationResult>> analyze(QString path);
};

class ImageIntelligenceService {
public:
    static ImageIntelligenceService& instance();
    // None when nothing was found or the analysis failed.
    QCoro::Task<std::optional<ImageAnalysisResult>> analyze(QString path);

private:
    ExifLocationAnalyzer _location;
};
