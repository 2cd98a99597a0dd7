#include "library_statusManager/korv_device_provider.h"

KORV_DEVICE_PROVIDER& KORV_DEVICE_PROVIDER::instance() {
    static KORV_DEVICE_PROVIDER provider;
    return provider;
}
