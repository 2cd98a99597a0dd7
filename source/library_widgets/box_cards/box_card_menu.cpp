#include "library_widgets/box_cards/box_card_menu.h"

#include <QWidget>

#include "common/debug_log.h"
#include "lib_data/localization/korv_localization.h"
#include "library_widgets/box_cards/box_card_sink.h"
#include "library_widgets/korv_dialogs.h"
#include "models/user.h"

namespace box_card_menu_detail {

using korv_localization::getLocalizedLabel;

bool has(const BoxFacts& box, const char* part) { return box.typeHas(part); }
bool hasNoForm(const BoxFacts& box) { return !has(box, "PRIVATE_FORM") && !has(box, "PUBLIC_FORM"); }
bool mine(const BoxFacts& box) { return model_user::isMyCode(box.usercode); }

bool lockRowShown(const BoxFacts& box) {
    if (!box.canManageResponseLock() || !mine(box) || !box.hasContentItems()) return false;
    const bool allDone = std::all_of(box.responseList.begin(), box.responseList.end(),
                                     [](const BoxResponseFacts& r) { return r.status == QLatin1String("DONE"); });
    return box.responseList.isEmpty() || !allDone;
}

BoxMenuEntry lockEntry(const BoxFacts& box) {
    const bool locked = box.status == QLatin1String("LOCKED");
    return {locked ? QStringLiteral("box_unlock") : QStringLiteral("box_lock_c2"),
            locked ? QStringLiteral("lock_open") : QStringLiteral("lock"), BoxMenuAction::toggleLock};
}

void reportFailure(const QPointer<QWidget>& context, const QString& what) {
    qaivDebugBOX(QStringLiteral("box menu action failed: ") + what);
    lib_korv_ui::showKorvSnackBar(context, getLocalizedLabel(QStringLiteral("box_action_failed")),
                                  std::chrono::seconds(2));
}

void call(const std::function<void()>& fn) {
    if (fn) fn();
}

}  // namespace box_card_menu_detail

using namespace box_card_menu_detail;

QList<BoxMenuEntry> desktopBoxMenu(const BoxFacts& box, const BoxMenuContext& c) {
    QList<BoxMenuEntry> out;
    const bool noForm = hasNoForm(box);
    if (c.hasJump) out.append({QStringLiteral("go_to_message"), QStringLiteral("my_location"), BoxMenuAction::jump});
    if (has(box, "PRIVATE")) out.append({QStringLiteral("box_edit_action_c2"), QStringLiteral("app_registration"), BoxMenuAction::open});
    if (c.mayCreate && has(box, "PRIVATE") && noForm) {
        out.append({QStringLiteral("box_duplicate_action_c2"), QStringLiteral("content_copy"), BoxMenuAction::duplicate});
    }
    if (has(box, "BOXMESSAGE") || has(box, "PUBLIC")) out.append({QStringLiteral("open"), QStringLiteral("open_in_new"), BoxMenuAction::open});
    if (c.mayCreate && box.type == QLatin1String("BOXMESSAGE") && box.canModifySubmission() && mine(box) && c.subWindow) {
        out.append({QStringLiteral("box_edit_action"), QStringLiteral("app_registration"), BoxMenuAction::lockAndOpen});
    }
    if (lockRowShown(box)) out.append(lockEntry(box));
    if (has(box, "BOXMESSAGE") && mine(box)) {
        out.append({QStringLiteral("box_edit_info"), QStringLiteral("edit"), BoxMenuAction::editInfo});
        out.append({QStringLiteral("share_to_chat"), QStringLiteral("share"), BoxMenuAction::shareToChat});
    }
    if (c.mayShare && !has(box, "PUBLIC") && !has(box, "BOXMESSAGE") && c.staff) {
        out.append({QStringLiteral("box_create_our_box"), QStringLiteral("share"), BoxMenuAction::setPublic});
    }
    if (has(box, "PUBLIC") && noForm && !has(box, "BOXMESSAGE") && mine(box)) {
        out.append({QStringLiteral("box_unshare"), QStringLiteral("rotate_left"), BoxMenuAction::unshare});
    }
    if (c.mayShare && noForm && !has(box, "BOXMESSAGE") && mine(box) && c.staff) {
        out.append({QStringLiteral("create_shared_form"), QStringLiteral("note"), BoxMenuAction::setPublicForm});
    }
    if (c.mayCreate && noForm && !has(box, "BOXMESSAGE") && mine(box)) {
        out.append({QStringLiteral("box_create_my_template"), QStringLiteral("note_alt"), BoxMenuAction::setPrivateForm});
    }
    if (c.mayCreate && !noForm && mine(box)) {
        out.append({QStringLiteral("box_release_form"), QStringLiteral("rotate_left"), BoxMenuAction::releaseTemplate});
    }
    if (!c.chat && mine(box) && (box.type == QLatin1String("PRIVATE") || has(box, "BOXMESSAGE"))) {
        out.append({QStringLiteral("delete_2"), QStringLiteral("delete_outline"), BoxMenuAction::remove});
    }
    return out;
}

QList<BoxMenuEntry> phoneBoxMenu(const BoxFacts& box, const BoxMenuContext& c) {
    // The desktop rows without jump, lock-and-edit, response lock and share;
    // "box_create_our_box" without and "box_unshare" with the staff condition;
    // the information editor near the end.
    BoxMenuContext asStaff = c;
    asStaff.staff = true;
    asStaff.hasJump = false;
    asStaff.subWindow = false;
    QList<BoxMenuEntry> out;
    std::optional<BoxMenuEntry> editInfo;
    std::optional<BoxMenuEntry> remove;
    for (const BoxMenuEntry& e : desktopBoxMenu(box, asStaff)) {
        switch (e.action) {
        case BoxMenuAction::toggleLock:
        case BoxMenuAction::shareToChat:
            break;
        case BoxMenuAction::remove:
            remove = e;
            break;
        case BoxMenuAction::editInfo:
            editInfo = e;
            break;
        case BoxMenuAction::unshare:
        case BoxMenuAction::setPublicForm:
            if (c.staff) out.append(e);
            break;
        default:
            out.append(e);
        }
    }
    if (editInfo) out.append(*editInfo);
    if (remove) out.append(*remove);
    return out;
}

QCoro::Task<void> runBoxMenuAction(QPointer<QWidget> context, BoxFacts box, BoxMenuAction action,
                                   BoxMenuCallbacks callbacks) {
    BoxCardSink& sink = BoxCardSink::instance();
    auto setType = [&](const QString& type) -> QCoro::Task<void> {
        if (!co_await sink.updateType(box, type)) reportFailure(context, QStringLiteral("type ") + type);
    };
    auto unshare = [&]() -> QCoro::Task<void> {
        if (!co_await sink.unshareToPrivate(box)) reportFailure(context, QStringLiteral("unshare"));
    };
    switch (action) {
    case BoxMenuAction::jump:
        call(callbacks.onJump);
        break;
    case BoxMenuAction::open:
        call(callbacks.onOpen);
        break;
    case BoxMenuAction::duplicate:
        if (!mine(box)) break;
        if (co_await sink.duplicate(box)) {
            sink.notifyBoxListeners();
        } else {
            reportFailure(context, QStringLiteral("duplicate"));
        }
        break;
    case BoxMenuAction::lockAndOpen:
        if (box.status != QLatin1String("LOCKED")) {
            const bool confirmed = co_await lib_korv_ui::showKorvAdaptiveConfirm(
                context, getLocalizedLabel(QStringLiteral("box_edit_lock_confirm_msg")),
                getLocalizedLabel(QStringLiteral("box_edit_title")), getLocalizedLabel(QStringLiteral("box_lock")),
                getLocalizedLabel(QStringLiteral("admin_input_cancel")));
            if (!confirmed) break;
            // Editing an unlocked box would race with incoming answers.
            if (!co_await sink.updateStatusCode(box, QStringLiteral("LOCKED"))) {
                reportFailure(context, QStringLiteral("lock for editing"));
                break;
            }
        }
        call(callbacks.onOpen);
        break;
    case BoxMenuAction::toggleLock: {
        if (!box.canManageResponseLock()) break;
        const QString next = box.status == QLatin1String("LOCKED") ? QString() : QStringLiteral("LOCKED");
        if (!co_await sink.updateStatusCode(box, next)) reportFailure(context, QStringLiteral("response lock"));
        sink.notifyBoxListeners();
        break;
    }
    case BoxMenuAction::editInfo:
        if (co_await sink.editBoxInfo(context, box, sink.tagSuggestions(box.groupcode))) sink.notifyBoxListeners();
        break;
    case BoxMenuAction::shareToChat: {
        const std::optional<BoxShareTargets> targets = co_await sink.pickShareTargets(context, box);
        if (!targets || (targets->roomCodes.isEmpty() && targets->userCodes.isEmpty())) break;
        if (!co_await sink.deliverBoxMessage(box, *targets)) reportFailure(context, QStringLiteral("deliver"));
        break;
    }
    case BoxMenuAction::setPublic:
        co_await setType(QStringLiteral("PUBLIC"));
        break;
    case BoxMenuAction::setPublicForm:
        co_await setType(QStringLiteral("PUBLIC_FORM"));
        break;
    case BoxMenuAction::setPrivateForm:
        co_await setType(QStringLiteral("PRIVATE_FORM"));
        break;
    case BoxMenuAction::unshare:
        co_await unshare();
        break;
    case BoxMenuAction::releaseTemplate:
        if (box.typeHas("PUBLIC")) {
            co_await unshare();
        } else {
            co_await setType(QStringLiteral("PRIVATE"));
        }
        break;
    case BoxMenuAction::remove: {
        const bool confirmed = co_await lib_korv_ui::showKorvAdaptiveConfirm(
            context, getLocalizedLabel(QStringLiteral("you_chose_to_delete_delete")),
            getLocalizedLabel(QStringLiteral("box_delete_title")), getLocalizedLabel(QStringLiteral("tag_delete_button")),
            getLocalizedLabel(QStringLiteral("admin_input_cancel")));
        if (!confirmed) break;
        if (co_await sink.updateDel_yn(box)) {
            call(callbacks.onDeleted);
            sink.notifyBoxListeners();
        } else {
            reportFailure(context, QStringLiteral("delete"));
        }
        break;
    }
    }
}
