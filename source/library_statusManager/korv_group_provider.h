#pragma once
// The signed-in user's groups, the current group and the user pool (the
// member records of every loaded group). Grows with the session core.
#include <memory>

#include <QList>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

class User;
class GroupMain;

class KORV_GROUP_PROVIDER : public QObject {
    Q_OBJECT
public:
    static KORV_GROUP_PROVIDER& instance();

    QList<std::shared_ptr<GroupMain>>& userGroups() { return _userGroups; }
    void setUserGroups(QList<std::shared_ptr<GroupMain>> groups);

    // Member records of all loaded groups, several per person (one per group).
    QList<std::shared_ptr<User>>& userPool() { return _userPool; }

    // The pool's record of that user in that group, never null: retired
    // users only with withretired; "1" gives the assistant; an unknown code
    // gives a placeholder marked deleted. For group "0" or "" and the signed-in
    // user's own code: the user's group-"0" record, else the signed-in record.
    std::shared_ptr<User> PickUserFromPool(const QString& groupCode, const QString& userCode,
                                           bool withretired = false);

    // The current group, first replaced by the user's group record of the
    // signed-in user's current group code when there is one.
    std::shared_ptr<GroupMain> fnCurrentGroupInfo();
    void setCurrentGroup(std::shared_ptr<GroupMain> group) { _currentGroup = std::move(group); }

    // Writes the user's row of korv_userpool (key group code + "/" + user
    // code); the e-mail is kept only for the signed-in user. Not awaited.
    void recordToUserPool(const User& user);

    // Completes when the group's member rows are in the user pool.
    QCoro::Task<void> ensureGroupMembersLoaded(QString groupCode, bool force = false);

    // Drops every group, the current group and the pool (logout, tests).
    void clear();

Q_SIGNALS:
    void changed();

private:
    KORV_GROUP_PROVIDER();
    QList<std::shared_ptr<GroupMain>> _userGroups;
    QList<std::shared_ptr<User>> _userPool;
    std::shared_ptr<GroupMain> _currentGroup;
};
