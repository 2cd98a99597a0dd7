#pragma once
// The student-record user record, as the user record hands it over. The
// student-record data layer owns the rest of its behaviour.
#include <QString>

#include "common/korv_clock.h"

struct EdrUser {
    QString no;
    QString recordCode;
    QString groupCode;
    QString userCode;
    QString userType;
    QString userName;
    QString userDesc;
    QString userGrade;
    QString userClass;
    QString userNumber;
    QString imageUrl;
    QString backgroundImageUrl;
    korv::TimePoint insertDate{};
    korv::TimePoint modifyDate{};
    QString delYn = QStringLiteral("N");
};
