#pragma once
// Staff and test-group checks; the lists are installation settings.
#include <QString>

bool isHALVEK_CREW(const QString& userCode = QString());
bool isHALVEK_CREW_RND(const QString& userCode = QString());
bool isHALVEK_TESTGROUP();
