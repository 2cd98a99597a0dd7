// The cold start: the stored user comes back before anything else, from the
// local database only. Loading the user's groups, rooms and messages grows
// here with the session core.
#include <exception>

#include <QElapsedTimer>

#include "common/debug_log.h"
#include "lib_data/korv_sqlite_db.h"
#include "lib_data/transfer_helper_box.h"
#include "library_statusManager/korv_group_provider.h"
#include "library_statusManager/korv_interface_provider.h"
#include "models/user.h"

namespace {

QString errorText(const std::exception& e) { return QString::fromUtf8(e.what()); }

QElapsedTimer& startupClock() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock;
}

}  // namespace

void KORV_INTERFACE_PROVIDER::startupGateLog(const QString& name, bool value, const QString& place) const {
    startupTimingLog(QStringLiteral("gate ") + name + QLatin1Char('=') +
                     QString::fromLatin1(value ? "true" : "false") + QStringLiteral(" t=") +
                     QString::number(startupClock().elapsed()) + QStringLiteral("ms at=") + place);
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

void KORV_INTERFACE_PROVIDER::completeLoadAppInit() {
    if (_loadAppInitCompleter && !_loadAppInitCompleter->isCompleted()) _loadAppInitCompleter->complete(korv::Unit{});
}

QCoro::Task<void> KORV_INTERFACE_PROVIDER::waitForLoadAppInitDone() {
    if (!_loadAppInitCompleter || _loadAppInitCompleter->isCompleted()) co_return;
    qaivDebugPrint(QStringLiteral("[LOGIN_GUARD] loadAppInitData 완료 대기 중..."));
    auto running = _loadAppInitCompleter;
    co_await running->wait();
}

QCoro::Task<User> KORV_INTERFACE_PROVIDER::loadAppInitData(LoadAppInitOptions options) {
    startupClock();
    _loadAppInitCompleter = korv::Completer<korv::Unit>::create();
    if (!options.isSubWindowFlag) {
        korv::runDetached(transfer_helper::sweepBoxCanvasTemp(), "sweepBoxCanvasTemp");
    }
    _isSubWindow = options.isSubWindowFlag;
    if (_isSubWindow) {
        // Nothing in a sub-window waits for the cold start; it takes its data
        // from the main window.
        completeLoadAppInit();
        setLaunched(true, QStringLiteral("loadAppInitData:subwindow-done"));
        setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:subwindow-done"));
        notifyListeners();
        qaivDebugPrint(QStringLiteral("[SUBWINDOW] loadAppInitData 완료"));
        co_return loginUserInfo();
    }

    try {
        QElapsedTimer total;
        total.start();
        try {
            co_await initPlatformInfomation();
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("ERROR loadAppInitData: initPlatformInfomation() ") + errorText(e));
        }
        if (!_preferences) loadPreferenceStore();
        if (options.showLaunchOverlay) {
            setAppLaunchProcessing(true, QStringLiteral("loadAppInitData:overlay-on"));
            notifyListeners();
        }
        _publicUserChatData.clear();
        _personalUserChatData.clear();

        KorvDatabaseHelper* db = databaseHelper();
        if (!db) throw std::runtime_error("no local database in this window");
        try {
            co_await db->initNewTables(KorvDatabaseHelper::kCheckAll);
        } catch (const std::exception& e) {
            qaivDebugPrint(QStringLiteral("ERROR loadAppInitData: dbhelper.initNewTables() ") + errorText(e));
        }
        if (_needsStorageUpgrade) {
            setLoginProcess(true, QStringLiteral("loadAppInitData:storage-upgrade-begin"));
            setStorageUpgrading(true);
            setProcessingLabel(QString(), true, QStringLiteral("database_upgrade"));
            co_await db->resetDatabase(true);
            _needsStorageUpgrade = false;
            setLoginProcess(false, QStringLiteral("loadAppInitData:storage-upgrade-end"));
        }
        if (!_isLoginProcess) {
            co_await db->ensureLoginStatusColumn();
            co_await db->ensureDataLoadCompleteColumn();
        }

        const KorvDatabaseHelper::Rows rows = co_await db->queryAllRows(QStringLiteral("korv_user"), QStringLiteral("usercode ASC"));
        if (rows.empty()) {
            setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:no-login-user"));
            if (_isStorageUpgrading) setStorageUpgrading(false);
            notifyListeners();
            completeLoadAppInit();
            co_return loginUserInfo();
        }
        const korv::Json& first = rows.front();
        if (!_isLoginProcess) {
            const QString status = QString::fromStdString(first.value("login_status", std::string()));
            const qint64 complete = first.value("data_load_complete", qint64(1));
            if (status == QLatin1String("pending") || complete == 0) {
                qaivDebugPrint(QStringLiteral("⚠️ 불완전 데이터 감지(status=") + status + QStringLiteral(", dataLoadComplete=") +
                               QString::number(complete) + QStringLiteral(") — 로그만 기록 (flush 비활성화)"));
            }
        }
        const auto data = first.find("data");
        if (data == first.end() || !data->is_string()) throw std::runtime_error("stored login user has no data");
        const User stored = User::fromJson(korv::Json::parse(data->get<std::string>()));
        _loginUser = std::make_shared<User>(stored);
        KORV_GROUP_PROVIDER::instance().userPool() << std::make_shared<User>(stored);
        setLoginState(true);
        if (onStoredSessionRestored) onStoredSessionRestored(stored.userCode);

        setLaunched(true, QStringLiteral("loadAppInitData:done"));
        setAppLaunchProcessing(false, QStringLiteral("loadAppInitData:done"));
        if (_isLoginProcess) setLoginProcess(false, QStringLiteral("loadAppInitData:done"));
        if (_isStorageUpgrading) setStorageUpgrading(false);
        notifyListeners();
        qaivDebugPrint(QStringLiteral("loadAppInitData() done! 실행  시간: ") + QString::number(total.elapsed()) +
                       QStringLiteral("ms"));
        completeLoadAppInit();
        co_return loginUserInfo();
    } catch (...) {
        completeLoadAppInit();
        throw;
    }
}
