#pragma once
// The one progress overlay of a window: a card centred over the window that
// shows the newest running task (ring, title, status line, cancel, bar) and
// turns green (done) or red (failed) for a moment before it goes. Callers
// start entries and report through handles; entries started with the same
// key are shared. A 1-s watchdog marks silent entries stalled (30 s), drops
// forgotten ones (600 s after creation) and clears finished ones (1.1 s).
//
// Outcomes are never softened: once any holder of a shared entry fails, the
// entry ends failed, whatever the other holders report.
#include <functional>
#include <memory>
#include <optional>

#include <QPointer>
#include <QString>
#include <QWidget>
#include <qcoro/qcorotask.h>

#include "common/korv_clock.h"

namespace korv {
class ProgressNotifier;
}

namespace lib_korv_ui {

enum class KorvHudState { running, stalled, done, failed };

namespace detail {
struct HudEntry;
class HudRegistry;
class HudCard;
}  // namespace detail

struct KorvProgressOptions {
    QString key;                                 // empty: a card of its own
    std::function<void()> onCancel;              // shows the cancel button
    QPointer<korv::ProgressNotifier> progress;   // the ring and bar (none: spinning)
    std::optional<QString> subtitle;
};

// One caller's hold on an entry. Copies share the hold; the first done, fail
// or dismiss releases it and later calls do nothing.
class KorvProgressHandle {
public:
    KorvProgressHandle() = default;
    void done(const QString& finalLabel = QString());
    void fail(const QString& finalLabel = QString());
    void dismiss();
    // dismiss, then waits until the window has painted.
    QCoro::Task<void> dismissAndWait();
    // A sign of life with the fraction (stored when the entry has a progress value).
    void update(double fraction);
    bool isReleased() const;

private:
    friend class detail::HudRegistry;
    struct Hold;
    std::shared_ptr<Hold> _hold;
};

class KorvProgress {
public:
    static KorvProgressHandle start(const QString& label, KorvProgressOptions options = {});
    static void dismissAll();

    // Read-outs for screens and tests.
    static int entryCount();
    // The card shown now (none while nothing is listed or no window is known).
    static QWidget* visibleCard();
    static bool watchdogRunning();
};

// What the visible card shows (tests and accessibility read it).
struct KorvHudCardView {
    KorvHudState state = KorvHudState::running;
    QString title;
    QString status;
    std::optional<int> percent;  // the ring's number; none while spinning or finished
    bool cancelVisible = false;
};
std::optional<KorvHudCardView> currentHudCardView();

}  // namespace lib_korv_ui
