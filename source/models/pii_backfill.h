#pragma once
// Re-examines stored messages checked by an older personal-data detector (or
// never), a slice at a time, writing them back in batches of 100: once after
// a cold start filled the pool, and on demand for one room.
#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "platform/async.h"

class ChatMessage;
using ChatMessagePtr = std::shared_ptr<ChatMessage>;
class StartupReleaseGate;

// Armed by the cold start before its first phase, released when it ends.
StartupReleaseGate& coldStartUiReleaseGate();

QCoro::Task<void> piiBackfillMessages(QList<ChatMessagePtr> messages, QString tag);
QCoro::Task<void> _piiBackfillCore(std::function<QList<ChatMessagePtr>()> source, QString tag,
                                   korv::SignalPtr startGate = nullptr,
                                   std::optional<korv::Micros> sliceBudget = std::nullopt,
                                   std::function<void()> onCollected = {});
// Schedules the cold-start re-check 5 s from now (once until it has collected).
void _scheduleColdStartPiiBackfill();
