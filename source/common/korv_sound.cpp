#include "common/korv_sound.h"

#include "common/debug_log.h"

QString korvSoundTypeName(KorvSoundType kind) {
    switch (kind) {
        case KorvSoundType::messageSent:
            return QStringLiteral("KorvSoundType.messageSent");
    }
    return QStringLiteral("KorvSoundType.unknown");
}

QCoro::Task<void> korvSoundPlay(KorvSoundType kind) {
    qaivDebugPrint(QStringLiteral("korv_soundplay() type: ") + korvSoundTypeName(kind));
    co_return;
}
