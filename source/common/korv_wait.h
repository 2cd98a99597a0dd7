#pragma once
// Waiting for a one-shot signal with an upper limit on the current clock.
#include <memory>

#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

namespace korv {

struct Unit;
template <class T>
class Completer;

// Waits until the signal completes (its failure is not thrown) or the limit
// passes; true when the limit came first.
QCoro::Task<bool> waitForSignalUpTo(std::shared_ptr<Completer<Unit>> signal, Micros limit);

}  // namespace korv
