#pragma once
// Changes of a box on the server, each announced to the box's members with a
// box task signal ("BOXMESSAGE") once the server took it. A change the server
// refused (or did not answer) keeps the old value in memory and sends
// nothing; a signal's recipients are always a new list, never the box's own
// receiver list.
#include <functional>
#include <optional>

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"
#include "lib_data/http_helpers/http_box_helper.h"
#include "views/desktop_main/box/models/box_decisions.h"
#include "views/desktop_main/box/models/box_main.h"

namespace box_updates {

// Sends one task signal (recipients, data); the socket service by default.
using SignalSender = std::function<QCoro::Task<void>(QStringList recipients, korv::Json data)>;
SignalSender& signalSender();

// Receivers plus owner, in a new list.
QStringList receiversPlusOwner(const BoxMain& box);
korv::Json signalData(const BoxMain& box, const char* method);

// One field of the boxes on the server, then the pool synced; the server's
// answer or none.
QCoro::Task<std::optional<korv::Json>> updateBox(QList<BoxMain> boxes, QString field, QString value);

QCoro::Task<bool> updateStatusCode(BoxPtr box, QString status);
QCoro::Task<bool> updateProperties(BoxPtr box, QString properties);
QCoro::Task<bool> updateApprovalProperties(BoxPtr box, QString properties);
QCoro::Task<bool> updateDel_yn(BoxPtr box);
QCoro::Task<bool> updateType(BoxPtr box, QString type);
QCoro::Task<bool> updateTags(BoxPtr box, QStringList tags);
QCoro::Task<bool> updateDescription(BoxPtr box, QString description);
QCoro::Task<bool> updateTitle(BoxPtr box, QString title);
QCoro::Task<bool> updateNotifyOnResponse(BoxPtr box, bool notify);
QCoro::Task<BoxDeadlineResult> updateSubmissionDeadline(BoxPtr box, std::optional<korv::TimePoint> deadline);
// The whole box saved; "STATUS" to its receivers and owner.
QCoro::Task<std::optional<korv::Json>> saveBoxDocument(BoxPtr box, std::optional<QStringList> attachedHashes);

// Takes the box back to private: out of the pool, announced to the whole group.
QCoro::Task<bool> unshareToPrivate(BoxPtr box);
// Sends the box to its receivers; "NEW_BOXMESSAGE" unless a chat message carries it.
QCoro::Task<std::optional<korv::Json>> sendBoxMessage(BoxPtr box, bool sendChat, std::optional<QStringList> targetRoomCodes,
                                                      SetBoxMessageOptions options);
// Saves a private copy of the box (a temporary code, "PRIVATE", no deadline,
// the title marked as a copy) without waiting.
void duplicate(const BoxMain& box);

// The checker's comment on a response: set only once the server took it.
QCoro::Task<bool> updateTComment(BoxResponsePtr response, QString text);

}  // namespace box_updates
