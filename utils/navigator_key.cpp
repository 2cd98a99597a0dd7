#include "utils/navigator_key.h"

#include <QWidget>

NavigatorKey& navigatorKey() {
    static NavigatorKey key;
    return key;
}
