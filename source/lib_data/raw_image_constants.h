#pragma once
// Camera RAW and HEIF image files.
#include <QString>

// True for dng, heic, heif, arw, cr2, cr3, nef, raf, rw2, orf and srw, in any
// case and with or without dots.
bool isRawImageExtension(const QString& extension);
