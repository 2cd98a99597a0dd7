#pragma once
// Member lists in school order: students, then teachers and staff, then
// others, each by grade, class and number, then department, duty, subject and
// name. Numbers compare as integers (missing or non-numeric ones last); texts
// compare by UTF-16 code units.
#include <algorithm>
#include <functional>

#include <QList>

#include "models/korv_enums.h"
#include "models/user.h"

// Negative, zero or positive as a sorts before, with or after b.
int compareUsersSchoolOrder(const User& a, const User& b);

// A new list with the elements in school order of the users they stand for.
template <class T, class UserOf>
QList<T> sortListByUser(const QList<T>& list, UserOf userOf) {
    QList<T> copy = list;
    std::stable_sort(copy.begin(), copy.end(), [&userOf](const T& a, const T& b) {
        return compareUsersSchoolOrder(userOf(a), userOf(b)) < 0;
    });
    return copy;
}

// A new list, filtered for the kinds that keep only students or teachers, in
// the kind's order.
QList<UserPtr> sortUsersByType(const QList<UserPtr>& users, UserSortType type = UserSortType::defaultType);
