#include "models/group/group_type.h"

#include <array>

#include "lib_data/localization/korv_localization.h"
#include "models/group/group_role_mapper.h"

namespace {

struct TypeInfo {
    GroupType type;
    const char* name;
    const char* labelKey;  // nullptr: the fixed text "UNDEFINED"
    bool school;
};

constexpr std::array<TypeInfo, 12> kTypes{{
    {GroupType::SCH_ELEMENTARY, "SCH_ELEMENTARY", "group_type_elementary", true},
    {GroupType::SCH_MIDDLE, "SCH_MIDDLE", "group_type_middle", true},
    {GroupType::SCH_HIGH, "SCH_HIGH", "group_type_high", true},
    {GroupType::SCH_ALTERNATIVE, "SCH_ALTERNATIVE", "group_type_alternative", true},
    {GroupType::SCH_UNIVERSITY, "SCH_UNIVERSITY", "group_type_university", true},
    {GroupType::SCH_INTERNATIONAL, "SCH_INTERNATIONAL", "group_type_international", true},
    {GroupType::EDU_ACADEMY, "EDU_ACADEMY", "group_type_academy", true},
    {GroupType::CORP, "CORP", "group_type_corp", false},
    {GroupType::CHURCH, "CHURCH", "group_type_church", false},
    {GroupType::COMMUNITY, "COMMUNITY", "group_type_community", false},
    {GroupType::FAMILY, "FAMILY", "group_type_family", false},
    {GroupType::UNDEFINED, "UNDEFINED", nullptr, false},
}};

const TypeInfo& info(GroupType t) { return kTypes[static_cast<std::size_t>(t)]; }

struct ServerCode {
    const char* code;
    GroupType type;
};
constexpr std::array<ServerCode, 13> kServerCodes{{
    {"sch_elementary", GroupType::SCH_ELEMENTARY},
    {"sch_middle", GroupType::SCH_MIDDLE},
    {"sch_high", GroupType::SCH_HIGH},
    {"school", GroupType::SCH_HIGH},
    {"sch_alternative", GroupType::SCH_ALTERNATIVE},
    {"sch_university", GroupType::SCH_UNIVERSITY},
    {"sch_international", GroupType::SCH_INTERNATIONAL},
    {"sch_academy", GroupType::EDU_ACADEMY},
    {"edu_academy", GroupType::EDU_ACADEMY},
    {"corp", GroupType::CORP},
    {"church", GroupType::CHURCH},
    {"community", GroupType::COMMUNITY},
    {"family", GroupType::FAMILY},
}};

}  // namespace

GroupType GroupTypeConverter::fromServerCode(const QString& code) {
    const QString c = code.trimmed().toLower();
    for (const auto& sc : kServerCodes) {
        if (c == QLatin1String(sc.code)) return sc.type;
    }
    return GroupType::UNDEFINED;
}

QString groupTypeName(GroupType type) { return QString::fromLatin1(info(type).name); }

QString toString(GroupType type) { return QStringLiteral("GroupType.") + groupTypeName(type); }

QString toString(UserType type) {
    switch (type) {
    case UserType::PRIMARY: return QStringLiteral("UserType.PRIMARY");
    case UserType::MEMBER: return QStringLiteral("UserType.MEMBER");
    case UserType::ASSOCIATE: break;
    }
    return QStringLiteral("UserType.ASSOCIATE");
}

QString label(GroupType type) {
    const TypeInfo& i = info(type);
    if (!i.labelKey) return QStringLiteral("UNDEFINED");
    return korv_localization::getLocalizedLabel(QString::fromLatin1(i.labelKey));
}

bool isSchoolRelated(GroupType type) { return info(type).school; }

UserType userTypeFromCode(const QString& code) {
    if (code == QLatin1String("1")) return UserType::PRIMARY;
    if (code == QLatin1String("2")) return UserType::MEMBER;
    return UserType::ASSOCIATE;
}

GroupUserRoleDisplay group_role_mapper::getGroupRoleDisplay(GroupType groupType, UserType userType) {
    // (label key, description key) per user kind.
    struct Row {
        const char* keys[3][2];
    };
    static const Row school{{{"group_role_teacher", "group_role_desc_teacher"},
                             {"group_role_student", "group_role_desc_student"},
                             {"group_role_general", "group_role_desc_general_guardian"}}};
    static const Row corp{{{"group_role_employee", "group_role_desc_employee"},
                           {"group_role_staff", "group_role_desc_staff"},
                           {"group_role_general", "group_role_desc_general_corp"}}};
    static const Row church{{{"group_role_church_staff", "group_role_desc_church_staff"},
                             {"group_role_believer", "group_role_desc_believer"},
                             {"group_role_general", "group_role_desc_general_church"}}};
    static const Row community{{{"group_role_admin", "group_role_desc_admin"},
                                {"group_role_member", "group_role_desc_member"},
                                {"group_role_regular", "group_role_desc_regular"}}};
    static const Row family{{{"group_role_family", "group_role_desc_family"},
                             {"group_role_guest", "group_role_desc_guest"},
                             {"group_role_other", "group_role_desc_other"}}};
    const Row* row = &community;
    switch (groupType) {
    case GroupType::CORP: row = &corp; break;
    case GroupType::CHURCH: row = &church; break;
    case GroupType::FAMILY: row = &family; break;
    case GroupType::COMMUNITY:
    case GroupType::UNDEFINED: row = &community; break;
    default: row = &school; break;
    }
    const auto& keys = row->keys[static_cast<int>(userType)];
    return {korv_localization::getLocalizedLabel(QString::fromLatin1(keys[0])),
            korv_localization::getLocalizedLabel(QString::fromLatin1(keys[1]))};
}
