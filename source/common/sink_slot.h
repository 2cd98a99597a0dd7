#pragma once
// The seam through which a lower layer reaches an object of a higher one: the
// interface lives with its caller, the program's composition root installs
// the real object, tests install recording fakes. Until something is
// installed the sink's defaults answer neutrally and log "not wired" once per
// method, so a missing installation shows in the log instead of passing
// silently.
#include <QString>

namespace korv::sink_detail {
// Logs "[WIRING] not wired: <sink>::<method>" the first time only.
void logNotWired(const char* sink, const char* method);
}  // namespace korv::sink_detail

template <class Sink>
class SinkSlot {
public:
    static Sink& instance() {
        Sink* installed = slot();
        return installed ? *installed : fallback();
    }
    // nullptr restores the default; the sink is not owned.
    static void install(Sink* sink) { slot() = sink; }
    static bool isInstalled() { return slot() != nullptr; }

protected:
    static void notWired(const char* method) { korv::sink_detail::logNotWired(Sink::kSinkName, method); }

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
