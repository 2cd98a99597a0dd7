#include "models/member_sort.h"

#include "models/json_read.h"

namespace {

constexpr qint64 kMissingNumber = 9999;

int typePriority(const QString& type) {
    if (type == QLatin1String("2")) return 1;
    if (type == QLatin1String("1")) return 2;
    if (type == QLatin1String("3")) return 3;
    return 4;
}

qint64 numberKey(const QString& text) {
    if (text.isEmpty()) return kMissingNumber;
    return korv::json::parseInt(QStringView(text)).value_or(kMissingNumber);
}

template <class A>
int cmp(const A& a, const A& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

int cmpText(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseSensitive);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// The first key that differs decides.
template <class... F>
int chain(F... keys) {
    int c = 0;
    ((c == 0 ? (c = keys(), 0) : 0), ...);
    return c;
}

}  // namespace

int compareUsersSchoolOrder(const User& a, const User& b) {
    return chain([&] { return cmp(typePriority(a.userType), typePriority(b.userType)); },
                 [&] { return cmp(numberKey(a.userGrade), numberKey(b.userGrade)); },
                 [&] { return cmp(numberKey(a.userClass), numberKey(b.userClass)); },
                 [&] { return cmp(numberKey(a.userNumber), numberKey(b.userNumber)); },
                 [&] { return cmpText(a.userDept, b.userDept); }, [&] { return cmpText(a.userDuty, b.userDuty); },
                 [&] { return cmpText(a.userSubject, b.userSubject); },
                 [&] { return cmpText(a.userName, b.userName); });
}

QList<UserPtr> sortUsersByType(const QList<UserPtr>& users, UserSortType type) {
    QList<UserPtr> out;
    for (const UserPtr& u : users) {
        if (!u) continue;
        if (type == UserSortType::students && u->userType != QLatin1String("2")) continue;
        if ((type == UserSortType::teachersByName || type == UserSortType::teachersBySubject) &&
            u->userType != QLatin1String("1")) {
            continue;
        }
        out << u;
    }
    auto compare = [type](const User& a, const User& b) -> int {
        switch (type) {
        case UserSortType::group:
            return chain([&] { return cmpText(a.groupCode, b.groupCode); },
                         [&] { return cmp(numberKey(a.userCode), numberKey(b.userCode)); });
        case UserSortType::defaultType: return compareUsersSchoolOrder(a, b);
        case UserSortType::name: return cmpText(a.userName, b.userName);
        case UserSortType::grade: return cmp(numberKey(a.userGrade), numberKey(b.userGrade));
        case UserSortType::classroom: return cmp(numberKey(a.userClass), numberKey(b.userClass));
        case UserSortType::number: return cmp(numberKey(a.userNumber), numberKey(b.userNumber));
        case UserSortType::students:
            return chain([&] { return cmpText(a.userName, b.userName); },
                         [&] { return cmp(numberKey(a.userGrade), numberKey(b.userGrade)); },
                         [&] { return cmp(numberKey(a.userClass), numberKey(b.userClass)); },
                         [&] { return cmp(numberKey(a.userNumber), numberKey(b.userNumber)); });
        case UserSortType::teachersByName:
            return chain([&] { return cmpText(a.userName, b.userName); },
                         [&] { return cmpText(a.userDept, b.userDept); },
                         [&] { return cmpText(a.userDuty, b.userDuty); },
                         [&] { return cmpText(a.userSubject, b.userSubject); });
        case UserSortType::teachersBySubject:
            return chain([&] { return cmpText(a.userSubject, b.userSubject); },
                         [&] { return cmpText(a.userName, b.userName); },
                         [&] { return cmpText(a.userDept, b.userDept); },
                         [&] { return cmpText(a.userDuty, b.userDuty); });
        }
        return 0;
    };
    std::stable_sort(out.begin(), out.end(),
                     [&compare](const UserPtr& a, const UserPtr& b) { return compare(*a, *b) < 0; });
    return out;
}
