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

// The checker's comment on a response: set only once the server took it.
QCoro::Task<bool> updateTComment(BoxResponsePtr response, QString text);

}  // namespace box_updates
