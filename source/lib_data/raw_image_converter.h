#pragma once
// Turning a camera RAW or HEIF file into something every screen can show.
// On the desktop no conversion is made: the original is used.
#include <QString>
#include <qcoro/qcorotask.h>

struct RawConvertResult {
    QString path;            // the file to use
    bool converted = false;  // whether a converted copy was made
};

QCoro::Task<RawConvertResult> convertRawToJpegIfNeeded(QString path);
