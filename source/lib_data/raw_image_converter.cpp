#include "lib_data/raw_image_converter.h"

#include <QFileInfo>
#include <QSet>

#include "common/debug_log.h"
#include "lib_data/raw_image_constants.h"

bool isRawImageExtension(const QString& extension) {
    static const QSet<QString> raw{"dng", "heic", "heif", "arw", "cr2", "cr3", "nef", "raf", "rw2", "orf", "srw"};
    QString ext = extension.toLower();
    ext.remove(QLatin1Char('.'));
    return raw.contains(ext);
}

QCoro::Task<RawConvertResult> convertRawToJpegIfNeeded(QString path) {
    if (isRawImageExtension(QFileInfo(path).suffix())) {
        qaivDebugPrint(QStringLiteral("[RAW] Windows에서는 RAW 변환 미지원 - 원본 사용: ") + path);
    }
    co_return RawConvertResult{path, false};
}
