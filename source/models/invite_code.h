#pragma once
// Invitation codes: the server's answer to invitation requests and the
// client's request records for new codes.
#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include "common/korv_json.h"

class InviteCode {
public:
    QString resultcode;
    // "2": a related-user invitation.
    QString istempuser = QStringLiteral("0");
    QString invitercode;
    // "0": the invited person has no user code yet.
    QString usercode;
    QString groupcode;
    QString groupname;
    QString groupdesc;
    QStringList groupadmin;
    QString invitationcode;
    QString invitationname;
    QString usergrade;
    QString userclass;
    QString usernumber;
    QString userdept;
    QString userduty;
    QString subject;
    QString usertype = QStringLiteral("3");
    QString userroom;
    QString insertdate;
    // "N" withdraws a related-user invitation.
    QString use_yn;
    // Join flags the server adds to a join answer.
    bool tempcleanupfailed = false;
    bool legacyusercodezero = false;
    bool roomassignmentmissing = false;

    // Throws korv::RecordParseError for a non-text value where text is required.
    static InviteCode fromJson(const korv::Json& map);
    korv::Json toJson() const;
};

// Last answers shared by the invitation screens.
QList<InviteCode>& inviteCodeList();
QList<InviteCode>& inviteCodeListGen();
QList<InviteCode>& inviteCodeListResult();

QCoro::Task<QList<InviteCode>> setInviteCodeList2(QString jsonText);
// Only the invitations whose "resultcode" is "0".
QCoro::Task<QList<korv::Json>> getInvitationsForUser(QString groupCode, QString userCode);
QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText);
// Adds the pending-room-assignment notice when the join left the user
// outside the group's rooms.
QString appendInviteJoinNotice(const QString& text, const InviteCode& code);
void logInviteJoinServerFlags(const InviteCode& code);
