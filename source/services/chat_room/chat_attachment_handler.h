#pragma once
// The room screen's attachment flow: pick images or files, show them in the
// preview sheet and hand the chosen ones to the outgoing pipeline while
// placeholder bubbles stand in the room at once. Each placeholder publishes an
// upload-progress handle; a bounded poll removes it as soon as the pipeline's
// own message for it is in the room (or the send was reported aborted).
// Drops, pastes and resends of failed attachment bubbles enter through
// sendAttachmentsWithOptimistic too.
#include <functional>
#include <memory>

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"
#include "services/chat_send/chat_send_ui.h"

class QWidget;
class ChatMessageListController;
class ChatAttachmentPreviewRequest;

// How the flow touches the room's list; built once per open room.
struct OptimisticAttachmentHooks {
    std::function<void(const ChatMessagePtr&)> onOptimisticSend;
    std::function<void(const QString& tempCode)> removeOptimistic;
    std::function<void()> syncFromDriver;
    // The outgoing pipeline's start (files, bundle flag); empty: apipickFiles_or_shareStart.
    std::function<QCoro::Task<void>(QWidget*, KorvChatDataPtr, QList<PickedFile>, bool)> startSend;

    // The room's hooks over its list controller (each a no-op once it is
    // gone): onOptimisticSend adds the bubble and, on the next turn of the
    // loop, calls scrollToBottom so that it is in view. The screen hands the
    // same onOptimisticSend to its composer.
    static OptimisticAttachmentHooks forListController(ChatMessageListController* controller,
                                                       std::function<void()> scrollToBottom);
};

// Completes when the placeholders are gone; pipeline errors pass on after clean-up.
QCoro::Task<void> sendAttachmentsWithOptimistic(QWidget* context, KorvChatDataPtr chatData, QList<PickedFile> files,
                                                bool bundleImages, OptimisticAttachmentHooks hooks);
QCoro::Task<void> pickAndSendImages(QWidget* context, KorvChatDataPtr chatData, OptimisticAttachmentHooks hooks);
QCoro::Task<void> pickAndSendFiles(QWidget* context, KorvChatDataPtr chatData, OptimisticAttachmentHooks hooks);
// Sends files by local path again without a preview; false when none could be prepared.
QCoro::Task<bool> retryAttachmentPaths(QWidget* context, KorvChatDataPtr chatData, QStringList paths,
                                       bool bundleImages, OptimisticAttachmentHooks hooks);

namespace chat_attachment_handler {

inline constexpr int kReconcilePollMs = 400;
inline constexpr int kReconcileDeadlineSeconds = 120;
inline constexpr int kDelayedNoticeSeconds = 30;
inline constexpr int kLateFetchDelaySeconds = 2;

struct ClassifiedFiles {
    QList<PickedFile> images, videos, sounds, documents, archives, executeables, undefineds;
};
ClassifiedFiles classifyForOptimistic(const QList<PickedFile>& files);

struct OptimisticTempRef {
    QString tempCode;
    ChatMessagePtr message;
};
// The placeholders in kind order: images (one bundle or one each), videos,
// sounds, documents, archives, executables, others.
QCoro::Task<QList<OptimisticTempRef>> buildOptimisticTemps(KorvChatDataPtr chatData, ClassifiedFiles classified,
                                                           bool bundleImages);
// "temporary_code_<ms>_<five digits>".
QString newTemporaryCode();
// The non-empty "file" paths of all attachment lists, in list order.
QStringList tempFilePaths(const ChatMessage& message);
// Optimistic codes the pipeline stamped on messages of the room or the pool.
QSet<QString> collectSettledOptimisticCodes(const KorvChatDataPtr& chatData);
// Records for the existing files among the paths (repeats kept); image bytes are read by the pipeline.
QList<PickedFile> bakeFromPaths(const QStringList& paths);
// The preview, then the send, while the request stays ready.
QCoro::Task<void> previewAndSend(QWidget* context, KorvChatDataPtr chatData, QList<PickedFile> files,
                                 OptimisticAttachmentHooks hooks, const ChatAttachmentPreviewRequest& request);

}  // namespace chat_attachment_handler
