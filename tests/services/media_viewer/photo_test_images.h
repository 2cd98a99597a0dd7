#pragma once
// Small image files for the photo tests: JPEGs with EXIF blocks (GPS,
// orientation), hand-made headers that claim huge sizes, an animated GIF.
#include <cstdlib>
#include <optional>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QtEndian>
#include <libexif/exif-data.h>
#include <zlib.h>

namespace phototest {

inline QByteArray encoded(const QImage& image, const char* format, int quality = 90) {
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, quality);
    return out;
}

inline QImage filled(int w, int h, QColor colour = QColor(200, 60, 30), QImage::Format f = QImage::Format_RGB32) {
    QImage image(w, h, f);
    image.fill(colour);
    return image;
}

struct ExifSpec {
    std::optional<int> orientation;
    QList<std::pair<quint32, quint32>> latitude;
    std::optional<QByteArray> latitudeRef;
    QList<std::pair<quint32, quint32>> longitude;
    std::optional<QByteArray> longitudeRef;
};

inline void addExifEntry(ExifData* d, ExifIfd ifd, ExifTag tag, ExifFormat format, unsigned long components,
                         const std::function<void(unsigned char*)>& fill) {
    ExifMem* mem = exif_mem_new_default();
    ExifEntry* e = exif_entry_new_mem(mem);
    const unsigned int size = exif_format_get_size(format) * components;
    e->data = static_cast<unsigned char*>(exif_mem_alloc(mem, size));
    e->size = size;
    e->tag = tag;
    e->components = components;
    e->format = format;
    fill(e->data);
    exif_content_add_entry(d->ifd[ifd], e);
    exif_entry_unref(e);
    exif_mem_unref(mem);
}

// The JPEG with an APP1 EXIF segment right after its start marker.
inline QByteArray jpegWithExif(const QByteArray& jpeg, const ExifSpec& spec) {
    ExifData* d = exif_data_new();
    exif_data_set_byte_order(d, EXIF_BYTE_ORDER_INTEL);
    const ExifByteOrder order = EXIF_BYTE_ORDER_INTEL;
    if (spec.orientation)
        addExifEntry(d, EXIF_IFD_0, EXIF_TAG_ORIENTATION, EXIF_FORMAT_SHORT, 1,
                     [&](unsigned char* p) { exif_set_short(p, order, static_cast<ExifShort>(*spec.orientation)); });
    const auto rationals = [&](ExifTag tag, const QList<std::pair<quint32, quint32>>& values) {
        if (values.isEmpty()) return;
        addExifEntry(d, EXIF_IFD_GPS, tag, EXIF_FORMAT_RATIONAL, values.size(), [&](unsigned char* p) {
            for (int i = 0; i < values.size(); ++i) exif_set_rational(p + 8 * i, order, {values[i].first, values[i].second});
        });
    };
    const auto reference = [&](ExifTag tag, const std::optional<QByteArray>& text) {
        if (!text) return;
        addExifEntry(d, EXIF_IFD_GPS, tag, EXIF_FORMAT_ASCII, text->size() + 1,
                     [&](unsigned char* p) { memcpy(p, text->constData(), text->size() + 1); });
    };
    rationals(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE), spec.latitude);
    reference(static_cast<ExifTag>(EXIF_TAG_GPS_LATITUDE_REF), spec.latitudeRef);
    rationals(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE), spec.longitude);
    reference(static_cast<ExifTag>(EXIF_TAG_GPS_LONGITUDE_REF), spec.longitudeRef);
    unsigned char* buf = nullptr;
    unsigned int len = 0;
    exif_data_save_data(d, &buf, &len);
    exif_data_unref(d);
    QByteArray segment("\xFF\xE1", 2);
    const quint16 length = qToBigEndian<quint16>(static_cast<quint16>(len + 2));
    segment.append(reinterpret_cast<const char*>(&length), 2);
    segment.append(reinterpret_cast<const char*>(buf), static_cast<int>(len));
    free(buf);
    return jpeg.left(2) + segment + jpeg.mid(2);
}

// A PNG with a header claiming w x h and no pixels.
inline QByteArray pngHeaderOnly(quint32 w, quint32 h) {
    QByteArray ihdr("IHDR", 4);
    const quint32 bw = qToBigEndian(w), bh = qToBigEndian(h);
    ihdr.append(reinterpret_cast<const char*>(&bw), 4).append(reinterpret_cast<const char*>(&bh), 4);
    ihdr.append(QByteArray("\x08\x02\x00\x00\x00", 5));
    const quint32 crc = qToBigEndian(static_cast<quint32>(
        crc32(0, reinterpret_cast<const Bytef*>(ihdr.constData()), static_cast<uInt>(ihdr.size()))));
    const quint32 len = qToBigEndian(static_cast<quint32>(13));
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out.append(reinterpret_cast<const char*>(&len), 4).append(ihdr).append(reinterpret_cast<const char*>(&crc), 4);
    // An empty pixel chunk: the header reads, the pixels do not.
    const quint32 zero = 0;
    const quint32 idatCrc = qToBigEndian(static_cast<quint32>(crc32(0, reinterpret_cast<const Bytef*>("IDAT"), 4)));
    out.append(reinterpret_cast<const char*>(&zero), 4).append("IDAT", 4).append(reinterpret_cast<const char*>(&idatCrc), 4);
    return out;
}

// Two 1x1 frames.
inline QByteArray animatedGif() {
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 255, 255, 255,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0,
        0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

}  // namespace phototest
