#pragma once
// The (signed-in user, local-data epoch) pair a task began under. After an
// await its answer is written only while both are unchanged: a logout, a
// flush or an account switch meanwhile makes it belong to nobody here.
#include <QString>

#include "lib_data/box_sync/local_data_epoch.h"

class SessionFence {
public:
    // Under the user signed in now.
    SessionFence();
    // Under a user read earlier (the task's own "me").
    explicit SessionFence(QString user) : _user(std::move(user)) {}

    const QString& user() const { return _user; }
    bool stale() const;

private:
    QString _user;
    LocalDataFence _epoch;
};
