#pragma once
// Application sounds. The desktop build plays none; the call is logged.
#include <qcoro/qcorotask.h>
#include <QString>

enum class KorvSoundType { messageSent };

// "KorvSoundType.messageSent".
QString korvSoundTypeName(KorvSoundType kind);
QCoro::Task<void> korvSoundPlay(KorvSoundType kind);
