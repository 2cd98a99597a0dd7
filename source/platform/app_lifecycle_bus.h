#pragma once
// The platform lifecycle source over a given D-Bus connection: the system
// bus in the program, a bus of their own in tests.
#include <memory>

#include <QDBusConnection>

#include "platform/app_lifecycle_source.h"

std::unique_ptr<AppLifecycleSource> lifecycleSourceOverBus(QDBusConnection bus);
