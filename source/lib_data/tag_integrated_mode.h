#pragma once
// The chat list's integrated-tag display switch (default on).
#include <qcoro/qcorotask.h>

bool readTagIntegratedMode();
// Completes when the value is stored.
QCoro::Task<void> writeTagIntegratedMode(bool on);
