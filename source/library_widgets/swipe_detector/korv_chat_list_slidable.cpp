#include "library_widgets/swipe_detector/korv_chat_list_slidable.h"
