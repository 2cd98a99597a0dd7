#include "library_widgets/reply_thread/reply_thread_sheet.h"
