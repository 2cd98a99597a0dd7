#pragma once
// Image, layout and platform questions that shared screens ask on every
// platform; on the desktop several are fixed answers.
#include <optional>

#include <qcoro/qcorotask.h>
#include <QMap>
#include <QSizeF>
#include <QString>
#include <QtGlobal>

class QWidget;

// Pixel size of the first frame of an image file; none when it is not a readable image.
QCoro::Task<std::optional<QSizeF>> getImageFileSize(QString filePath);
// 32-bit ARGB colour of one pixel of a network image; x or y of -1 is the
// last column or row. 0 (transparent) for an address that is not http(s),
// without loading. Throws std::runtime_error when loading fails or the
// point lies outside the image.
QCoro::Task<quint32> getPixel(QString imageUrl, int x, int y);
// The four corners: "topleft", "topright", "bottomleft", "bottomright".
QCoro::Task<QMap<QString, quint32>> getPixelColorFromImage(QString imageUrl);

bool isPhoneLayout(const QWidget* context);
QCoro::Task<bool> isTablet();
bool isiPadOS();
// Hides the on-screen keyboard; false where there is none to hide.
QCoro::Task<bool> hideKeyboard();
// Empties the cache of downloaded images and files.
QCoro::Task<void> clearAppCacheAll();
// Lets the user pick one image file; none when cancelled.
QCoro::Task<std::optional<QString>> desktop_imagePicker();
