// The fuzz binaries do not link the application's clock (its coroutine code
// needs the full build); the splitter only reads the time, so a still clock
// stands in.
#include "common/korv_clock.h"

namespace korv {
namespace {
class StillClock final : public Clock {
public:
    TimePoint now() const override { return {}; }
    SteadyPoint steadyNow() const override { return {}; }
    TimerId schedule(Micros, QObject*, std::function<void()>) override { return 0; }
    void cancel(TimerId) override {}
};
}  // namespace

Clock& Clock::instance() {
    static StillClock clock;
    return clock;
}
}  // namespace korv
