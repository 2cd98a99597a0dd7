#pragma once

struct PackageInfo;

namespace korv {
// Stores the package information in the device provider and takes its build
// number when it is a decimal integer (otherwise the build number stays);
// logs "VERSION: " with it.
void takePackageInfo(const PackageInfo& info);

// Starts the application in this process and runs its event loop.
int runKorvaniApp(int argc, char** argv);
}
