#pragma once
// The converter's call surface for the call recorder: method "wavToM4a" with
// a map of "wavPath", "m4aPath" (UTF-8 paths) and "bitrate" (bits per second).
// Only the main window answers it; further windows have no converter.
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

struct AudioConverterAnswer {
    enum class Kind { success, error, notImplemented };
    Kind kind = Kind::notImplemented;
    bool converted = false;  // with success
    QString code;            // with error
    QString message;         // with error
};

// Answers exactly once: not implemented for another method, "bad_args" for
// arguments that are not a map or lack a path, else the conversion's outcome.
QCoro::Task<AudioConverterAnswer> handleAudioConverterCall(QString method, korv::Json args);
