#pragma once
// The sent box card's context menu: which entries a box offers the signed-in
// user, and what each does. Every change waits for the box model's answer and
// reports a failure to the user; a box is marked deleted only after the
// server agreed.
#include <functional>

#include <QList>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include "models/box_status/box_status_facts.h"

class QWidget;

enum class BoxMenuAction {
    jump,
    open,
    duplicate,
    lockAndOpen,
    toggleLock,
    editInfo,
    shareToChat,
    setPublic,
    unshare,
    setPublicForm,
    setPrivateForm,
    releaseTemplate,
    remove,
};

struct BoxMenuEntry {
    QString labelKey;
    QString icon;  // Material icon name
    BoxMenuAction action;
};

// What decides the entries besides the box.
struct BoxMenuContext {
    bool chat = false;
    bool hasJump = false;
    bool subWindow = false;
    bool staff = false;       // user type "1"
    bool mayCreate = true;    // audience policy "createBox"
    bool mayShare = true;     // audience policy "createSharedBox"
};

QList<BoxMenuEntry> desktopBoxMenu(const BoxFacts& box, const BoxMenuContext& context);
QList<BoxMenuEntry> phoneBoxMenu(const BoxFacts& box, const BoxMenuContext& context);

// The card's callbacks an action may call; each is skipped once its card is gone.
struct BoxMenuCallbacks {
    std::function<void()> onOpen;
    std::function<void()> onJump;
    std::function<void()> onDeleted;
};

// Runs one entry's action. Waits where the action waits; failures are shown
// as a snack over the context (when it still exists) and logged.
QCoro::Task<void> runBoxMenuAction(QPointer<QWidget> context, BoxFacts box, BoxMenuAction action,
                                   BoxMenuCallbacks callbacks);
