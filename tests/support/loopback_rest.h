#pragma once
// The loopback server standing in for the API server: host and REST port
// settings point at its TLS side, with a fresh connection pool.
#include <gtest/gtest.h>

#include "lib_data/http_helpers/shared_http_transport.h"
#include "library_statusManager/korv_interface_provider.h"
#include "platform/app_settings.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace korvtest {

// Starts the server and points the settings at it.
inline void useLoopbackRest(LoopbackServer& server) {
    trustTestCa();
    ASSERT_TRUE(server.start());
    korv::AppSettings::instance().setValue(korv::AppSettings::kServerHost, server.host());
    korv::AppSettings::instance().setValue(korv::AppSettings::kRestPort, server.httpsPort());
    korv::SharedHttpTransport::resetForTesting();
    KORV_INTERFACE_PROVIDER::instance().setSubWindow(false);
}

}  // namespace korvtest
