// The connectivity report: changes are announced once, and a report that
// says nothing new stays quiet.
#include <gtest/gtest.h>

#include "platform/connectivity.h"

TEST(Connectivity, AnnouncesEachChangeOnce) {
    auto& c = korv::Connectivity::instance();
    c.setReport(true, false);
    QList<bool> seen;
    auto connection = QObject::connect(&c, &korv::Connectivity::changed, [&](bool up) { seen.append(up); });
    c.setReport(true, false);
    c.setReport(false, false);
    c.setReport(false, false);
    c.setReport(true, true);
    EXPECT_EQ(seen, (QList<bool>{false, true}));
    EXPECT_TRUE(c.isMobileData());
    c.setReport(true, false);
    QObject::disconnect(connection);
}
