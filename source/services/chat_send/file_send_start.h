#pragma once
// Picked files into chat messages in one room: the room first when it is new,
// the count and size limits, files sorted by kind, images together in one
// bundle or one message per file. Awaited with results collected, or started
// in the background where a failed send marks its bubbles aborted.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/send_result.h"

class QWidget;

inline constexpr int kMaxFilesPerSend = 30;
inline constexpr qint64 kMaxBytesPerSend = 300102400;

// "IMAGE", "DOCUMENT", "ARCHIVE", "VIDEO", "SOUND", "EXECUTEABLE" or "UNDEFINED".
QString contentTypeForFileName(const QString& name);

struct ContentInfo {
    QStringList files;
    QList<korv::Json> info;
};
QCoro::Task<ContentInfo> gen_ContentInfomation(QList<PickedFile> records, QString contentType);

struct FileSendOptions {
    bool bundleImages = false;
    bool isNew = false;
    // Given: every send is awaited and its result appended here.
    std::shared_ptr<QList<SendResult>> collectResults;
};

QCoro::Task<void> apipickFiles_or_shareStart(QWidget* context, KorvChatDataPtr room, QList<PickedFile> files,
                                             FileSendOptions options = {});
