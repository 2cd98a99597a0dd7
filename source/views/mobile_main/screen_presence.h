#pragma once
// The presence signals screens send when the user arrives at or leaves them,
// through the socket service (tests record them instead).
#include <functional>

#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

namespace screen_presence {

using Sender = std::function<QCoro::Task<bool>(korv::Json signal, QString desc)>;
// An empty function restores the socket service.
void setSender(Sender sender);
QCoro::Task<bool> send(korv::Json signal, QString desc);

// Where the user is ("msc"): the page (roomCode) of the group the user looks at.
korv::Json placeSignal(const QString& groupCode, const QString& roomCode, const QString& description);
// Stores the signal as the socket service's place and sends it without
// waiting; a failure is logged under the prefix given.
void announce(korv::Json signal, const QString& description, const QString& failurePrefix);

// "Back at the group list": the signal a group screen sends when it goes
// away, with the description given; stored as the socket service's place.
korv::Json groupListExitSignal(const QString& description);
// Stores the group-list exit signal as the place and sends it without
// waiting, unless nobody is signed in or the program is ending; a failure is
// logged under the prefix given.
void leaveToGroupList(const QString& description, const QString& failurePrefix);

}  // namespace screen_presence
