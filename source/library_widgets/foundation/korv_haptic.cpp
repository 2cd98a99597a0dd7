#include "library_widgets/foundation/korv_haptic.h"

#include "common/debug_log.h"
#include "lib_data/lib_korv_data_shared_preference.h"

namespace lib_korv_ui {

namespace {

KorvPlatform& platformSlot() {
    static KorvPlatform platform = KorvPlatform::desktopLinux;
    return platform;
}

HapticPulseSink& sinkSlot() {
    static HapticPulseSink sink;
    return sink;
}

bool hapticPreference() {
    return getKorvPreferBool(QStringLiteral("korv_haptic_enabled"), QString(), QString(), false);
}

void firePulse(HapticPulse pulse) {
    const auto& sink = sinkSlot();
    if (!sink) return;
    try {
        sink(pulse);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[KorvHaptic] pulse failed: ") + QString::fromUtf8(e.what()));
    }
}

}  // namespace

KorvPlatform korvPlatform() { return platformSlot(); }
void setKorvPlatform(KorvPlatform platform) { platformSlot() = platform; }
bool korvIsDesktopPlatform() {
    const KorvPlatform p = platformSlot();
    return p == KorvPlatform::desktopWindows || p == KorvPlatform::desktopLinux || p == KorvPlatform::desktopMac;
}

void setHapticPulseSink(HapticPulseSink sink) { sinkSlot() = std::move(sink); }

bool KORV_HAPTIC_ENABLED() { return hapticPreference(); }

void KorvHaptic::lightImpact() {
    if (hapticPreference()) firePulse(HapticPulse::light);
}
void KorvHaptic::mediumImpact() {
    if (hapticPreference()) firePulse(HapticPulse::medium);
}
void KorvHaptic::heavyImpact() {
    if (KORV_HAPTIC_ENABLED()) firePulse(HapticPulse::heavy);
}
void KorvHaptic::selectionClick() {
    if (hapticPreference()) firePulse(HapticPulse::selection);
}

void selectionHaptic() {
    if (korvIsDesktopPlatform()) return;
    KorvHaptic::selectionClick();
}

}  // namespace lib_korv_ui
