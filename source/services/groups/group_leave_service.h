#pragma once
// Leaving a group. Only the local clean-up that group loading needs is here
// so far; the leaving flow grows with the groups feature.
#include <QString>
#include <qcoro/qcorotask.h>

namespace GroupLeaveService {
// Removes the group's data on this device after a leave or a removal.
QCoro::Task<void> cleanupLocalGroupData(QString groupCode);
}  // namespace GroupLeaveService
