#include "models/group_main.h"

#include <algorithm>

#include "common/debug_log.h"
#include "common/korv_time_text.h"
#include "lib_data/http_helpers/http_helper.h"
#include "library_statusManager/korv_group_provider.h"
#include "models/image_url.h"
#include "models/json_read.h"

namespace jr = korv::json;
using korv::Json;

namespace {

const QString kDefaultImage = QStringLiteral("default.jpg");

std::optional<korv::TimePoint> dateOfText(const Json* v) {
    if (!v || !v->is_string()) return std::nullopt;
    const QString t = jr::qstr(v->get_ref<const std::string&>());
    if (t.trimmed().isEmpty()) return std::nullopt;
    return korv::parseDateTime(QStringView(t));
}

// A map member: a map is copied; a non-blank text is decoded and kept when it
// is a map; anything else gives none.
std::optional<Json> mapOrDecodedText(const Json* v) {
    if (!v) return std::nullopt;
    if (v->is_object()) return *v;
    if (v->is_string() && !QString::fromStdString(v->get_ref<const std::string&>()).trimmed().isEmpty()) {
        Json decoded = Json::parse(v->get_ref<const std::string&>(), nullptr, false);
        if (decoded.is_object()) return decoded;
    }
    return std::nullopt;
}

using korv::json::optText;
Json optJson(const std::optional<Json>& v) { return v ? *v : Json(nullptr); }

std::optional<qint64> optionalInt(const Json& map, std::string_view key) {
    const Json* v = jr::member(map, key);
    if (jr::isNone(v)) return std::nullopt;
    if (!v->is_number_integer() && !v->is_number_unsigned()) jr::throwWrongKind(key, "int", *v);
    return v->get<std::int64_t>();
}

Json normalizedPermissions(Json props) {
    auto it = props.find("meal_admin_codes");
    if (it != props.end() && it->is_array()) {
        Json codes = Json::array();
        for (const Json& e : *it) {
            const std::string s = e.is_null() ? std::string() : jr::textFormUtf8(e);
            if (!s.empty()) codes.push_back(s);
        }
        *it = std::move(codes);
    }
    return props;
}

GroupType schoolKind(const OrgMeta& m) {
    const QString words = m.orgSubKind.value_or(QString()) + QLatin1Char(' ') + m.orgName;
    struct Word {
        const char* text;
        GroupType type;
    };
    static const Word kWords[] = {
        {"초등", GroupType::SCH_ELEMENTARY}, {"중학", GroupType::SCH_MIDDLE},       {"고등", GroupType::SCH_HIGH},
        {"고교", GroupType::SCH_HIGH},       {"국제", GroupType::SCH_INTERNATIONAL}, {"대학", GroupType::SCH_UNIVERSITY},
        {"대안", GroupType::SCH_ALTERNATIVE},
    };
    for (const Word& w : kWords) {
        if (words.contains(QString::fromUtf8(w.text))) return w.type;
    }
    const QString code = m.orgSubKind.value_or(QString()).trimmed();
    if (code == QLatin1String("02")) return GroupType::SCH_ELEMENTARY;
    if (code == QLatin1String("03")) return GroupType::SCH_MIDDLE;
    if (code == QLatin1String("04")) return GroupType::SCH_HIGH;
    if (code == QLatin1String("06")) return GroupType::SCH_ALTERNATIVE;
    return GroupType::SCH_HIGH;
}

bool retired(const User& u) { return u.del_yn.toUpper() == QLatin1String("Y"); }

// Started without waiting; a failure is logged.
QCoro::Task<void> recordDetached(GroupMain group) {
    const QString failure = QStringLiteral("ERROR setGroupData() record: ");
    try {
        co_await group.record();
    } catch (const std::exception& e) {
        qaivDebugPrint(failure + QString::fromUtf8(e.what()));
    }
}

}  // namespace

// ---- OrgMeta

OrgMeta OrgMeta::fromMap(const Json& map) {
    OrgMeta m;
    const Json* id = jr::member(map, "org_id");
    if (!id || !id->is_number()) {
        throw korv::RecordParseError(id ? std::string("\"org_id\": expected number, got ") + jr::kindName(*id)
                                        : std::string("\"org_id\" is missing"));
    }
    m.orgId = id->is_number_float() ? static_cast<qint64>(id->get<double>()) : id->get<std::int64_t>();
    m.orgType = jr::textForm(map, "org_type", QStringLiteral("SCHOOL_PUBLIC"));
    m.niceSc = jr::textFormOrNone(map, "nice_sc");
    m.niceSd = jr::textFormOrNone(map, "nice_sd");
    m.orgName = jr::textForm(map, "org_name", QString());
    m.orgNameEn = jr::textForm(map, "org_name_en", QString());
    m.orgSubKind = jr::textFormOrNone(map, "org_sub_kind");
    m.homepageUrl = jr::textFormOrNone(map, "homepage_url");
    m.addressRoad = jr::textFormOrNone(map, "address_road");
    m.addressDetail = jr::textFormOrNone(map, "address_detail");
    m.postalCode = jr::textFormOrNone(map, "postal_code");
    m.sidoCode = jr::textFormOrNone(map, "sido_code");
    m.phone = jr::textFormOrNone(map, "phone");
    m.fax = jr::textFormOrNone(map, "fax");
    m.establishment = jr::textFormOrNone(map, "establishment");
    m.coeducation = jr::textFormOrNone(map, "coeducation");
    m.foundedDate = jr::textFormOrNone(map, "founded_date");
    m.cmsFamily = jr::textFormOrNone(map, "cms_family");
    m.cmsConfig = mapOrDecodedText(jr::member(map, "cms_config"));
    m.profile = mapOrDecodedText(jr::member(map, "profile"));
    m.policy = mapOrDecodedText(jr::member(map, "policy"));
    m.extra = mapOrDecodedText(jr::member(map, "extra"));
    m.state = jr::textForm(map, "state", QStringLiteral("Y"));
    m.modifydate = dateOfText(jr::member(map, "modifydate"));
    return m;
}

Json OrgMeta::toMap() const {
    Json j = Json::object();
    j["org_id"] = orgId;
    j["org_type"] = orgType.toStdString();
    j["nice_sc"] = optText(niceSc);
    j["nice_sd"] = optText(niceSd);
    j["org_name"] = orgName.toStdString();
    j["org_name_en"] = orgNameEn.toStdString();
    j["org_sub_kind"] = optText(orgSubKind);
    j["homepage_url"] = optText(homepageUrl);
    j["address_road"] = optText(addressRoad);
    j["address_detail"] = optText(addressDetail);
    j["postal_code"] = optText(postalCode);
    j["sido_code"] = optText(sidoCode);
    j["phone"] = optText(phone);
    j["fax"] = optText(fax);
    j["establishment"] = optText(establishment);
    j["coeducation"] = optText(coeducation);
    j["founded_date"] = optText(foundedDate);
    j["cms_family"] = optText(cmsFamily);
    j["cms_config"] = optJson(cmsConfig);
    j["profile"] = optJson(profile);
    j["policy"] = optJson(policy);
    j["extra"] = optJson(extra);
    j["state"] = state.toStdString();
    j["modifydate"] = modifydate ? Json(korv::formatUtcText(*modifydate).toStdString()) : Json(nullptr);
    return j;
}

QString OrgMeta::toString() const {
    return QStringLiteral("OrgMeta(id=") + QString::number(orgId) + QStringLiteral(", type=") + orgType +
           QStringLiteral(", name=") + orgName + QStringLiteral(", cms=") +
           cmsFamily.value_or(QStringLiteral("null")) + QStringLiteral(", state=") + state + QLatin1Char(')');
}

// ---- GroupMain

GroupMain::GroupMain(QString groupCode_, QString groupDesc_, QString groupImage_, QString groupName_)
    : groupCode(std::move(groupCode_)),
      groupName(std::move(groupName_)),
      groupDesc(std::move(groupDesc_)),
      groupImage(std::move(groupImage_)) {}

GroupMain GroupMain::fromJson(const Json& map) {
    QString imageCode = jr::member(map, "groupimage") ? jr::textForm(map, "groupimage", QString()).trimmed() : QString();
    if (imageCode.isEmpty()) imageCode = kDefaultImage;
    GroupMain g(jr::textForm(map, "groupcode", QStringLiteral("null")), jr::textForm(map, "groupdesc", QString()),
                korv::imageUrl(QStringLiteral("group"), imageCode), jr::textForm(map, "groupname", QString()));
    g.groupImageThumb = korv::imageUrl(QStringLiteral("groupthumb"), imageCode);
    g.type = GroupTypeConverter::fromServerCode(jr::text(map, "grouptype", QStringLiteral("default")));
    if (const auto address = jr::textFormOrNone(map, "groupaddress");
        address && address->toLower() != QLatin1String("null") && !address->trimmed().isEmpty()) {
        g.groupAddress = address;
    }
    g.isGroupAdmin = jr::flag(jr::member(map, "isgroupadmin"));
    const Json* mealAdmin = jr::member(map, "ismealadmin");
    g.isMealAdmin = jr::flag(jr::isNone(mealAdmin) ? jr::member(map, "ismaeladmin") : mealAdmin);
    g.isMealSteward = jr::flag(jr::member(map, "is_meal_steward"));
    g.enable_vevivUruv = jr::boolean(map, "enable_vevivuruv", true);
    g.enable_videVozu = jr::boolean(map, "enable_videvozu", false);
    g.isCanEditUserInfo = jr::boolean(map, "allow_userinfo_edit", false);
    g.isPublic = jr::boolean(map, "is_public", false);
    g.isInterestGroup = jr::boolean(map, "is_interest", false);
    g.isMember = jr::boolean(map, "is_member", false);
    g.memberCount = optionalInt(map, "member_count");
    const Json* virtualSchool = jr::member(map, "is_virtual_school");
    g.isVirtualSchool = virtualSchool && virtualSchool->is_boolean() && virtualSchool->get<bool>();
    g.enable_schedule = jr::boolean(map, "allow_use_schedule", true);
    g.enable_edr = jr::boolean(map, "allow_use_edr", true);
    g.groupEdrModel = jr::text(map, "edr_ai_model", QStringLiteral("gpt-4.1-mini"));
    g.available_time_start = jr::textOrNone(map, "available_time_start");
    g.available_time_end = jr::textOrNone(map, "available_time_end");
    if (const Json* v = jr::member(map, "announcement_properties"); v && v->is_object()) g.announcement_properties = *v;
    if (const Json* v = jr::member(map, "permission_properties"); v && v->is_object()) {
        g.permission_properties = normalizedPermissions(*v);
    }
    g.modifyDate = dateOfText(jr::member(map, "modifydate"));
    if (const Json* v = jr::member(map, "groupimage_pixelinfo"); !jr::isNone(v)) {
        if (!v->is_object()) jr::throwWrongKind("groupimage_pixelinfo", "map", *v);
        g.groupImageData = *v;
    }
    g.isDeleted = jr::textForm(map, "del_yn", QStringLiteral("N")).toUpper() == QLatin1String("Y");
    if (const Json* v = jr::member(map, "groupmembers"); v && v->is_array()) {
        for (const Json& e : *v) {
            if (e.is_object()) g.groupMembers << std::make_shared<User>(User::fromJson(e));
        }
    }
    g.groupHomePage = jr::textOrNone(map, "homepage");
    g.groupNoticeUrl = jr::textOrNone(map, "groupnoticeurl");
    g.groupNewsletterUrl = jr::textOrNone(map, "groupnewsletterurl");
    g.niceSc = jr::textFormOrNone(map, "nice_sc");
    g.niceSd = jr::textFormOrNone(map, "nice_sd");
    if (const Json* v = jr::member(map, "org_id"); v && v->is_number()) {
        g.orgId = v->is_number_float() ? static_cast<qint64>(v->get<double>()) : v->get<std::int64_t>();
    }
    if (const Json* v = jr::member(map, "org_meta"); v && v->is_object()) g.orgMeta = OrgMeta::fromMap(*v);
    return g;
}

GroupMain GroupMain::fromInterestJson(const Json& map) {
    const Json* virtualSchool = jr::member(map, "is_virtual_school");
    const Json* meta = jr::member(map, "org_meta");
    if (virtualSchool && virtualSchool->is_boolean() && virtualSchool->get<bool>() && meta && meta->is_object()) {
        GroupMain g = fromOrgMeta(OrgMeta::fromMap(*meta));
        g.isInterestGroup = true;
        return g;
    }
    return fromJson(map);
}

GroupMain GroupMain::fromOrgMeta(const OrgMeta& m) {
    GroupMain g(QStringLiteral("org_") + QString::number(m.orgId), QString(),
                korv::imageUrl(QStringLiteral("group"), kDefaultImage), m.orgName);
    QStringList parts;
    for (const auto& part : {m.addressRoad, m.addressDetail}) {
        const QString t = part.value_or(QString()).trimmed();
        if (!t.isEmpty()) parts << t;
    }
    if (!parts.isEmpty()) g.groupAddress = parts.join(QLatin1Char(' '));
    g.type = schoolKind(m);
    g.orgId = m.orgId;
    g.orgMeta = m;
    g.isVirtualSchool = true;
    g.isPublic = true;
    return g;
}

Json GroupMain::toJson() const {
    Json j = Json::object();
    j["isgroupadmin"] = isGroupAdmin;
    j["ismealadmin"] = isMealAdmin;
    j["is_meal_steward"] = isMealSteward;
    j["grouptype"] = groupTypeName(type).toStdString();
    j["groupcode"] = groupCode.toStdString();
    j["groupname"] = groupName.toStdString();
    j["groupdesc"] = groupDesc.toStdString();
    j["groupaddress"] = optText(groupAddress);
    QString imageCode = korv::textAfterLast(groupImage, QStringLiteral("code="));
    if (imageCode.trimmed().isEmpty()) imageCode = kDefaultImage;
    j["groupimage"] = imageCode.toStdString();
    j["homepage"] = optText(groupHomePage);
    j["groupnoticeurl"] = optText(groupNoticeUrl);
    j["groupnewsletterurl"] = optText(groupNewsletterUrl);
    j["nice_sc"] = optText(orgMeta && orgMeta->niceSc ? orgMeta->niceSc : niceSc);
    j["nice_sd"] = optText(orgMeta && orgMeta->niceSd ? orgMeta->niceSd : niceSd);
    j["org_id"] = orgId ? Json(*orgId) : Json(nullptr);
    j["org_meta"] = orgMeta ? orgMeta->toMap() : Json(nullptr);
    j["enable_vevivuruv"] = enable_vevivUruv;
    j["enable_videvozu"] = enable_videVozu;
    j["allow_userinfo_edit"] = isCanEditUserInfo;
    j["is_public"] = isPublic;
    j["is_interest"] = isInterestGroup;
    j["is_member"] = isMember;
    j["member_count"] = memberCount ? Json(*memberCount) : Json(nullptr);
    j["is_virtual_school"] = isVirtualSchool;
    j["allow_use_schedule"] = enable_schedule;
    j["allow_use_edr"] = enable_edr;
    j["edr_ai_model"] = groupEdrModel.toStdString();
    j["available_time_start"] = optText(available_time_start);
    j["available_time_end"] = optText(available_time_end);
    j["announcement_properties"] = announcement_properties;
    j["permission_properties"] = permission_properties;
    j["modifydate"] = modifyDate ? Json(korv::formatUtcText(*modifyDate).toStdString()) : Json(nullptr);
    j["groupimage_pixelinfo"] = optJson(groupImageData);
    return j;
}

void GroupMain::setGroupData(const GroupMain& other, bool saveToLocal) {
    if (other.groupCode != groupCode) return;
    isGroupAdmin = other.isGroupAdmin;
    isMealAdmin = other.isMealAdmin;
    isMealSteward = other.isMealSteward;
    type = other.type;
    groupName = other.groupName;
    groupDesc = other.groupDesc;
    groupAddress = other.groupAddress;
    groupImage = other.groupImage;
    groupImageThumb = other.groupImageThumb;
    groupMembers = other.groupMembers;
    groupHomePage = other.groupHomePage;
    groupNoticeUrl = other.groupNoticeUrl;
    groupNewsletterUrl = other.groupNewsletterUrl;
    isCanEditUserInfo = other.isCanEditUserInfo;
    isPublic = other.isPublic;
    enable_vevivUruv = other.enable_vevivUruv;
    enable_videVozu = other.enable_videVozu;
    enable_schedule = other.enable_schedule;
    enable_edr = other.enable_edr;
    groupEdrModel = other.groupEdrModel;
    isInterestGroup = other.isInterestGroup;
    isMember = other.isMember;
    memberCount = other.memberCount;
    isVirtualSchool = other.isVirtualSchool;
    available_time_start = other.available_time_start;
    available_time_end = other.available_time_end;
    announcement_properties = other.announcement_properties;
    permission_properties = other.permission_properties;
    groupImageData = other.groupImageData;
    modifyDate = other.modifyDate;
    if (other.niceSc) niceSc = other.niceSc;
    if (other.niceSd) niceSd = other.niceSd;
    if (other.orgId) orgId = other.orgId;
    if (other.orgMeta) orgMeta = other.orgMeta;
    if (saveToLocal) recordDetached(*this);
}

void GroupMain::copy(const GroupMain& other) { *this = other; }

bool GroupMain::isWithinAvailableTime() const {
    if (!available_time_start || !available_time_end) return true;
    auto minutesOf = [](const QString& hhmm) -> std::optional<int> {
        const QStringList parts = hhmm.split(QLatin1Char(':'));
        if (parts.size() != 2) return std::nullopt;
        const auto h = jr::parseInt(QStringView(parts[0]));
        const auto m = jr::parseInt(QStringView(parts[1]));
        if (!h || !m) return std::nullopt;
        return static_cast<int>(*h * 60 + *m);
    };
    const auto s = minutesOf(*available_time_start);
    const auto e = minutesOf(*available_time_end);
    // A text the group editor would not write places no restriction.
    if (!s || !e || *s == *e) return true;
    using namespace std::chrono;
    const auto now = korv::nowMicros();
    const int n = static_cast<int>(duration_cast<minutes>(now - floor<days>(now)).count());
    if (*s < *e) return *s <= n && n < *e;
    return n >= *s || n < *e;
}

QString GroupMain::cardDisplayInfo() const {
    const QString desc = groupDesc.trimmed();
    if (!desc.isEmpty()) return desc;
    if (groupAddress && !groupAddress->trimmed().isEmpty()) return groupAddress->trimmed();
    return QString();
}

QList<UserPtr> GroupMain::getGroupMembers() {
    QList<UserPtr> out;
    for (const UserPtr& u : KORV_GROUP_PROVIDER::instance().userPool()) {
        if (u->groupCode == groupCode && !retired(*u) && u->userCode != QLatin1String("0")) out << u;
    }
    groupMembers = out;
    return groupMembers;
}

UserPtr GroupMain::getMostRecentlyUpdatedMember(const QString& code) {
    struct Entry {
        UserPtr user;
        std::optional<korv::TimePoint> modified;
    };
    QList<Entry> entries;
    for (const UserPtr& u : KORV_GROUP_PROVIDER::instance().userPool()) {
        if (u->groupCode == code) entries.append({u, korv::parseDateTime(QStringView(u->userModifyTime))});
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified && b.modified) return *a.modified > *b.modified;
        return a.modified.has_value() && !b.modified.has_value();
    });
    groupMembers.clear();
    for (const Entry& e : std::as_const(entries)) groupMembers << e.user;
    return groupMembers.isEmpty() ? nullptr : groupMembers.first();
}

QCoro::Task<QList<UserPtr>> GroupMain::getGroupMemberList(QString tag) {
    const UserPtr newest = getMostRecentlyUpdatedMember(groupCode);
    const QString watermark = newest ? newest->userModifyTime : QString();
    auto client = HttpHelper::create();
    const korv::rest::Result<QList<User>> fetched = co_await client->getGroupUsers(
        groupCode, QStringLiteral("getGroupMemberList(") + tag + QLatin1Char(')'), watermark);
    // A failed fetch leaves the pool as it is; the members held are the answer.
    if (!fetched.ok()) {
        qaivDebugPrint(QStringLiteral("getGroupMemberList() 실패 [") + fetched.status.text() + QStringLiteral("] ") +
                       groupCode);
    }
    auto& pool = KORV_GROUP_PROVIDER::instance().userPool();
    for (const User& user : fetched.value) {
        if (user.userCode == QLatin1String("0")) continue;
        KORV_GROUP_PROVIDER::instance().recordToUserPool(user);
        auto held = std::find_if(pool.begin(), pool.end(), [&user](const UserPtr& p) {
            return p->groupCode == user.groupCode && p->userCode == user.userCode;
        });
        if (held != pool.end()) {
            (*held)->setUserData(user);
        } else {
            pool << std::make_shared<User>(user);
        }
    }
    getGroupMembers();
    removeDuplicatedMembers();
    // A copy: g++ 12 moves a data member named in co_return.
    co_return QList<UserPtr>(groupMembers);
}

void GroupMain::removeDuplicatedMembers() {
    if (groupMembers.isEmpty()) return;
    QList<UserPtr> kept;
    QHash<QString, qsizetype> slot;
    for (const UserPtr& u : std::as_const(groupMembers)) {
        if (retired(*u)) continue;
        auto it = slot.constFind(u->userCode);
        if (it == slot.cend()) {
            slot.insert(u->userCode, kept.size());
            kept << u;
        } else {
            kept[*it] = u;  // first position, last record
        }
    }
    groupMembers = kept;
}

// ---- school helpers

namespace group_school {

QCoro::Task<QList<Json>> setMealArticle(QString groupCode, QString userCode, QString mealCode, QString articleCode,
                                        Json overrideImages) {
    auto client = HttpHelper::create();
    co_return co_await client->setMealArticle(groupCode, userCode, mealCode, articleCode, overrideImages);
}

QCoro::Task<QList<Json>> getMealArticles(QString userCode, QString groupCode, QString dateTime, QString officeCode,
                                         QString schoolCode) {
    auto client = HttpHelper::create();
    co_return co_await client->getMealArticles(userCode, groupCode, dateTime, officeCode, schoolCode);
}

QCoro::Task<QList<Json>> getTimetables(QString userCode, QString groupCode, QString schoolYear, QString dateTime,
                                       QString modifyDate, QString officeCode, QString schoolCode) {
    auto client = HttpHelper::create();
    co_return co_await client->getTimetables(userCode, groupCode, schoolYear, dateTime, modifyDate, officeCode,
                                             schoolCode);
}

QCoro::Task<QList<Json>> getTeacherTimetables(QString userCode, QString groupCode, QString schoolYear,
                                              QString semester) {
    auto client = HttpHelper::create();
    co_return co_await client->getTeacherTimetables(userCode, groupCode, schoolYear, semester);
}

}  // namespace group_school
