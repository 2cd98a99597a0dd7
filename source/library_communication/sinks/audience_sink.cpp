#include "library_communication/sinks/audience_sink.h"

QCoro::Task<void> AudienceSink::refreshLoaded(QString) {
    notWired("refreshLoaded");
    co_return;
}

QCoro::Task<void> AudienceSink::refreshIfLoaded(QString) {
    notWired("refreshIfLoaded");
    co_return;
}
