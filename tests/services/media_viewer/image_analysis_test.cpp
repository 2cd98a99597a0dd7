// The image analysis record and its JSON form, GPS positions read from EXIF,
// and the text of the information dialog.
#include <gtest/gtest.h>

#include <QFile>

#include "photo_test_images.h"
#include "services/media_viewer/image_analysis.h"
#include "support/task_runner.h"
#include "support/temp_dir.h"

using korv::Json;

namespace {
korv::TimePoint at(qint64 micros) { return korv::TimePoint(korv::Micros(micros)); }
}  // namespace

TEST(ImageAnalysis, WritesOnlyThePartsThatArePresent) {
    ImageAnalysisResult onlyPlace;
    onlyPlace.location = LocationResult{37.5, 127.25, std::nullopt};
    onlyPlace.analyzedAt = at(1'700'000'000'123'000);
    EXPECT_EQ(onlyPlace.toJson().dump(),
              R"({"location":{"lat":37.5,"lng":127.25},"analysisVersion":1,"analyzedAt":"2023-11-14T22:13:20.123Z"})");
    onlyPlace.analyzedAt = at(1'700'000'000'123'456);
    EXPECT_EQ(onlyPlace.toJson()["analyzedAt"], "2023-11-14T22:13:20.123456Z");
    onlyPlace.location->latitude = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(onlyPlace.toJson()["location"]["lat"], 0.0);

    ImageAnalysisResult emptyText;
    emptyText.ocr = OcrResult{};
    EXPECT_TRUE(emptyText.toJson().contains("ocr"));
    EXPECT_FALSE(emptyText.hasData());
}

TEST(ImageAnalysis, ReadsAttachmentMapsAndBareAnalyses) {
    const ImageAnalysisResult labels = ImageAnalysisResult::fromJson(Json{{"labels", {"cat"}}});
    ASSERT_EQ(labels.labels.size(), 1);
    EXPECT_EQ(labels.labels[0].dump(), R"({"label":"cat","confidence":1.0})");
    EXPECT_TRUE(labels.hasData());

    const Json attachment = {{"file", "x"},
                             {"imageAnalysis",
                              {{"barcodes", {{{"value", "123"}}}},
                               {"analysisVersion", 2},
                               {"analyzedAt", "2023-11-14T22:13:20.123456Z"}}}};
    const ImageAnalysisResult read = ImageAnalysisResult::fromJson(attachment);
    ASSERT_EQ(read.barcodes.size(), 1);
    EXPECT_EQ(read.barcodes[0].type, QStringLiteral("unknown"));
    EXPECT_EQ(read.analysisVersion, 2);
    EXPECT_EQ(read.analyzedAt, at(1'700'000'000'123'456));
    EXPECT_EQ(ImageAnalysisResult::fromJson(read.toJson()).toJson(), read.toJson());

    for (const Json& bad : {Json{{"location", {{"lat", "north"}, {"lng", 1}}}}, Json{{"analyzedAt", "yesterday"}},
                            Json{{"labels", "cat"}}})
        EXPECT_THROW(ImageAnalysisResult::fromJson(bad), std::invalid_argument) << bad.dump();
}

TEST(ImageAnalysis, CoordinatesFromExifRationals) {
    using R = QList<std::pair<quint32, quint32>>;
    struct Case {
        R rationals;
        QString reference;
        std::optional<double> want;
    } cases[] = {
        {{{37, 1}, {30, 1}, {0, 1}}, QStringLiteral("N"), 37.5},
        {{{37, 1}, {30, 1}, {0, 1}}, QStringLiteral("S"), -37.5},
        {{{37, 1}, {30, 1}, {0, 1}}, QString(), 37.5},
        {{{127, 1}, {0, 1}, {36, 1}}, QStringLiteral("W"), -127.01},
        {{{37, 1}, {30, 1}}, QStringLiteral("N"), std::nullopt},
        {{{37, 0}, {30, 1}, {0, 1}}, QStringLiteral("N"), std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = image_analysis::exifCoordinate(c.rationals, c.reference);
        ASSERT_EQ(got.has_value(), c.want.has_value());
        if (got) EXPECT_DOUBLE_EQ(*got, *c.want);
    }
}

TEST(ImageAnalysis, ServiceFindsTheGpsPositionOfAPhotoOrNothing) {
    korvtest::TempDir dir;
    const QByteArray plain = phototest::encoded(phototest::filled(16, 16), "JPEG");
    const auto write = [&dir](const QString& name, const QByteArray& bytes) {
        QFile f(dir.file(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    };
    const QString withGps = write(QStringLiteral("gps.jpg"),
                                  phototest::jpegWithExif(plain, {.latitude = {{37, 1}, {30, 1}, {0, 1}},
                                                                  .latitudeRef = "S",
                                                                  .longitude = {{127, 1}, {0, 1}, {0, 1}},
                                                                  .longitudeRef = "E"}));
    const auto found = korvtest::runTask(ImageIntelligenceService::instance().analyze(withGps));
    ASSERT_TRUE(found.has_value());
    EXPECT_DOUBLE_EQ(found->location->latitude, -37.5);
    EXPECT_DOUBLE_EQ(found->location->longitude, 127.0);

    const QString onlyOrientation = write(QStringLiteral("o.jpg"), phototest::jpegWithExif(plain, {.orientation = 1}));
    EXPECT_FALSE(korvtest::runTask(ImageIntelligenceService::instance().analyze(onlyOrientation)).has_value());
    EXPECT_FALSE(korvtest::runTask(ImageIntelligenceService::instance().analyze(write(QStringLiteral("n.jpg"), plain))));
    EXPECT_FALSE(korvtest::runTask(ImageIntelligenceService::instance().analyze(dir.file(QStringLiteral("missing")))));
    EXPECT_FALSE(ExifLocationAnalyzer::analyzeBytes(QByteArray("\xFF\xD8\xFF\xE1\x00\x10Exif\0\0garbage", 20)));
}

TEST(ImageAnalysis, InformationTextCutsLongOcrAndRoundsConfidence) {
    ImageAnalysisResult a;
    a.ocr = OcrResult{QString(200, QLatin1Char('a')), std::nullopt, std::nullopt};
    a.labels = {Json{{"label", "cat"}, {"confidence", 0.876}}};
    a.location = LocationResult{37.5, 127.0, QStringLiteral("Seoul")};
    QString text = image_analysis::infoText(QStringLiteral("Stored"), QStringLiteral("https://h/x"), a, QStringLiteral("none"));
    EXPECT_TRUE(text.contains(QStringLiteral("━━━ OCR (?) ━━━\n") + QString(200, QLatin1Char('a')) + QLatin1Char('\n')));
    EXPECT_TRUE(text.contains(QStringLiteral("  cat (88%)")));
    EXPECT_TRUE(text.contains(QStringLiteral("GPS: 37.500000, 127.000000\nAddress: Seoul")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("Stored\n\nURL: https://h/x\n\n")));
    a.ocr->text = QString(201, QLatin1Char('b'));
    text = image_analysis::infoText(QStringLiteral("H"), std::nullopt, a, QStringLiteral("none"));
    EXPECT_TRUE(text.contains(QString(200, QLatin1Char('b')) + QStringLiteral("...\n")));
    EXPECT_EQ(image_analysis::infoText(QStringLiteral("H"), std::nullopt, std::nullopt, QStringLiteral("none")),
              QStringLiteral("H\n\nnone"));
    EXPECT_EQ(image_analysis::plainJsonText(Json{{"a", {1, "b"}}, {"c", {{"d", true}}}}), QStringLiteral("{a: [1, b], c: {d: true}}"));
}
