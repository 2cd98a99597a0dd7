#include "models/user.h"

#include <algorithm>
#include <stdexcept>

#include "common/korv_time_text.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/group_main.h"
#include "models/image_url.h"
#include "models/json_read.h"
#include "models/edr/edr_records.h"

namespace jr = korv::json;

namespace {

// The image code: the file name without its extension ("a1b2.jpg" → "a1b2",
// ".png" → "png"); "default" when nothing is left or the key is missing.
QString imageCode(const korv::Json& map, std::string_view key) {
    const korv::Json* v = jr::member(map, key);
    if (!v) return QStringLiteral("default");
    QStringList pieces = jr::textForm(*v).split(QLatin1Char('.'));
    if (!pieces.isEmpty() && pieces.first().isEmpty()) pieces.removeFirst();
    return pieces.isEmpty() ? QStringLiteral("default") : pieces.first();
}

// "userclass" and "usernumber": an empty text stays empty, other values give
// their text form.
QString classLike(const korv::Json& map, std::string_view key) {
    const korv::Json* v = jr::member(map, key);
    return jr::isNone(v) ? QString() : jr::textForm(*v);
}

QString groupCodeOf(const korv::Json& map) {
    const korv::Json* v = jr::member(map, "groupcode");
    if (v && v->is_number_integer()) return QString::number(v->get<std::int64_t>());
    if (v && v->is_number_unsigned()) return QString::number(v->get<std::uint64_t>());
    if (v && v->is_string()) return jr::qstr(v->get_ref<const std::string&>());
    return QStringLiteral("0");
}

korv::Json stringList(const QStringList& list) {
    korv::Json out = korv::Json::array();
    for (const QString& s : list) out.push_back(s.toStdString());
    return out;
}

const User& loginUser() { return KORV_INTERFACE_PROVIDER::instance().loginUserInfo(); }

}  // namespace

User User::fromJson(const korv::Json& map) {
    User u;
    u.resultCode = jr::textForm(map, "resultcode", QStringLiteral("null"));
    u.accountProvider = jr::textForm(map, "provider", QString());
    if (const korv::Json* v = jr::member(map, "haspassword")) {
        u.hasPassword = v->is_number() && v->get<double>() == 1.0;
    }
    u.email = jr::text(map, "email");
    u.resultMessage = jr::text(map, "message");
    u.groupCode = groupCodeOf(map);
    u.userCode = jr::textForm(map, "usercode", QStringLiteral("0"));
    u.userName = jr::text(map, "username");
    u.userDesc = jr::text(map, "userdesc");
    u.userGrade = jr::text(map, "usergrade");
    u.userClass = classLike(map, "userclass");
    u.userNumber = classLike(map, "usernumber");
    const QString image = imageCode(map, "userimage");
    u.userImage = korv::imageUrl(QStringLiteral("user"), image);
    u.userImagethumb = korv::imageUrl(QStringLiteral("userthumb"), image);
    u.userImageBg = korv::imageUrl(QStringLiteral("user_bg"), imageCode(map, "userimagebg"));
    u.userType = jr::text(map, "usertype");
    u.userDept = jr::text(map, "userdept");
    u.userDuty = jr::text(map, "userduty");
    u.userSubject = jr::text(map, "subject");
    u.isNew = jr::text(map, "isnew", QStringLiteral("0"));
    u.userClassOld = jr::text(map, "userclassold");
    u.userNumberOld = jr::text(map, "usernumberold");
    u.del_yn = jr::text(map, "del_yn", QStringLiteral("N"));
    u.isDeleted = u.del_yn == QLatin1String("Y");
    u.relationUserCodes = jr::textFormList(map, "relationusercodes");
    u.relationUserCodes.removeAll(u.userCode);
    u.audienceProfileId = jr::textForm(map, "audienceprofileid", QString());
    u.blockersUserCodes = jr::textFormList(map, "blockersusercodes");
    u.blockedUserCodes = jr::textFormList(map, "blockedusercodes");
    u.userRoomOur = jr::text(map, "userroomour");
    u.userInsertTime = jr::text(map, "userinserttime");
    u.userModifyTime = jr::text(map, "usermodifytime");
    u.accessToken = jr::textOrNone(map, "access_token");
    u.refreshToken = jr::textOrNone(map, "refresh_token");
    if (const korv::Json* v = jr::member(map, "expires_in"); !jr::isNone(v)) {
        if (v->is_number()) {
            u.expiresIn = static_cast<qint64>(v->get<double>());
            if (v->is_number_integer()) u.expiresIn = v->get<std::int64_t>();
        } else {
            u.expiresIn = jr::parseInt(std::string_view(jr::textFormUtf8(*v)));
        }
    }
    return u;
}

korv::Json User::toJson() const {
    korv::Json j = korv::Json::object();
    j["resultcode"] = resultCode.toStdString();
    j["message"] = resultMessage.toStdString();
    j["groupcode"] = groupCode.toStdString();
    j["provider"] = accountProvider.toStdString();
    j["email"] = email.toStdString();
    if (!hasPassword) {
        j["haspassword"] = nullptr;
    } else if (*hasPassword) {
        j["haspassword"] = 1;
    } else {
        j["haspassword"] = false;
    }
    j["usercode"] = userCode.toStdString();
    j["username"] = userName.toStdString();
    j["userdesc"] = userDesc.toStdString();
    j["usergrade"] = userGrade.toStdString();
    j["userclass"] = userClass.toStdString();
    j["usernumber"] = userNumber.toStdString();
    j["userimage"] = korv::textAfterLast(userImage, QStringLiteral("code=")).toStdString();
    j["userimagebg"] = korv::textAfterLast(userImageBg, QStringLiteral("code=")).toStdString();
    j["usertype"] = userType.toStdString();
    j["userdept"] = userDept.toStdString();
    j["userduty"] = userDuty.toStdString();
    j["subject"] = userSubject.toStdString();
    j["isnew"] = isNew.toStdString();
    j["userclassold"] = userClassOld.toStdString();
    j["usernumberold"] = userNumberOld.toStdString();
    j["relationusercodes"] = stringList(relationUserCodes);
    j["audienceprofileid"] = audienceProfileId.toStdString();
    j["blockedusercodes"] = stringList(blockedUserCodes);
    j["blockersusercodes"] = stringList(blockersUserCodes);
    j["userroomour"] = userRoomOur.toStdString();
    j["del_yn"] = isDeleted ? "Y" : "N";
    j["userinserttime"] = userInsertTime.toStdString();
    j["usermodifytime"] = userModifyTime.toStdString();
    return j;
}

void User::setUserData(const User& other) {
    if (other.userCode != userCode) throw std::invalid_argument("Cannot set data from another user code.");
    const QString keepResult = resultCode;
    const auto keepAccess = accessToken;
    const auto keepRefresh = refreshToken;
    const auto keepExpires = expiresIn;
    *this = other;
    resultCode = keepResult;
    accessToken = keepAccess;
    refreshToken = keepRefresh;
    expiresIn = keepExpires;
}

QList<UserPtr> User::userRelations() {
    relationUserCodes.removeAll(userCode);
    QList<UserPtr> out;
    auto& groups = KORV_GROUP_PROVIDER::instance();
    for (const QString& code : std::as_const(relationUserCodes)) {
        UserPtr u = groups.PickUserFromPool(groupCode, code);
        if (u && u->userCode != QLatin1String("0")) out << u;
    }
    std::sort(out.begin(), out.end(), [](const UserPtr& a, const UserPtr& b) { return a->userName < b->userName; });
    return out;
}

EdrUser User::toEdrUser() const {
    EdrUser e;
    e.no = QString();
    e.edrcode = QString();
    e.groupcode = groupCode;
    e.usercode = userCode;
    e.usertype = userType;
    e.username = userName;
    e.userdesc = userDesc;
    e.usergrade = userGrade;
    e.userclass = userClass;
    e.usernumber = userNumber;
    e.userimage = userImage;
    e.userimagebg = userImageBg;
    const korv::TimePoint now = korv::nowMicros();
    e.insertdate = korv::parseDateTime(QStringView(userInsertTime)).value_or(now);
    e.modifydate = korv::parseDateTime(QStringView(userModifyTime)).value_or(now);
    e.del_yn = isDeleted ? QStringLiteral("Y") : QStringLiteral("N");
    return e;
}

namespace model_user {

bool isMyCode(const std::optional<QString>& userCode) { return userCode && *userCode == loginUser().userCode; }
bool isNotMyCode(const QString& userCode) { return userCode != loginUser().userCode; }
bool isMe(const User& user) { return user.userCode == loginUser().userCode; }
bool isNotMe(const User& user) { return user.userCode != loginUser().userCode; }
bool isTeacher(const User& user) { return user.userType == QLatin1String("1"); }
bool isStudent(const User& user) { return user.userType == QLatin1String("2"); }
bool isGuest(const User& user) { return user.userType == QLatin1String("3"); }

bool isTeacherCode(const QString& userCode) {
    const UserPtr u = KORV_INTERFACE_PROVIDER::instance().PickUserFromPool(loginUser().groupCode, userCode);
    return u && u->userType == QLatin1String("1");
}

bool isFamilyUserCode(const QString& userCode) { return loginUser().relationUserCodes.contains(userCode); }

bool isGroupAdmin() {
    const User& me = loginUser();
    if (me.userCode == QLatin1String("0") || me.groupCode == QLatin1String("0")) return false;
    for (const auto& g : KORV_GROUP_PROVIDER::instance().userGroups()) {
        if (g && g->groupCode == me.groupCode) return g->isGroupAdmin;
    }
    return false;
}

}  // namespace model_user
