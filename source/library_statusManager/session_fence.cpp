#include "library_statusManager/session_fence.h"

#include "library_statusManager/korv_interface_provider.h"

SessionFence::SessionFence() : _user(KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode) {}

bool SessionFence::stale() const {
    return _epoch.stale() || KORV_INTERFACE_PROVIDER::instance().loginUserInfo().userCode != _user;
}
