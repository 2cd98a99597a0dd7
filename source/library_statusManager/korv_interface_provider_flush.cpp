// The logout flush: nothing of the signed-in account survives into the next
// sign-in, in memory or on disk.
#include <exception>

#include "common/debug_log.h"
#include "lib_data/box_sync/local_data_epoch.h"
#include "lib_data/board_database_helper.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/lib_korv_data_shared_preference.h"
#include "lib_data/localization/korv_localization.h"
#include "library_statusManager/badge_provider.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/emotion_interface_provider.h"
#include "library_statusManager/korv_device_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/schedule_interface_provider.h"
#include "models/chat_sync_scope.h"
#include "models/group_main.h"
#include "models/invite_code.h"
#include "models/korv_chat_data.h"
#include "models/message_pool.h"
#include "models/room_structure.h"
#include "models/server_results.h"
#include "models/user_groups.h"
#include "models/verified_ranges.h"

namespace {

QString errorText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// The user record every window holds while nobody is signed in.
User placeholderUser() {
    korv::Json map = korv::Json::object();
    map["email"] = "";
    map["usercode"] = "0";
    map["username"] = korv_localization::getLocalizedLabel(QStringLiteral("korv_copy_welcome")).toStdString();
    map["userdesc"] = korv_localization::getLocalizedLabel(QStringLiteral("korv_copy")).toStdString();
    for (const char* key : {"usertype", "userdept", "subject", "usergrade", "userclass", "usernumber"}) map[key] = "";
    map["userimage"] = "default";
    map["userimagebg"] = "default";
    map["userrelations"] = korv::Json::array();
    map["userinserttime"] = "";
    map["usermodifytime"] = "";
    return User::fromJson(map);
}

std::shared_ptr<GroupMain> placeholderGroup() { return KORV_GROUP_PROVIDER::defaultGroup("default"); }

// One step of the flush: its log label, its work, and whether the steps
// after it depend on it (its failure is passed on to the caller).
struct FlushAction {
    QString label;
    std::function<QCoro::Task<void>()> work;
    bool required = false;
};

// Runs every step and remembers the first failure of a required one; nothing
// stops the flush half way. Steps are built before any wait: the compiler
// mishandles temporaries inside await expressions.
class FlushRun {
public:
    QCoro::Task<void> step(const FlushAction& action) {
        try {
            co_await action.work();
        } catch (...) {
            note(action, std::current_exception());
        }
    }
    std::exception_ptr firstRequiredError() const { return _firstRequired; }
    int failures() const { return _failures; }

private:
    void note(const FlushAction& action, std::exception_ptr error) {
        ++_failures;
        qaivDebugPrint(QStringLiteral("❌ flushAllLocalData: ") + action.label + QStringLiteral(" 실패: ") +
                       errorText(error));
        if (action.required && !_firstRequired) _firstRequired = error;
    }
    std::exception_ptr _firstRequired;
    int _failures = 0;
};

}  // namespace

void KORV_INTERFACE_PROVIDER::flushSessionLists() {
    flushLocationsAndBlocks();
    for (auto* users : {&model_user::userListSelect(), &model_user::userListDownload(),
                        &model_user::userListGroupTemp(), &model_user::userList()}) {
        users->clear();
    }
    for (auto* codes : {&model_user::codeBuffer(), &model_user::userListDownloadDept(),
                        &model_user::userListGroupTempDept()}) {
        codes->clear();
    }
    inviteCodeList().clear();
    inviteCodeListGen().clear();
    inviteCodeListResult().clear();
    tokenList().clear();
    resultList().clear();
    regList().clear();
    // The outbox rows go with the database; a send key minted for the
    // previous account must not be picked up by the next one.
    ChatOutboxService::instance().clearForLogout();
}

void KORV_INTERFACE_PROVIDER::addFlushStep(FlushStage stage, QString label, FlushStep step) {
    _flushSteps << NamedFlushStep{stage, std::move(label), std::move(step)};
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::flushAllLocalData(bool sendTerminate) {
    if (_flushInFlight && !_flushInFlight->isCompleted()) {
        qaivDebugPrint(QStringLiteral("⏳ flushAllLocalData: 이미 진행 중, 완료 대기..."));
        auto running = _flushInFlight;
        co_await running->wait();
        co_return;
    }
    auto mine = korv::Completer<korv::Unit>::create();
    _flushInFlight = mine;
    _flushing = true;
    FlushRun run;

    QList<FlushAction> closing;
    QList<FlushAction> actions;
    for (const auto& s : std::as_const(_flushSteps)) {
        (s.stage == FlushStage::closeWindows ? closing : actions) << FlushAction{s.label, s.step, false};
    }
    if (sendTerminate) {
        if (sendTerminateSignal) actions << FlushAction{QStringLiteral("terminate signal"), sendTerminateSignal, true};
        if (clearTokens) actions << FlushAction{QStringLiteral("tokens"), clearTokens, true};
    }
    actions << FlushAction{QStringLiteral("chat data"),
                           [this]() -> QCoro::Task<void> {
                               _personalUserChatData.clear();
                               _publicUserChatData.clear();
                               _groupPublicChatData.clear();
                               KORV_GROUP_PROVIDER::instance().clear();
                               _chatMessagePool->clear();
                               _roomStructure->clear();
                               storedRoomInfoList().clear();
                               clearVerifiedRangesInMemory();
                               co_return;
                           },
                           true};
    actions << FlushAction{QStringLiteral("session lists"),
                           [this]() -> QCoro::Task<void> {
                               flushSessionLists();
                               co_return;
                           },
                           true};
    actions << FlushAction{QStringLiteral("[chat-sync] 기준점 정리"), [] { return clearChatSyncLocalState(); }, false};
    actions << FlushAction{QStringLiteral("providers"),
                           []() -> QCoro::Task<void> {
                               CHAT_EVENT_INTERFACE_PROVIDER::instance().clear();
                               auto& schedules = SCHEDULE_INTERFACE_PROVIDER::instance();
                               schedules.clearAllSchedulesMemory();
                               schedules.clearPersonalSettingsMemory();
                               EMOTION_INTERFACE_PROVIDER::instance().clear();
                               Badgeprovider::instance().clearAllData();
                               co_return;
                           },
                           true};
    if (KorvDatabaseHelper* db = databaseHelper()) {
        actions << FlushAction{QStringLiteral("main database"), [db] { return db->resetDatabase(); }, true};
    }
    actions << FlushAction{QStringLiteral("[EDR_DB] EDR DB 초기화"),
                           [] { return EdrDatabaseHelper::instance().resetDatabase(); }, false};
    // The board's own file goes with the account; the next use makes a new one.
    actions << FlushAction{QStringLiteral("[BOARD_DB] 게시판 DB 초기화"), []() -> QCoro::Task<void> {
                               BoardDatabaseHelper board;
                               co_await board.resetDatabase();
                           },
                           false};
    QString version = QStringLiteral("varnel ");
    if (const auto info = KORV_DEVICE_PROVIDER::instance().packageInfo()) {
        version += info->version + QStringLiteral(".+") + info->buildNumber;
    }
    actions << FlushAction{QStringLiteral("preferences"), [version] { return clearSharedPreferences(version); }, true};
    actions << FlushAction{QStringLiteral("placeholders"),
                           [this]() -> QCoro::Task<void> {
                               _baseUser = placeholderUser();
                               setLoginUserInfo(placeholderUser());
                               auto& groups = KORV_GROUP_PROVIDER::instance();
                               groups.setCurrentGroup(placeholderGroup());
                               groups.setUserGroups({groups.fnCurrentGroupInfo()});
                               co_return;
                           },
                           true};

    for (const FlushAction& action : std::as_const(closing)) co_await run.step(action);
    // Every write still under way compares against this epoch and is refused.
    bumpLocalDataEpoch();
    qaivDebugPrint(QStringLiteral("🧹 flushAllLocalData: 시작"));
    for (const FlushAction& action : std::as_const(actions)) co_await run.step(action);

    if (run.failures() == 0) qaivDebugPrint(QStringLiteral("✅ flushAllLocalData: 완료"));
    // Work begun during the flush is stale as well.
    bumpLocalDataEpoch();
    _flushing = false;
    mine->complete(korv::Unit{});
    notifyListeners();
    if (const auto error = run.firstRequiredError()) std::rethrow_exception(error);
}
