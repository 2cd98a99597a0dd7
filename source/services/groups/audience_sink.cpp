#include "services/groups/audience_sink.h"

QCoro::Task<void> AudienceSink::refreshLoaded(QString) { co_return; }
QCoro::Task<void> AudienceSink::refreshIfLoaded(QString) { co_return; }
