#pragma once
// Group kinds, user kinds and their role names.
#include <QString>

enum class GroupType {
    SCH_ELEMENTARY,
    SCH_MIDDLE,
    SCH_HIGH,
    SCH_ALTERNATIVE,
    SCH_UNIVERSITY,
    SCH_INTERNATIONAL,
    EDU_ACADEMY,
    CORP,
    CHURCH,
    COMMUNITY,
    FAMILY,
    UNDEFINED,
};

enum class UserType { PRIMARY, MEMBER, ASSOCIATE };

namespace GroupTypeConverter {
// Trimmed and lower-cased server code; unknown codes give UNDEFINED.
GroupType fromServerCode(const QString& code);
}  // namespace GroupTypeConverter

// Member name in capitals ("SCH_HIGH"), as the group record writes it.
QString groupTypeName(GroupType type);
// "GroupType.SCH_HIGH".
QString toString(GroupType type);
QString toString(UserType type);
// Localized label of the kind; "UNDEFINED" for UNDEFINED in every language.
QString label(GroupType type);
// The school kinds, the international school and the academy.
bool isSchoolRelated(GroupType type);

// "1" PRIMARY, "2" MEMBER, anything else ASSOCIATE.
UserType userTypeFromCode(const QString& userTypeCode);
