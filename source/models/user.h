#pragma once
// One person as seen in one group: the same person has one record per group.
// The signed-in user is a User too (KORV_INTERFACE_PROVIDER::loginUserInfo).
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <QStringList>

#include "common/korv_json.h"

struct EdrUser;
class User;
using UserPtr = std::shared_ptr<User>;

class User {
public:
    QString resultCode;
    QString accountProvider;
    std::optional<bool> hasPassword;
    QString email;
    QString resultMessage;
    QString groupCode = QStringLiteral("0");
    QString userCode = QStringLiteral("0");
    QString userName;
    QString userDesc;
    QString userGrade;
    QString userClass;
    QString userNumber;
    QString userImage;
    QString userImagethumb;
    QString userImageBg;
    // "1" teacher or staff, "2" student or member, "3" guardian, guest or
    // other, "0" the built-in assistant.
    QString userType;
    QString userDept;
    QString userDuty;
    QString userSubject;
    QString isNew = QStringLiteral("0");
    QString userClassOld;
    QString userNumberOld;
    QString del_yn = QStringLiteral("N");
    bool isDeleted = false;
    QStringList relationUserCodes;
    QString audienceProfileId;
    QStringList blockersUserCodes;
    QStringList blockedUserCodes;
    QString userRoomOur;
    QString userInsertTime;
    QString userModifyTime;
    QString searching_table;
    // Only the signed-in user's record carries these; never written out.
    std::optional<QString> accessToken;
    std::optional<QString> refreshToken;
    std::optional<qint64> expiresIn;

    // Throws korv::RecordParseError on a value of the wrong kind.
    static User fromJson(const korv::Json& map);
    korv::Json toJson() const;

    // Takes over another record of the same person; throws
    // std::invalid_argument for another user code.
    void setUserData(const User& other);

    // The related users from the group's user pool, sorted by name. Drops
    // this user's own code from relationUserCodes first.
    QList<UserPtr> userRelations();

    EdrUser toEdrUser() const;
};

// Tests on users and user codes against the signed-in user.
namespace model_user {
bool isMyCode(const std::optional<QString>& userCode);
bool isNotMyCode(const QString& userCode);
bool isMe(const User& user);
bool isNotMe(const User& user);
bool isTeacher(const User& user);
bool isStudent(const User& user);
bool isGuest(const User& user);
bool isTeacherCode(const QString& userCode);
bool isFamilyUserCode(const QString& userCode);
bool isGroupAdmin();
}  // namespace model_user
