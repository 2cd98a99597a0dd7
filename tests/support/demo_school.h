#pragma once
// A school community for trying the program by hand: groups of every kind,
// rooms, members and a few thousand messages, served over the loopback
// server's REST routes and the real-time server, with one account to sign in
// with. The data are made from a fixed seed, so every start serves the same
// school.
#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"

namespace korvtest {

class RestServer;

struct DemoAccount {
    QString email;
    QString password;
    QString userCode;
};

struct DemoSchoolSize {
    int users = 200;
    int rooms = 50;
    int messages = 3000;
};

class DemoSchool {
public:
    explicit DemoSchool(DemoSchoolSize size = {});

    static DemoAccount account();

    // Answers the sign-in, group, room, member and message routes from the
    // school's data; a successful sign-in hands out a token the other
    // routes accept.
    void install(RestServer& rest) const;
    // ---- accounts: the member record a sign-in of this address answers
    // with (with a fresh token the routes accept); none for a stranger.
    std::optional<korv::Json> signInRecord(const QString& email, RestServer& rest) const;

    // What a test may look at.
    QStringList groupCodes() const;
    int roomCount() const { return static_cast<int>(_rooms.size()); }
    int userCount() const { return static_cast<int>(_people.size()); }
    int messageCount() const { return static_cast<int>(_messages.size()); }

private:
    struct Person {
        QString userCode;
        QString name;
        QString email;
        QStringList groups;
    };
    korv::Json userRecord(const Person& p, const QString& groupCode) const;
    korv::Json groupsOf(const QString& userCode) const;
    korv::Json roomsOf(const QString& userCode, const QString& groupCode) const;
    korv::Json membersOf(const QStringList& groupCodes) const;
    QStringList roomCodesOf(const QString& userCode) const;

    QList<korv::Json> _groups;                // group records, in order
    QList<Person> _people;                    // the demo account first
    QHash<QString, int> _personByCode;
    QList<korv::Json> _rooms;                 // room records
    QList<korv::Json> _messages;              // oldest first
};

}  // namespace korvtest
