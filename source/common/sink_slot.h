#pragma once
// The slot through which a subsystem that is not built yet is reached: the
// sink class answers with defaults; the subsystem (or a test's recording
// fake) installs its own object.
template <class Sink>
class SinkSlot {
public:
    static Sink& instance() {
        Sink* installed = slot();
        return installed ? *installed : fallback();
    }
    // nullptr restores the default; the sink is not owned.
    static void install(Sink* sink) { slot() = sink; }

private:
    static Sink*& slot() {
        static Sink* installed = nullptr;
        return installed;
    }
    static Sink& fallback() {
        static Sink defaults;
        return defaults;
    }
};
