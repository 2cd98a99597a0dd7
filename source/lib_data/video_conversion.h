#pragma once
// Compression of a video before it is sent.
#include <QString>
#include <qcoro/qcorotask.h>

namespace korv {
class ProgressNotifier;
}

// Compresses the video and answers the compressed file's path. The holder's
// value rises from 0 to 1 and never goes down. A path with non-ASCII
// characters is compressed from a temporary copy in the documents folder,
// removed afterwards. Fails with "Video compression failed: <error>".
QCoro::Task<QString> convertVideo(QString sourcePath, korv::ProgressNotifier* progress);
