#pragma once
// Sets TZ for the lifetime of the object; POSIX zone strings ("KST-9",
// "UTC0") need no zone database.
#include <cstdlib>
#include <ctime>
#include <string>

namespace korvtest {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* tz) {
        if (const char* old = std::getenv("TZ")) _old = old;
        setenv("TZ", tz, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (_old.empty()) {
            unsetenv("TZ");
        } else {
            setenv("TZ", _old.c_str(), 1);
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

private:
    std::string _old;
};

}  // namespace korvtest
