#pragma once
// Aligns the session's chat-context lists with the room structure after a
// download: a room that changed type keeps its context (moved to the other
// list), contexts of rooms that left are removed from the device, and new
// rooms get a context with their newest known messages.
#include <qcoro/qcorotask.h>

QCoro::Task<void> postProcessRoomStructure();
