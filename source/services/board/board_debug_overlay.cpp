#include "services/board/board_debug_overlay.h"

#include "common/korv_clock.h"

namespace {
struct OverlayState {
    bool shown = false;
    QList<BoardDebugOverlay::Entry> entries;
    quint64 nextId = 1;
};
OverlayState& overlay() {
    static OverlayState s;
    return s;
}
}  // namespace

void BoardDebugOverlay::logServerInteraction(const QString& label, DataCategory category, qint64 bytes, int count) {
    auto& s = overlay();
    if (!s.shown) return;
    const quint64 id = s.nextId++;
    s.entries.prepend(Entry{label, category, bytes, count, id});
    korv::Clock::instance().schedule(std::chrono::seconds(3), nullptr, [id] {
        overlay().entries.removeIf([id](const Entry& e) { return e.id == id; });
    });
}

bool BoardDebugOverlay::isShown() { return overlay().shown; }

void BoardDebugOverlay::setShown(bool shown) {
    overlay().shown = shown;
    if (!shown) overlay().entries.clear();
}

const QList<BoardDebugOverlay::Entry>& BoardDebugOverlay::entries() { return overlay().entries; }
