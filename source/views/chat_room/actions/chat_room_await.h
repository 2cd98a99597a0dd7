#pragma once
// Labels, and awaiting work on behalf of a room component: the work runs to its end in
// any case, but the awaiting coroutine resumes only while its context lives.
#include <QObject>
#include <qcoro/qcorotask.h>

#include "lib_data/localization/korv_localization.h"
#include "platform/async.h"
#include "views/mobile_main/group_lobby/group_page_kit.h"

namespace chat_room_actions {

using group_pages::awaitFor;

namespace await_detail {
inline QCoro::Task<korv::Unit> unitOf(QCoro::Task<void> task) {
    co_await std::move(task);
    co_return korv::Unit{};
}
}  // namespace await_detail

// The label of a key in the user's language.
inline QString roomText(const char* key) { return korv_localization::getLocalizedLabel(QString::fromLatin1(key)); }

// awaitFor for work without a value.
inline QCoro::Task<void> awaitDoneFor(QObject* context, QCoro::Task<void> task) {
    co_await awaitFor(context, await_detail::unitOf(std::move(task)));
}

}  // namespace chat_room_actions
