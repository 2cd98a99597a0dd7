#pragma once
// Size and border colour of a web image, for letterboxing link previews.
#include <qcoro/qcorotask.h>
#include <QString>

#include "common/korv_json.h"

class QImage;

namespace transfer_helper {

// Downloads the image and answers {"width", "height", "edge": {"r", "g", "b",
// "a"}}, the edge being the average colour of the border pixels. A non-200
// answer or an undecodable body gives 100 x 100 with a transparent black edge.
// Throws when the request cannot be made (including refused local addresses).
QCoro::Task<korv::Json> getImageSizeAndEdgeColor(QString url);

// The same answer for a decoded image (the default one for a null image).
korv::Json imageSizeAndEdgeColor(const QImage& image);

}  // namespace transfer_helper
