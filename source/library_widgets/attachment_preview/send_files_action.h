#pragma once
// "Send files" on a room: the user picks files, sees them in the preview
// sheet and the share sends them into that room.
#include <qcoro/qcorotask.h>

#include "models/korv_chat_data.h"

class QWidget;

QCoro::Task<void> sendFilesToRoom(QWidget* context, KorvChatDataPtr chat);
