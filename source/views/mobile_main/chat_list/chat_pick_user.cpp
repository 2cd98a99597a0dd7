#include "views/mobile_main/chat_list/chat_pick_user.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include "common/debug_log.h"
#include "common/image_layout.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/notifications_provider.h"
#include "library_widgets/sheets/korv_bottom_sheet.h"
#include "models/group_main.h"
#include "models/korv_chat_data.h"
#include "models/korv_list_card_model.h"
#include "models/room_main.h"
#include "platform/async.h"

KorvPickUserView::KorvPickUserView(std::shared_ptr<GroupMain> group, PickedCallback onPicked,
                                   QStringList excludedUserCodes, QStringList excludedUserTypes,
                                   KorvListCardModel& checkModel, QWidget* parent)
    : KorvUserPickList(std::move(group), checkModel, QStringLiteral("pickUser"), parent),
      _onPicked(std::move(onPicked)),
      _excludedCodes(std::move(excludedUserCodes)),
      _excludedTypes(std::move(excludedUserTypes)) {
    setObjectName(QStringLiteral("pickUserView"));
    setUpBar(korv_localization::getLocalizedLabel(QStringLiteral("select_user_2")));
}

KorvPickUserView::~KorvPickUserView() = default;

QCoro::Task<void> KorvPickUserView::load() {
    QPointer<KorvPickUserView> self(this);
    NotificationsProvider::setContext(this);
    try {
        co_await KORV_INTERFACE_PROVIDER::instance().ensureGroupMembersLoaded(_group->groupCode, true);
    } catch (const std::exception& e) {
        qaivDebugPrint(QStringLiteral("[PickUser] 그룹 멤버 적재 실패: ") + QString::fromUtf8(e.what()));
    }
    if (!self) co_return;
    updateUserListWholeData();
    // Marks another screen left in the shared model must not show here.
    flushCheckState();
    korv::runDetached([]() -> QCoro::Task<void> { co_await hideKeyboard(); }(), "pickUser hideKeyboard");
    updateSearchedUserData();
}

void KorvPickUserView::updateUserListWholeData() {
    auto& session = KORV_INTERFACE_PROVIDER::instance();
    auto& groups = KORV_GROUP_PROVIDER::instance();
    const QList<KorvChatDataPtr> chats = session.getChatDataByGroupInfo(*_group);
    const User& me = session.loginUserInfo();
    const QString myCode = me.userCode;
    _candidates.clear();
    QSet<QString> keys;
    auto add = [&](const UserPtr& u) {
        if (!u) return;
        const QString key = u->groupCode + QLatin1Char('/') + u->userCode;
        if (keys.contains(key)) return;
        keys.insert(key);
        _candidates << u;
    };
    auto skipped = [&](const QString& code) {
        return code == QLatin1String("1") || code == QLatin1String("0") || code == myCode;
    };
    if (myCode == QLatin1String("1")) {
        for (const UserPtr& u : groups.userPool()) {
            if (u && u->groupCode == _group->groupCode && u->userCode != myCode) add(u);
        }
    } else {
        for (const KorvChatDataPtr& chat : chats) {
            const RoomMainPtr room = chat ? chat->getRoomInfo() : nullptr;
            if (!room || room->private_ == QLatin1String("2")) continue;
            for (const QString& code : room->memberCodes) {
                if (skipped(code)) continue;
                add(groups.PickUserFromPool(room->groupcode, code));
            }
        }
        QSet<QString> related;
        const UserPtr self = session.loginUserPtr();
        if (self) {
            for (const UserPtr& r : self->userRelations())
                if (r) related.insert(r->userCode);
        }
        for (const UserPtr& member : _group->getGroupMembers()) {
            if (!member || skipped(member->userCode)) continue;
            const UserPtr u = groups.PickUserFromPool(_group->groupCode, member->userCode);
            if (!u || keys.contains(u->groupCode + QLatin1Char('/') + u->userCode)) continue;
            bool listed = false;
            if (me.userType == QLatin1String("1")) {
                listed = true;
            } else if (me.userType == QLatin1String("2")) {
                listed = !(u->userType == QLatin1String("3") && !related.contains(u->userCode));
            } else if (me.userType == QLatin1String("3")) {
                listed = related.contains(u->userCode);
            }
            if (listed) add(u);
        }
    }
    _candidates.removeIf([this](const UserPtr& u) { return _excludedTypes.contains(u->userType); });
    _candidates.removeIf([this](const UserPtr& u) { return _excludedCodes.contains(u->userCode); });
}

void KorvPickUserView::flushCheckState() {
    resetCandidateChecks();
    _selection.clear();
}

void KorvPickUserView::onComplete() {
    QList<UserPtr> picked;
    for (const UserPtr& u : _candidates)
        if (_selection.contains(u->userCode)) picked << u;
    if (_onPicked) _onPicked(picked);
    flushCheckState();
    emit closeRequested();
}

void KorvPickUserView::closeThroughBar() {
    flushCheckState();
    emit closeRequested();
}

QCoro::Task<void> showPickUserSheet(QWidget* context, std::shared_ptr<GroupMain> group,
                                    KorvPickUserView::PickedCallback onPicked, QStringList excludedUserCodes,
                                    QStringList excludedUserTypes) {
    lib_korv_ui::KorvSheetBuilder builder = [=](std::function<void(QVariant)> close) {
        auto* view = new KorvPickUserView(group, onPicked, excludedUserCodes, excludedUserTypes,
                                          KorvListCardModel::shared());
        QObject::connect(view, &KorvUserPickList::closeRequested, view, [close] { close(QVariant()); });
        return view;
    };
    lib_korv_ui::KorvSheetOptions options;
    co_await lib_korv_ui::showKorvStandardBottomSheet(context, std::move(builder), options);
}
