// The cold start: the entry with its three roads (sub-window, fast start with
// a local phase and a background server phase, synchronous start-up), the
// start-up flags, their gate lines and the completers others wait on.
#include <algorithm>
#include <exception>

#include <QDate>
#include <QElapsedTimer>

#include "common/debug_log.h"
#include "common/korv_wait.h"
#include "lib_data/chat_outbox/chat_outbox_service.h"
#include "lib_data/edr_sqlite_db.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/network_budget/network_budget.h"
#include "lib_data/transfer_helper_box.h"
#include "library_communication/sinks/app_shell_sink.h"
#include "library_communication/sinks/provider_sink.h"
#include "library_communication/sinks/session_sink.h"
#include "library_statusManager/chat_event_interface_provider.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "library_statusManager/korv_interface_provider_cold_start_p.h"
#include "library_statusManager/startup_release_gate.h"
#include "lib_data/localization/korv_localization.h"
#include "models/group_main.h"
#include "models/korv_schedule.h"
#include "models/message_pool.h"
#include "models/message_pool_sync.h"
#include "models/pii_backfill.h"
#include "models/room_main.h"
#include "models/room_structure.h"
#include "models/user.h"
#include "models/user_groups.h"
#include "platform/preference_store.h"


namespace coldstart_detail {

QString errorText(std::exception_ptr error) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
    return QString();
}

void log(const QString& line) { qaivDebugPrint(line); }

QCoro::Task<void> awaitAll(std::vector<QCoro::Task<void>> steps) {
    std::vector<korv::SignalPtr> running;
    running.reserve(steps.size());
    for (auto& step : steps) {
        running.push_back(korv::startDetached([](QCoro::Task<void> t) -> QCoro::Task<korv::Unit> {
            co_await std::move(t);
            co_return korv::Unit{};
        }(std::move(step))));
    }
    std::exception_ptr first;
    for (const auto& r : running) {
        try {
            co_await r->wait();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

qint64 numericCode(const QString& code) {
    bool ok = false;
    const qint64 value = code.toLongLong(&ok);
    return ok ? value : 0;
}

}  // namespace coldstart_detail

namespace coldstart_detail {


QElapsedTimer& startupClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}


// A hook step that may be unset: skipped with a line naming it.
QCoro::Task<void> hookStep(const KORV_INTERFACE_PROVIDER::ColdStartHooks::Step& step, const char* name) {
    if (!step) {
        log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: ") + QString::fromLatin1(name));
        co_return;
    }
    co_await step();
}

}  // namespace coldstart_detail

// ---------------------------------------------------------------- flags and gates

qint64 KORV_INTERFACE_PROVIDER::startupElapsedMs() { return coldstart_detail::startupClock().elapsed(); }

void KORV_INTERFACE_PROVIDER::startupGateLog(const QString& name, bool value, const QString& place) const {
    startupTimingLog(QStringLiteral("gate ") + name + QLatin1Char('=') +
                     QString::fromLatin1(value ? "true" : "false") + QStringLiteral(" t=") +
                     coldstart_detail::ms(startupElapsedMs()) + QStringLiteral(" at=") + place);
}

void KORV_INTERFACE_PROVIDER::setAppLaunchProcessing(bool on, const QString& place) {
    _isAppLaunchProcessing = on;
    startupGateLog(QStringLiteral("isAppLaunchProcessing"), on, place);
}

void KORV_INTERFACE_PROVIDER::setLaunched(bool on, const QString& place) {
    _isLaunched = on;
    startupGateLog(QStringLiteral("isLaunched"), on, place);
}

void KORV_INTERFACE_PROVIDER::setLoginProcess(bool on, const QString& place) {
    _isLoginProcess = on;
    startupGateLog(QStringLiteral("isLoginProcess"), on, place);
}

void KORV_INTERFACE_PROVIDER::bumpBackgroundSyncEpoch(const QString& reason) {
    ++_backgroundSyncEpoch;
    _backgroundSyncEpochReason = reason;
    notifyListeners();
}

void KORV_INTERFACE_PROVIDER::loadFromPrefs() {
    _isLoginState = _preferences && _preferences->getBool(QStringLiteral("isLoginState")).value_or(false);
    qaivDebugPrint(QStringLiteral("loadFromPrefs() end"));
}

// ---------------------------------------------------------------- completers

void KORV_INTERFACE_PROVIDER::completeLoadAppInit() {
    if (_loadAppInitCompleter && !_loadAppInitCompleter->isCompleted()) _loadAppInitCompleter->complete(korv::Unit{});
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::waitForLoadAppInitDone() {
    if (!_loadAppInitCompleter || _loadAppInitCompleter->isCompleted()) co_return;
    qaivDebugPrint(QStringLiteral("[LOGIN_GUARD] loadAppInitData 완료 대기 중..."));
    auto running = _loadAppInitCompleter;
    co_await running->wait();
}

void KORV_INTERFACE_PROVIDER::prepareChatListReady() { _chatListReadyCompleter = korv::Signal::create(); }

QCoro::Task<void> KORV_INTERFACE_PROVIDER::waitForChatListReady() {
    if (!_chatListReadyCompleter) co_return;
    auto ready = _chatListReadyCompleter;
    // A time-out or an error ends the wait silently: the caller goes on.
    co_await korv::waitForSignalUpTo(ready, std::chrono::milliseconds(300));
}

void KORV_INTERFACE_PROVIDER::completeChatListReady() {
    if (_chatListReadyCompleter && !_chatListReadyCompleter->isCompleted())
        _chatListReadyCompleter->complete(korv::Unit{});
}

// ---------------------------------------------------------------- entry

QCoro::Task<User> KORV_INTERFACE_PROVIDER::loadAppInitData(LoadAppInitOptions options) {
    coldstart_detail::startupClock();
    if (_loadAppInitRun && !_loadAppInitRun->isCompleted()) {
        // One cold start at a time: a second caller shares the running one.
        qaivDebugPrint(QStringLiteral("[COLD_START] 실행 중인 loadAppInitData에 합류"));
        auto running = _loadAppInitRun;
        co_return co_await running->wait();
    }
    auto run = korv::Completer<User>::create();
    _loadAppInitRun = run;
    std::exception_ptr error;
    User result;
    try {
        result = co_await runLoadAppInitData(options);
    } catch (...) {
        error = std::current_exception();
    }
    completeLoadAppInit();
    if (error) {
        run->fail(error);
        std::rethrow_exception(error);
    }
    run->complete(result);
    co_return result;
}

QCoro::Task<User> KORV_INTERFACE_PROVIDER::runLoadAppInitData(LoadAppInitOptions options) {
    _loadAppInitCompleter = korv::Signal::create();
    if (!options.isSubWindowFlag) {
        korv::runDetached(transfer_helper::sweepBoxCanvasTemp(), "sweepBoxCanvasTemp");
    }
    _isSubWindow = options.isSubWindowFlag;
    if (_isSubWindow) co_return co_await runSubWindowStart();

    QElapsedTimer total;
    total.start();
    co_await coldstart_detail::hookStep(coldStartHooks.cancelAllScheduleNotifications, "cancelAllScheduleNotifications");
    co_await coldstart_detail::guarded(QStringLiteral("ERROR loadAppInitData: initPlatformInfomation() "),
                     [this] { return initPlatformInfomation(); });
    if (!_preferences) loadPreferenceStore();
    co_await coldstart_detail::guarded(QStringLiteral("ERROR loadAppInitData: loadFromPrefs() "), [this]() -> QCoro::Task<void> {
        loadFromPrefs();
        co_return;
    });
    if (options.showLaunchOverlay) {
        setAppLaunchProcessing(true, QStringLiteral("loadAppInitData:overlay-on"));
        notifyListeners();
    }
    _publicUserChatData.clear();
    _personalUserChatData.clear();

    KorvDatabaseHelper* db = databaseHelper();
    if (!db) throw std::runtime_error("no local database in this window");
    const auto initTables = [db] { return db->initNewTables(KorvDatabaseHelper::kCheckAll); };
    co_await coldstart_detail::guarded(QStringLiteral("ERROR loadAppInitData: dbhelper.initNewTables() "), initTables);
    auto& edr = EdrDatabaseHelper::instance();
    if (edr.needsEdrStorageUpgrade()) {
        qaivDebugPrint(QStringLiteral("[EDR_DB] needsEdrStorageUpgrade → EDR DB 리셋"));
        co_await coldstart_detail::guarded(QStringLiteral("[EDR_DB] storageUpgrade 리셋 실패: "), [&edr] { return edr.resetDatabase(); });
        edr.setNeedsEdrStorageUpgrade(false);
    }
    if (_needsStorageUpgrade) {
        setLoginProcess(true, QStringLiteral("loadAppInitData:storage-upgrade-begin"));
        setStorageUpgrading(true);
        co_await korv::sleepFor(korv::processContext(), std::chrono::milliseconds(100));
        setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_db_upgrade")), true,
                           QStringLiteral("database_upgrade"));
        co_await db->resetDatabase(true);
        co_await coldstart_detail::hookStep(coldStartHooks.resetBoxResponseSyncCursor, "resetBoxResponseSyncCursor");
        co_await coldstart_detail::guarded(QStringLiteral("[EDR_DB] storageUpgrade: EDR DB 초기화 실패: "),
                         [&edr] { return edr.resetDatabase(); });
        _needsStorageUpgrade = false;
        setLoginProcess(false, QStringLiteral("loadAppInitData:storage-upgrade-end"));
    }
    db->printDatabaseInfo();
    if (!_isLoginProcess) {
        co_await db->ensureLoginStatusColumn();
        co_await db->ensureDataLoadCompleteColumn();
    }

    const std::vector<korv::Json> loginUserRows =
        co_await db->queryAllRows(QStringLiteral("korv_user"), QStringLiteral("usercode ASC"));
    if (loginUserRows.empty()) {
        setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:no-login-user"));
        notifyListeners();
        completeLoadAppInit();
        co_return loginUserInfo();
    }
    const korv::Json& first = loginUserRows.front();
    if (!_isLoginProcess) {
        const auto status = first.find("login_status");
        const QString statusText =
            status != first.end() && status->is_string() ? QString::fromStdString(status->get<std::string>()) : QString();
        const auto loaded = first.find("data_load_complete");
        const qint64 complete = loaded != first.end() && loaded->is_number_integer() ? loaded->get<qint64>() : 1;
        if (statusText == QLatin1String("pending") || complete == 0) {
            qaivDebugPrint(QStringLiteral("⚠️ 불완전 데이터 감지(status=") + statusText +
                           QStringLiteral(", dataLoadComplete=") + QString::number(complete) +
                           QStringLiteral(") — 로그만 기록 (flush 비활성화)"));
        }
    }
    const auto data = first.find("data");
    if (data == first.end() || !data->is_string()) throw std::runtime_error("stored login user has no data");
    const korv::Json userMap = korv::Json::parse(data->get<std::string>());
    // Two separate records: the user outside any group and the signed-in member.
    _baseUser = User::fromJson(userMap);
    _loginUser = std::make_shared<User>(User::fromJson(userMap));
    co_await coldstart_detail::hookStep(coldStartHooks.loadMyBlockedUserCodesFromLocal, "loadMyBlockedUserCodesFromLocal");
    korv::runDetached(SessionSink::instance().syncMyBlockedUserCodesDelta(), "syncMyBlockedUserCodesDelta");
    KORV_GROUP_PROVIDER::instance().userPool() << std::make_shared<User>(*_loginUser);
    setLoginState(true);
    // The boot token check and the token renewal.
    if (onStoredSessionRestored) onStoredSessionRestored(_loginUser->userCode);
    if (DEBUGFLAG) {
        qaivDebugPrint(QStringLiteral("[LOGIN_SIM] checkpoint: after_user_insert — userCode: ") + _loginUser->userCode);
    }
    model_user::userList().clear();
    model_user::userList() << *_loginUser;

    if (options.enableFastStart && !_isLoginProcess) {
        coldStartUiReleaseGate().arm();
        std::optional<User> phaseA;
        std::exception_ptr error;
        try {
            phaseA = co_await _loadAppInitData_phaseA();
        } catch (...) {
            error = std::current_exception();
        }
        coldStartUiReleaseGate().release();
        if (error) std::rethrow_exception(error);
        if (phaseA) {
            qaivDebugPrint(QStringLiteral("loadAppInitData() Phase A (fast start) done! 실행 시간: ") + coldstart_detail::ms(total.elapsed()));
            korv::runDetached(_loadAppInitData_phaseB(), "cold start phase B");
            completeLoadAppInit();
            co_return *phaseA;
        }
        qaivDebugPrint(QStringLiteral("[COLD_START] 로컬 그룹 없음 — 기존 동기 방식으로 폴백"));
    }
    co_await runSyncRoad();
    finishSyncRoad(total.elapsed());
    co_return loginUserInfo();
}

QCoro::Task<User> KORV_INTERFACE_PROVIDER::runSubWindowStart() {
    // Nothing in a sub-window waits for the cold start; it takes its data
    // from the main window.
    completeLoadAppInit();
    co_await coldstart_detail::guarded(QStringLiteral("[SUBWINDOW] loadFromPrefs 실패: "), [this]() -> QCoro::Task<void> {
        loadFromPrefs();
        co_return;
    });
    auto& groups = KORV_GROUP_PROVIDER::instance();
    if (!groups.userGroups().isEmpty() && !groups.userPool().isEmpty()) {
        qaivDebugPrint(QStringLiteral("[SUBWINDOW] 데이터 브릿지 데이터 사용 — groups:") +
                       QString::number(groups.userGroups().size()) + QStringLiteral(" pool:") +
                       QString::number(groups.userPool().size()) + QStringLiteral(" / 서버 재호출 스킵"));
    } else {
        qaivDebugPrint(QStringLiteral("[SUBWINDOW] 브릿지 데이터 없음 — 서버 폴백"));
        co_await coldstart_detail::guarded(QStringLiteral("[SUBWINDOW] 서버 기반 초기화 실패: "), [this]() -> QCoro::Task<void> {
            const QList<GroupMain> downloaded = co_await model_user::getGroup(loginUserInfo().userCode, true);
            if (downloaded.isEmpty()) co_return;
            co_await setUserGroupsStep(KORV_GROUP_PROVIDER::instance().userGroups(), true, true);
        });
    }
    const auto current = groups.fnCurrentGroupInfo();
    if (current && !current->groupCode.isEmpty() && current->groupCode != QLatin1String("0")) {
        const QString code = current->groupCode;
        const auto loadMembers = [this, code] { return ensureGroupMembersLoaded(code); };
        co_await coldstart_detail::guarded(QStringLiteral("[SUBWINDOW] ensureGroupMembersLoaded 실패: "), loadMembers);
    }
    co_await coldstart_detail::guarded(QStringLiteral("[SUBWINDOW] EDR 로드 실패: "),
                     [this] { return coldstart_detail::hookStep(coldStartHooks.loadEdrPools, "loadEdrPools"); });
    setLaunched(true, QStringLiteral("loadAppInitData:subwindow-done"));
    setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:subwindow-done"));
    notifyListeners();
    qaivDebugPrint(QStringLiteral("[SUBWINDOW] loadAppInitData 완료"));
    co_return loginUserInfo();
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::setUserGroupsStep(QList<std::shared_ptr<GroupMain>> groups, bool withMembers,
                                                             bool initUserPool) {
    if (coldStartHooks.setUserGroupsAndUpdateUserPool) {
        co_await coldStartHooks.setUserGroupsAndUpdateUserPool(std::move(groups), withMembers, initUserPool);
    } else if (!groups.isEmpty()) {
        KORV_GROUP_PROVIDER::instance().setUserGroups(std::move(groups));
    }
}

void KORV_INTERFACE_PROVIDER::finishSyncRoad(qint64 totalMs) {
    qaivDebugPrint(QStringLiteral("loadAppInitData() done! 실행  시간: ") + coldstart_detail::ms(totalMs));
    setLoginProcess(false, QStringLiteral("loadAppInitData:done"));
    if (_isStorageUpgrading) _isStorageUpgrading = false;
    notifyListeners();
    const QString user = loginUserInfo().userCode;
    korv::runDetached(
        [](QString code) -> QCoro::Task<void> { co_await ChatOutboxService::instance().purgeExpiredSentAtStartup(code); }(user),
        "purgeExpiredSentAtStartup");
    korv::runDetached(
        []() -> QCoro::Task<void> {
            co_await AppShellSink::instance().refreshUnreadStatus(QStringLiteral("loadAppInitData"));
            co_await coldstart_detail::guarded(QStringLiteral("[LOAD_INIT] cleanupStaleNotifications 실패: "), []() -> QCoro::Task<void> {
                co_await ProviderSink::instance().cleanupStaleNotifications();
                coldstart_detail::log(QStringLiteral("[LOAD_INIT] cleanupStaleNotifications 완료"));
            });
        }(),
        "refreshUnreadStatus(loadAppInitData)");
    if (DEBUGFLAG) {
        qaivDebugPrint(QStringLiteral("[LOGIN_SIM] checkpoint: confirmed — groups: ") +
                       QString::number(KORV_GROUP_PROVIDER::instance().userGroups().size()) +
                       QStringLiteral(", rooms(public+personal): ") + QString::number(_roomStructure->public_.size()) +
                       QLatin1Char('+') + QString::number(_roomStructure->personal.size()) +
                       QStringLiteral(", messages: ") + QString::number(_chatMessagePool->size()));
    }
    completeLoadAppInit();
}

// ---------------------------------------------------------------- phase A

QCoro::Task<std::optional<User>> KORV_INTERFACE_PROVIDER::_loadAppInitData_phaseA() {
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 시작"));
    coldstart_detail::LapClock laps;
    if (coldStartHooks.loadLocalSchedulesAndReactions) {
        korv::runDetached(coldStartHooks.loadLocalSchedulesAndReactions(), "phaseA schedules and reactions");
    }
    co_await coldstart_detail::hookStep(coldStartHooks.initChatEventPoolFromLocalDB, "initChatEventPoolFromLocalDB");
    const qint64 chatEventPool = laps.lap();
    const QList<std::shared_ptr<GroupMain>> localGroups = co_await loadLocalGroups();
    const qint64 localGroupsMs = laps.lap();
    if (localGroups.isEmpty()) {
        startupTimingLog(QStringLiteral("phaseA fallback(no local groups): chatEventPool=") + coldstart_detail::ms(chatEventPool) +
                         QStringLiteral(" localGroups=") + coldstart_detail::ms(localGroupsMs) + QStringLiteral(" t=") +
                         coldstart_detail::ms(startupElapsedMs()));
        co_return std::nullopt;
    }
    if (coldStartHooks.readUserPoolFromDB) {
        co_await coldStartHooks.readUserPoolFromDB(localGroups);
    } else {
        coldstart_detail::log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: readUserPoolFromDB"));
    }
    const qint64 userPool = laps.lap();
    co_await setUserGroupsStep(localGroups, false, true);
    const qint64 setGroups = laps.lap();

    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] Phase A 정렬 실패 (무시): "),
                     [this] { return sortGroupsByRecentMessages(); });
    const qint64 sortMap = laps.lap();

    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] Phase A 방 정보 로드 실패 (무시): "),
                     [this] { return loadLocalRoomsIntoStructure(); });
    const qint64 rooms = laps.lap();

    co_await coldstart_detail::hookStep(coldStartHooks.loadInterestGroupsFromLocal, "loadInterestGroupsFromLocal");
    const qint64 interestLocal = laps.lap();

    qint64 msgLocal = 0, earlyNav = 0, sub = 0;
    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] Phase A KorvChatData 구축 실패 (무시): "),
                     [&, this]() -> QCoro::Task<void> {
                         co_await loadChatMessagesFromLocalDB(50);
                         msgLocal = laps.lap();
                         coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 로컬 메시지 로드 완료 (") +
                             QString::number(_chatMessagePool->size()) + QStringLiteral("개)"));
                         co_await _tryEarlyAutoNavToTarget(QStringLiteral("phaseA-server"), false);
                         earlyNav = laps.lap();
                         co_await loadAppInitData_sub(true);
                         sub = laps.lap();
                     });
    if (sub == 0) laps.lap();

    qint64 boxPool = 0, msgPool = 0;
    if (NetworkBudget::instance().isLow()) {
        qaivDebugBUDGET(QStringLiteral("좁은 회선 — Phase A 순서 조정: 메시지풀 → 박스풀"));
        co_await syncMessagePoolPhaseA();
        msgPool = laps.lap();
        co_await restoreBoxPoolPhaseA();
        boxPool = laps.lap();
    } else {
        co_await restoreBoxPoolPhaseA();
        boxPool = laps.lap();
        co_await syncMessagePoolPhaseA();
        msgPool = laps.lap();
    }
    startupTimingLog(QStringLiteral("phaseA laps: chatEventPool=") + coldstart_detail::ms(chatEventPool) + QStringLiteral(" localGroups=") +
                     coldstart_detail::ms(localGroupsMs) + QStringLiteral(" userPool=") + coldstart_detail::ms(userPool) + QStringLiteral(" setGroups=") +
                     coldstart_detail::ms(setGroups) + QStringLiteral(" sortMap=") + coldstart_detail::ms(sortMap) + QStringLiteral(" rooms=") + coldstart_detail::ms(rooms) +
                     QStringLiteral(" interestLocal=") + coldstart_detail::ms(interestLocal) + QStringLiteral(" msgLocal=") +
                     coldstart_detail::ms(msgLocal) + QStringLiteral(" earlyNav=") + coldstart_detail::ms(earlyNav) + QStringLiteral(" sub=") + coldstart_detail::ms(sub) +
                     QStringLiteral(" boxPool=") + coldstart_detail::ms(boxPool) + QStringLiteral(" msgPool=") + coldstart_detail::ms(msgPool) +
                     QStringLiteral(" total=") + coldstart_detail::ms(laps.total()) + QStringLiteral(" t=") + coldstart_detail::ms(startupElapsedMs()));
    setLaunched(true, QStringLiteral("phaseA:done"));
    setAppLaunchProcessing(false, QStringLiteral("phaseA:done"));
    notifyListeners();
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 완료 — UI 해제됨 (") +
        QString::number(KORV_GROUP_PROVIDER::instance().userGroups().size()) + QStringLiteral("개 그룹)"));
    co_return loginUserInfo();
}

QCoro::Task<QList<std::shared_ptr<GroupMain>>> KORV_INTERFACE_PROVIDER::loadLocalGroups() {
    // The session's database: the one the cold start reads everything else from.
    const KorvDatabaseHelper::Rows rows = co_await databaseHelper()->loadAllGroups();
    co_return model_user::groupsFromRows(rows);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::sortGroupsByRecentMessages() {
    KorvDatabaseHelper* db = databaseHelper();
    const QHash<QString, QString> roomToGroup = co_await db->getRoomToGroupMapping();
    const KorvDatabaseHelper::Rows maxima = co_await db->getMaxMsgCodePerRoom();
    QHash<QString, qint64> perGroup;
    for (const korv::Json& row : maxima) {
        const auto room = row.find("roomcode");
        const QString roomCode =
            room != row.end() && room->is_string() ? QString::fromStdString(room->get<std::string>()) : QString();
        const QString group = roomToGroup.value(roomCode);
        if (group.isEmpty()) continue;
        const auto max = row.find("max_msgcode");
        qint64 value = 0;
        if (max != row.end() && max->is_number_integer()) value = max->get<qint64>();
        if (max != row.end() && max->is_string()) value = coldstart_detail::numericCode(QString::fromStdString(max->get<std::string>()));
        perGroup[group] = std::max(perGroup.value(group, 0), value);
    }
    groupMaxMsgCodes = perGroup;
    static const korv::TimePoint kNoDate = [] {
        const QDateTime local(QDate(2000, 1, 1), QTime(0, 0));
        return korv::TimePoint(std::chrono::milliseconds(local.toMSecsSinceEpoch()));
    }();
    auto& groups = KORV_GROUP_PROVIDER::instance().userGroups();
    std::stable_sort(groups.begin(), groups.end(), [&](const auto& a, const auto& b) {
        const qint64 va = perGroup.value(a->groupCode, 0), vb = perGroup.value(b->groupCode, 0);
        if (va != vb) return va > vb;
        return a->modifyDate.value_or(kNoDate) > b->modifyDate.value_or(kNoDate);
    });
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 메시지 기반 정렬 완료"));
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::loadLocalRoomsIntoStructure() {
    const KorvDatabaseHelper::Rows rows =
        co_await databaseHelper()->queryAllRows(QStringLiteral("korv_room"), QStringLiteral("roomcode ASC"));
    if (rows.empty()) co_return;
    QList<RoomMainPtr> decoded;
    decoded.reserve(static_cast<qsizetype>(rows.size()));
    for (const korv::Json& row : rows) {
        const auto data = row.find("data");
        if (data == row.end() || !data->is_string()) continue;
        decoded << std::make_shared<RoomMain>(RoomMain::fromJson(korv::Json::parse(data->get<std::string>())));
    }
    std::stable_sort(decoded.begin(), decoded.end(),
                     [](const RoomMainPtr& a, const RoomMainPtr& b) { return a->modifydate < b->modifydate; });
    RoomMainStructure loaded;
    for (const RoomMainPtr& room : decoded) {
        if (room->roomtype == QLatin1String("1")) loaded.public_ << room;
        else if (room->roomtype == QLatin1String("2")) loaded.personal << room;
    }
    _roomStructure->set(loaded);
    coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 로컬 방 정보 로드 완료 (") + QString::number(decoded.size()) +
        QStringLiteral("개)"));
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::restoreBoxPoolPhaseA() {
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_box_check")), true);
    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] Phase A 박스풀 로컬 복원 실패: "), [this]() -> QCoro::Task<void> {
        if (!coldStartHooks.restoreBoxPoolFromLocal) {
            coldstart_detail::log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: initBoxPoolFromLocalDB"));
            co_return;
        }
        const auto [sent, received] = co_await coldStartHooks.restoreBoxPoolFromLocal();
        coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 박스풀 로컬 복원 완료 (") + QString::number(sent) +
            QStringLiteral("개, 받은 ") + QString::number(received) + QStringLiteral("개)"));
    });
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::syncMessagePoolPhaseA() {
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_messages_check")), true);
    co_await coldstart_detail::guarded(QStringLiteral("[COLD_START] Phase A updateChatMessagePool 실패: "), [this]() -> QCoro::Task<void> {
        const PoolUpdateOptions options{.description = QStringLiteral("cold_start_phaseA_sync"), .gap = 50};
        co_await updateChatMessagePool(loginUserInfo().userCode, options);
        coldstart_detail::log(QStringLiteral("[COLD_START] Phase A 메시지풀 동기화 완료"));
    });
    NetworkBudget::instance().noteChatCriticalSyncDone();
}

// ---------------------------------------------------------------- synchronous road

QCoro::Task<void> KORV_INTERFACE_PROVIDER::runSyncRoad() {
    const bool login = _isLoginProcess;
    coldstart_detail::LapClock laps;
    SyncRoadLaps& l = _syncLaps;
    l = SyncRoadLaps{};
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_group_and_friends")), login);
    {
        std::vector<QCoro::Task<void>> first;
        first.push_back(coldstart_detail::hookStep(coldStartHooks.updateLoginUserInfo, "updateLoginUserInfo"));
        first.push_back(coldstart_detail::hookStep(coldStartHooks.loadLocalSchedulesAndReactions, "loadLocalSchedulesAndReactions"));
        first.push_back(coldstart_detail::hookStep(coldStartHooks.initChatEventPoolFromLocalDB, "initChatEventPoolFromLocalDB"));
        co_await coldstart_detail::awaitAll(std::move(first));
    }
    l.waitA = laps.lap();
    QList<std::shared_ptr<GroupMain>> localGroups;
    {
        std::vector<QCoro::Task<void>> second;
        const QString user = loginUserInfo().userCode;
        second.push_back([](QString code) -> QCoro::Task<void> {
            co_await ProviderSink::instance().getChatSchedules2(code);
        }(user));
        if (!login) {
            second.push_back([](KORV_INTERFACE_PROVIDER* self) -> QCoro::Task<void> {
                const auto sync = [self] { return self->chatEventsFromServer(QStringLiteral("appInit")); };
                const bool ok = co_await coldstart_detail::guarded(
                    QStringLiteral("ERROR: 앱 초기화 ChatEvent 서버 동기화 실패: "), sync);
                if (ok) qaivDebugCHAT_EVENT(QStringLiteral("앱 초기화: ChatEvent 서버 동기화 완료"));
            }(this));
        }
        second.push_back([](KORV_INTERFACE_PROVIDER* self, QList<std::shared_ptr<GroupMain>>* out) -> QCoro::Task<void> {
            *out = co_await self->loadLocalGroups();
        }(this, &localGroups));
        co_await coldstart_detail::awaitAll(std::move(second));
    }
    l.waitB = laps.lap();
    const QString user = loginUserInfo().userCode;
    if (!localGroups.isEmpty()) {
        qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] loadAppInitData — localGroups있음, initUserPool:true (멤버X)"));
        co_await setUserGroupsStep(localGroups, false, true);
        qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] loadAppInitData — 서버그룹 벌크 조회 (멤버O, initUserPool:false)"));
        co_await model_user::getGroup(user, true);
        co_await setUserGroupsStep(KORV_GROUP_PROVIDER::instance().userGroups(), true, false);
    } else {
        qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] loadAppInitData — localGroups없음, 서버그룹 전체 조회"));
        co_await model_user::getGroup(user, true);
        co_await setUserGroupsStep(KORV_GROUP_PROVIDER::instance().userGroups(), true, true);
    }
    qaivDebugPrint(QStringLiteral("[INVITE_DEBUG] loadAppInitData — 그룹/유저풀 설정 완료"));
    l.groups = laps.lap();
    l.groupCount = KORV_GROUP_PROVIDER::instance().userGroups().size();
    co_await coldstart_detail::hookStep(coldStartHooks.loadInterestGroupsFromLocal, "loadInterestGroupsFromLocal");
    l.interestLocal = laps.lap();
    qaivDebugPrint(QStringLiteral("-- 초기셋업 실행!!!! isLoginProcess: ") + QString::fromLatin1(login ? "true" : "false"));
    setProcessingLabel(korv_localization::getLocalizedLabel(QStringLiteral("loading_rooms_and_messages")), login);
    _roomStructure->clear();
    co_await _tryEarlyAutoNavToTarget(QStringLiteral("sync-pre-roomstructure"), true);
    l.earlyNav = laps.lap();
    if (login) co_await coldstart_detail::hookStep(coldStartHooks.markFullBoxSyncOwed, "markFullBoxSyncOwed");
    std::exception_ptr error;
    try {
        co_await runSyncRoadCoreSteps(login, laps);
    } catch (...) {
        error = std::current_exception();
    }
    startupTimingLog(
        QStringLiteral("sync laps: waitA=") + coldstart_detail::ms(l.waitA) + QStringLiteral(" waitB=") + coldstart_detail::ms(l.waitB) +
        QStringLiteral(" groups=") + coldstart_detail::ms(l.groups) + QStringLiteral("(n=") + QString::number(l.groupCount) +
        QStringLiteral(") interestLocal=") + coldstart_detail::ms(l.interestLocal) + QStringLiteral(" earlyNav=") + coldstart_detail::ms(l.earlyNav) +
        QStringLiteral(" waitC=") + coldstart_detail::ms(l.waitC) + QStringLiteral("(roomStructure=") + coldstart_detail::ms(l.roomStructure) +
        QStringLiteral(" boxPool=") + (login ? QStringLiteral("wait") + coldstart_detail::ms(l.boxWait) : QStringLiteral("bg")) +
        QStringLiteral(" interest=") + coldstart_detail::ms(l.interest) + QStringLiteral(" edr=0ms) msgPool=") + coldstart_detail::ms(l.msgPool) +
        QStringLiteral(" sub=") + coldstart_detail::ms(l.sub) + QStringLiteral(" total=") + coldstart_detail::ms(laps.total()) + QStringLiteral(" t=") +
        coldstart_detail::ms(startupElapsedMs()));
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::runSyncRoadCoreSteps(bool login, coldstart_detail::LapClock& laps) {
    SyncRoadLaps& l = _syncLaps;
    const QString user = loginUserInfo().userCode;
    std::exception_ptr error;
    try {
        std::vector<QCoro::Task<void>> first;
        first.push_back([](QString code, bool isLogin, qint64* lapOut) -> QCoro::Task<void> {
            QElapsedTimer t;
            t.start();
            std::exception_ptr e;
            try {
                const RoomStructureOptions options{
                    .enable_update = !isLogin, .isLaunchTime = true, .isLoginTime = isLogin};
                co_await getRoomStructure(code, options);
            } catch (...) {
                e = std::current_exception();
            }
            *lapOut = t.elapsed();
            if (e) std::rethrow_exception(e);
        }(user, login, &l.roomStructure));
        first.push_back([](QString code, qint64* lapOut) -> QCoro::Task<void> {
            QElapsedTimer t;
            t.start();
            co_await SessionSink::instance().loadInterestGroups(code);
            *lapOut = t.elapsed();
        }(user, &l.interest));
        co_await coldstart_detail::awaitAll(std::move(first));
        l.waitC = laps.lap();
        if (DEBUGFLAG) {
            qaivDebugPrint(QStringLiteral("[LOGIN_SIM] checkpoint: after_rooms — rooms(public+personal): ") +
                           QString::number(_roomStructure->public_.size()) + QLatin1Char('+') +
                           QString::number(_roomStructure->personal.size()));
        }
        _chatMessagePool->clear();
        if (login) {
            const PoolUpdateOptions options{
                .description = QStringLiteral("LoginTime"), .isLaunchTime = true, .isLoginTime = true};
            co_await updateChatMessagePool(user, options);
        } else {
            const PoolUpdateOptions options{
                .description = QStringLiteral("app launch"), .gap = 50, .isLaunchTime = true};
            co_await updateChatMessagePool(user, options);
        }
        l.msgPool = laps.lap();
        NetworkBudget::instance().noteChatCriticalSyncDone();
        co_await loadAppInitData_sub(false);
        if (login) {
            setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:sync-sub-then"));
            notifyListeners();
        }
        l.sub = laps.lap();
    } catch (...) {
        error = std::current_exception();
    }
    // The box pass starts even when the steps before it failed.
    if (coldStartHooks.startLoginBoxPass) {
        auto pass = korv::startDetached([](std::function<QCoro::Task<void>(bool)> start, bool isLogin) -> QCoro::Task<korv::Unit> {
            co_await start(isLogin);
            co_return korv::Unit{};
        }(coldStartHooks.startLoginBoxPass, login));
        if (login && !error) {
            QElapsedTimer t;
            t.start();
            const auto waitForBoxes = [pass]() -> QCoro::Task<void> { co_await pass->wait(); };
            co_await coldstart_detail::guarded(QStringLiteral("[LOGIN_SYNC] 박스풀 대기 실패: "), waitForBoxes);
            l.boxWait = t.elapsed();
        }
    } else {
        coldstart_detail::log(QStringLiteral("[COLD_START] 단계 미설치 — 건너뜀: startLoginBoxPass"));
    }
    if (error) std::rethrow_exception(error);
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::chatEventsFromServer(QString trigger) {
    if (coldStartHooks.updateChatEventsFromServer) {
        co_await coldStartHooks.updateChatEventsFromServer(trigger);
    } else {
        co_await CHAT_EVENT_INTERFACE_PROVIDER::instance().fetchAndApplyNewChatEvents(false);
    }
}
