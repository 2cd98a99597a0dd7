#pragma once
// Haptic pulses, gated by the preference "korv_haptic_enabled" (read afresh on
// every pulse), and the platform kind the kit adapts its gestures to.
#include <functional>

namespace lib_korv_ui {

enum class KorvPlatform { desktopWindows, desktopLinux, desktopMac, android, ios };
enum class HapticPulse { light, medium, heavy, selection };

// The platform the kit behaves as (this build: Linux). Tests and previews may
// pretend to be a phone.
KorvPlatform korvPlatform();
void setKorvPlatform(KorvPlatform platform);
bool korvIsDesktopPlatform();

// The device's pulse generator; none on the desktop. Tests install a recorder.
using HapticPulseSink = std::function<void(HapticPulse)>;
void setHapticPulseSink(HapticPulseSink sink);

// The preference, read afresh (default false).
bool KORV_HAPTIC_ENABLED();

class KorvHaptic {
public:
    static void lightImpact();
    static void mediumImpact();
    static void heavyImpact();
    static void selectionClick();
};

// The selection pulse, on phones only.
void selectionHaptic();

}  // namespace lib_korv_ui
