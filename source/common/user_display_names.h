#pragma once
// How a member's name is shown, by group kind and by who looks, and the small
// role checks on what a user may create.
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "models/group/group_type.h"

class User;
class GroupMain;

// The display name of user; group defaults to the current group and viewer
// to the signed-in user. No user: the "unknown_user" label.
QString getUserNameFromInfomation(const User* user, const GroupMain* group = nullptr, bool isTinyView = false,
                                  const User* viewer = nullptr);

QString _schoolUserName(const User& user, bool viewerSeesClass, GroupType groupType, bool viewerIsStaffOrSelf,
                        bool tiny);
QString _corpUserName(const User& user, bool tiny);
QString _familyUserName(const User& user);
QString _composeName(bool tiny, const QStringList& head, const QStringList& tail);

// "teacher", "student", "default", "relation", "bot" or "unknown".
QString getUserTypeENGCodeName(const User& user);

// Shows text to the operator's own staff in an alert, one at a time;
// returns without waiting for the alert.
QCoro::Task<void> HALVEK_CREWMESSAGE(QString text);
// Whether a crew message is on screen.
bool halvekCrewMessageShowing();

bool canCreateGroupRoom(const QString& userType, const GroupMain& group);
bool canCreateProjectRoom();
