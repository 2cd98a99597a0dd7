#pragma once
// The application's package information: version and build number.
#include <QString>

struct PackageInfo {
    QString version;
    QString buildNumber;

    // As the platform reports it: the application version "1.4.2+57" is
    // version "1.4.2" and build "57"; without a build, "0".
    static PackageInfo fromApplication();
};
