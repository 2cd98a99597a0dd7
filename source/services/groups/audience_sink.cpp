#include "services/groups/audience_sink.h"

namespace {
AudienceSink* g_sink = nullptr;
}

AudienceSink& AudienceSink::instance() {
    static AudienceSink fallback;
    return g_sink ? *g_sink : fallback;
}

void AudienceSink::install(AudienceSink* sink) { g_sink = sink; }

QCoro::Task<void> AudienceSink::refreshLoaded(QString) { co_return; }
QCoro::Task<void> AudienceSink::refreshIfLoaded(QString) { co_return; }
