#include "models/invite_code.h"

#include "common/debug_log.h"
#include "lib_data/http_helpers/http_helper.h"
#include "lib_data/localization/korv_localization.h"
#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {
bool strictTrue(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    return v && v->is_boolean() && v->get<bool>();
}
}  // namespace

InviteCode InviteCode::fromJson(const Json& map) {
    InviteCode c;
    c.resultcode = jr::textForm(map, "resultcode", QString());
    c.istempuser = jr::textForm(map, "istempuser", QStringLiteral("0"));
    c.invitercode = jr::textForm(map, "invitercode", QString());
    c.usercode = jr::textForm(map, "usercode", QString());
    c.groupcode = jr::textForm(map, "groupcode", QString());
    c.groupname = jr::text(map, "groupname");
    c.groupdesc = jr::text(map, "groupdesc");
    // A missing list stays empty rather than holding one empty code.
    const QString admins = jr::textForm(map, "groupadmin", QString());
    c.groupadmin = admins.isEmpty() ? QStringList() : admins.split(QLatin1Char(','));
    c.invitationcode = jr::text(map, "invitationcode");
    c.invitationname = jr::text(map, "invitationname");
    c.usergrade = jr::text(map, "usergrade");
    c.userclass = jr::text(map, "userclass");
    c.usernumber = jr::text(map, "usernumber");
    c.userdept = jr::text(map, "userdept");
    c.userduty = jr::text(map, "userduty");
    c.subject = jr::text(map, "subject");
    c.usertype = jr::text(map, "usertype", QStringLiteral("3"));
    c.userroom = jr::text(map, "userroom");
    c.insertdate = jr::text(map, "insertdate");
    c.use_yn = jr::text(map, "use_yn");
    c.tempcleanupfailed = strictTrue(map, "tempcleanupfailed");
    c.legacyusercodezero = strictTrue(map, "legacyusercodezero");
    c.roomassignmentmissing = strictTrue(map, "roomassignmentmissing");
    return c;
}

Json InviteCode::toJson() const {
    Json j = Json::object();
    j["resultcode"] = resultcode.toStdString();
    j["istempuser"] = istempuser.toStdString();
    j["invitercode"] = invitercode.toStdString();
    j["usercode"] = usercode.toStdString();
    j["groupcode"] = groupcode.toStdString();
    j["groupname"] = groupname.toStdString();
    j["groupdesc"] = groupdesc.toStdString();
    j["groupadmin"] = groupadmin.join(QLatin1Char(',')).toStdString();
    j["invitationcode"] = invitationcode.toStdString();
    j["invitationname"] = invitationname.toStdString();
    j["usergrade"] = usergrade.toStdString();
    j["userclass"] = userclass.toStdString();
    j["usernumber"] = usernumber.toStdString();
    j["userdept"] = userdept.toStdString();
    j["userduty"] = userduty.toStdString();
    j["subject"] = subject.toStdString();
    j["usertype"] = usertype.toStdString();
    j["userroom"] = userroom.toStdString();
    j["use_yn"] = use_yn.toStdString();
    return j;
}

QList<InviteCode>& inviteCodeList() {
    static QList<InviteCode> list;
    return list;
}
QList<InviteCode>& inviteCodeListGen() {
    static QList<InviteCode> list;
    return list;
}
QList<InviteCode>& inviteCodeListResult() {
    static QList<InviteCode> list;
    return list;
}

QCoro::Task<QList<InviteCode>> setInviteCodeList2(QString jsonText) {
    auto client = HttpHelper::create();
    co_return co_await client->setInviteCode(jsonText);
}

QCoro::Task<QList<Json>> getInvitationsForUser(QString groupCode, QString userCode) {
    auto client = HttpHelper::create();
    const QList<Json> answer = co_await client->getInvitationsForUser(groupCode, userCode);
    QList<Json> out;
    for (const Json& e : answer) {
        const Json* code = jr::member(e, "resultcode");
        if (code && jr::textFormUtf8(*code) == "0") out << e;
    }
    co_return out;
}

QCoro::Task<QList<InviteCode>> setInviteCodeForRelationUser(QString jsonText) {
    auto client = HttpHelper::create();
    co_return co_await client->setInviteCodeForRelationUser(jsonText);
}

QString appendInviteJoinNotice(const QString& text, const InviteCode& code) {
    if (!code.roomassignmentmissing) return text;
    return text + QStringLiteral("\n\n") +
           korv_localization::getLocalizedLabel(QStringLiteral("invite_join_room_assignment_pending"));
}

void logInviteJoinServerFlags(const InviteCode& code) {
    QStringList names;
    if (code.tempcleanupfailed) names << QStringLiteral("tempcleanupfailed");
    if (code.legacyusercodezero) names << QStringLiteral("legacyusercodezero");
    if (code.roomassignmentmissing) names << QStringLiteral("roomassignmentmissing");
    if (names.isEmpty()) return;
    qaivDebugPrint(QStringLiteral("[INVITE] 서버 플래그 ") + names.join(QLatin1Char(',')) + QStringLiteral(" — group=") +
                   code.groupcode + QStringLiteral(" user=") + code.usercode);
}
