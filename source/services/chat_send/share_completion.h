#pragma once
// The content of a share delivered into one room: a forwarded message, or
// shared items (files through the file send start, texts through the send),
// with every outcome in one report.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/korv_chat_data.h"
#include "models/user.h"
#include "services/chat_send/chat_send_ui.h"
#include "services/chat_send/send_result.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class QWidget;

// Absent or true: go on.
using CanContinue = std::function<bool()>;
inline bool mayContinue(const CanContinue& c) { return !c || c(); }

struct ShareCompletionOptions {
    bool bundleImages = false;
    CanContinue canContinue;
    std::shared_ptr<QList<SendResult>> collectAttachmentResults;
    std::optional<QList<PickedFile>> previewedFiles;
    std::optional<QList<ChatMessagePtr>> reuseAttachmentMessages;
};

// A shared item's path made readable: percent-decoded as UTF-8 when that works.
QString decodeSharedPath(const QString& path);
// The picked-file record of an existing file, none otherwise.
std::optional<PickedFile> pickedFileFromPath(const QString& path);
// "message", then a line break and "path" when the path is set and differs.
QString sharedItemText(const korv::Json& item);

// The reason of a result for a shared file that could not be read.
inline const QString kUnreadableFileReason = QStringLiteral("file_unreadable");

QCoro::Task<ShareReport> share_completion(QWidget* context, KorvChatDataPtr room, User user, ChatMessagePtr message,
                                          std::optional<QList<korv::Json>> items, ShareCompletionOptions options = {});
