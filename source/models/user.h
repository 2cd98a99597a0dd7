#pragma once
// The user record. Only the members the foundation needs so far; the full
// record with its JSON form grows here.
#include <QString>

class User {
public:
    QString usercode = QStringLiteral("0");
    QString username;
    QString groupcode;
    QString usertype;
    QString email;
    QString provider;
    QString del_yn = QStringLiteral("N");
};
