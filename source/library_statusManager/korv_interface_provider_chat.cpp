// The chat side of the session: the message pool, the chat-context lists and
// the logout flush of chat data.
#include "common/debug_log.h"
#include "lib_data/box_sync/box_fetch.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/korv_sqlite_db.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/chat_sync_scope.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/verified_ranges.h"

KorvDatabaseHelper* KORV_INTERFACE_PROVIDER::databaseHelper() const {
    if (_isSubWindow) return nullptr;
    return _databaseHelper ? _databaseHelper : &KorvDatabaseHelper::instance();
}
