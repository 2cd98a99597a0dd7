#pragma once
#include <map>

#include "services/multi_window/auxiliary_window_app.h"

struct PackageInfo;

namespace korv {
// Stores the package information in the device provider and takes its build
// number when it is a decimal integer (otherwise the build number stays);
// logs "VERSION: " with it.
void takePackageInfo(const PackageInfo& info);

// The screens of the tool windows by kind, as a tool window's start-up runs them.
std::map<QString, AuxiliaryToolBuilder> auxiliaryToolTable();

// Starts the application in this process and runs its event loop.
int runKorvaniApp(int argc, char** argv);
}
