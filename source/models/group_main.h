#pragma once
// One group (school, academy, company, church, community, family) as the
// signed-in user sees it, with its organisation metadata.
#include <memory>
#include <optional>

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"
#include "common/korv_json.h"
#include "models/group/group_type.h"
#include "models/user.h"

class OrgMeta {
public:
    qint64 orgId = 0;
    QString orgType = QStringLiteral("SCHOOL_PUBLIC");
    std::optional<QString> niceSc;
    std::optional<QString> niceSd;
    QString orgName;
    QString orgNameEn;
    std::optional<QString> orgSubKind;
    std::optional<QString> homepageUrl;
    std::optional<QString> addressRoad;
    std::optional<QString> addressDetail;
    std::optional<QString> postalCode;
    std::optional<QString> sidoCode;
    std::optional<QString> phone;
    std::optional<QString> fax;
    std::optional<QString> establishment;
    std::optional<QString> coeducation;
    std::optional<QString> foundedDate;
    std::optional<QString> cmsFamily;
    std::optional<korv::Json> cmsConfig;
    std::optional<korv::Json> profile;
    std::optional<korv::Json> policy;
    std::optional<korv::Json> extra;
    // "Y" active, "D" withdrawn.
    QString state = QStringLiteral("Y");
    std::optional<korv::TimePoint> modifydate;

    // Throws korv::RecordParseError when "org_id" is missing or not a number.
    static OrgMeta fromMap(const korv::Json& map);
    korv::Json toMap() const;
    QString toString() const;
};

class GroupMain;
using GroupMainPtr = std::shared_ptr<GroupMain>;

class GroupMain {
public:
    GroupMain(QString groupCode, QString groupDesc, QString groupImage, QString groupName);

    QString groupCode;
    GroupType type = GroupType::UNDEFINED;
    bool isGroupAdmin = false;
    bool isMealAdmin = false;
    bool isMealSteward = false;
    QString groupName;
    QString groupDesc;
    std::optional<QString> groupAddress;
    QString groupImage;
    QString groupImageThumb;
    QList<UserPtr> groupMembers;
    std::optional<QString> groupHomePage;
    std::optional<QString> groupNoticeUrl;
    std::optional<QString> groupNewsletterUrl;
    std::optional<QString> niceSc;
    std::optional<QString> niceSd;
    std::optional<qint64> orgId;
    std::optional<OrgMeta> orgMeta;
    bool enable_vevivUruv = true;
    bool enable_videVozu = false;
    // Built records start with these two off; reading a map without the keys
    // turns them on (peers rely on that).
    bool enable_schedule = false;
    bool enable_edr = false;
    QString groupEdrModel = QStringLiteral("gpt-4.1-mini");
    bool isCanEditUserInfo = false;
    bool isPublic = false;
    bool isInterestGroup = false;
    bool isMember = false;
    std::optional<qint64> memberCount;
    bool isVirtualSchool = false;
    // Chat hours as "HH:mm" in UTC.
    std::optional<QString> available_time_start;
    std::optional<QString> available_time_end;
    korv::Json announcement_properties = korv::Json::object();
    korv::Json permission_properties = korv::Json::object();
    std::optional<korv::TimePoint> modifyDate;
    bool isDeleted = false;
    std::optional<korv::Json> groupImageData;

    // Throws korv::RecordParseError on a value of the wrong kind.
    static GroupMain fromJson(const korv::Json& map);
    static GroupMain fromInterestJson(const korv::Json& map);
    static GroupMain fromOrgMeta(const OrgMeta& meta);
    korv::Json toJson() const;

    // Takes over another record of the same group (nothing for another code);
    // with saveToLocal the record is then stored without waiting.
    void setGroupData(const GroupMain& other, bool saveToLocal = true);
    // Takes over every member of another record (the member records are
    // shared with it).
    void copy(const GroupMain& other);

    // Writes the row of korv_grouppool: the row id, 0 in a sub-window or
    // without an open database, -1 on a database error.
    QCoro::Task<qint64> record() const;

    // Whether chatting is allowed now (chat hours in UTC).
    bool isWithinAvailableTime() const;
    // The text under a group card.
    QString cardDisplayInfo() const;

    QList<UserPtr> getGroupMembers();
    UserPtr getMostRecentlyUpdatedMember(const QString& groupCode);
    QCoro::Task<QList<UserPtr>> getGroupMemberList(QString tag);
    void removeDuplicatedMembers();
};

// School helpers of the group module; each answers the route's list unchanged.
namespace group_school {
QCoro::Task<QList<korv::Json>> setMealArticle(QString groupCode, QString userCode, QString mealCode,
                                              QString articleCode, korv::Json overrideImages);
QCoro::Task<QList<korv::Json>> getMealArticles(QString userCode, QString groupCode, QString dateTime,
                                               QString officeCode, QString schoolCode);
QCoro::Task<QList<korv::Json>> getTimetables(QString userCode, QString groupCode, QString schoolYear,
                                             QString dateTime, QString modifyDate, QString officeCode,
                                             QString schoolCode);
QCoro::Task<QList<korv::Json>> getTeacherTimetables(QString userCode, QString groupCode, QString schoolYear,
                                                    QString semester);
}  // namespace group_school
