#pragma once
// Sharing content to rooms and people: the files previewed, the recipients
// picked (unless a room is given), every target served one after the other
// (plain texts to several targets in batches), one progress overlay, and the
// outcome told to the user, failed targets by name.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "models/user.h"
#include "services/chat_send/share_completion.h"

class QWidget;

enum class ShareToFriendResult { cancelled, external, sentInApp };

struct ShareToFriendOptions {
    CanContinue canContinue;
    ChatMessagePtr chatMessage;
    std::optional<QList<korv::Json>> datalist;
    QString targetRoomCode;
};

// The outcome of the last share that ran to its end (for its caller and tests).
struct ShareOutcome {
    QList<KorvChatDataPtr> rooms;
    ShareReport report;
    QString text;
};

QCoro::Task<ShareToFriendResult> shareTofriend(QWidget* context, User sharer, ShareToFriendOptions options,
                                               ShareOutcome* outcome = nullptr);

// The completion text: the rooms sent to, or the counts and the targets that failed.
QString _showShareCompletedSnack(const QList<KorvChatDataPtr>& rooms, const ShareReport& report);
// Messages of the first target whose uploads later targets forward; none when any cannot be used.
std::optional<QList<ChatMessagePtr>> _resolveUploadedAttachments(const QList<SendResult>& collected);
bool _ensureAttachmentFilenames(ChatMessage& message);
