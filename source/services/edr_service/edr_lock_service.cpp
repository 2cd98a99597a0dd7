#include "services/edr_service/edr_lock_service.h"

#include <stdexcept>

#include "common/debug_log.h"
#include "models/json_read.h"
#include "platform/async.h"
#include "services/edr_service/http_edr_helper.h"

using korv::Json;
namespace jr = korv::json;

namespace {

std::optional<QString> edrLockText(const Json& json, const char* key) {
    const Json* v = jr::member(json, key);
    if (jr::isNone(v)) return std::nullopt;
    if (!v->is_string()) throw korv::RecordParseError(std::string("lock answer member ") + key + " is no text");
    return jr::qstr(v->get_ref<const std::string&>());
}
bool edrLockFlag(const Json& json, const char* key) {
    const Json* v = jr::member(json, key);
    if (jr::isNone(v)) return false;
    if (!v->is_boolean()) throw korv::RecordParseError(std::string("lock answer member ") + key + " is no bool");
    return v->get<bool>();
}

QCoro::Task<LockResult> edrLock(const char* name, QString dataNo, EdrDataScope scope) {
    bool failed = false;
    LockResult result;
    try {
        HttpEdrHelper http;
        const Json answer = co_await http.lockEdrData(dataNo, scope);
        result = LockResult::fromJson(answer);
    } catch (const std::exception& e) {
        qaivDebugEDR(QString::fromLatin1(name) + QStringLiteral(" 실패: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed) throw EdrLockError(QString::fromLatin1(name) + QStringLiteral(" 실패"));
    co_return result;
}

QCoro::Task<UnlockResult> edrUnlock(const char* name, QString dataNo, EdrDataScope scope) {
    bool failed = false;
    UnlockResult result;
    try {
        HttpEdrHelper http;
        const Json answer = co_await http.unlockEdrData(dataNo, scope);
        result = UnlockResult::fromJson(answer);
    } catch (const std::exception& e) {
        qaivDebugEDR(QString::fromLatin1(name) + QStringLiteral(" 실패: ") + QString::fromUtf8(e.what()));
        failed = true;
    }
    if (failed) throw EdrLockError(QString::fromLatin1(name) + QStringLiteral(" 실패"));
    co_return result;
}

QString edrFinalNo(const QString& sectionCode, const QString& studentUserCode) {
    return sectionCode + QLatin1Char('_') + studentUserCode;
}

}  // namespace

LockResult LockResult::fromJson(const Json& json) {
    if (!json.is_object()) throw korv::RecordParseError("lock answer is no object");
    LockResult r;
    r.success = edrLockFlag(json, "success");
    r.currentlockowner = edrLockText(json, "currentlockowner");
    r.message = edrLockText(json, "message");
    edrLockText(json, "lockvalue");
    return r;
}

UnlockResult UnlockResult::fromJson(const Json& json) {
    if (!json.is_object()) throw korv::RecordParseError("unlock answer is no object");
    UnlockResult r;
    r.success = edrLockFlag(json, "success");
    r.message = edrLockText(json, "message");
    edrLockText(json, "unlockvalue");
    edrLockFlag(json, "alreadyunlocked");
    return r;
}

QCoro::Task<LockResult> EdrLockService::lockMain(QString edrCode) {
    co_return co_await edrLock("lockMain", edrCode, EdrDataScope::EDR_MAIN);
}
QCoro::Task<LockResult> EdrLockService::lockTab(QString tabCode) {
    co_return co_await edrLock("lockTab", tabCode, EdrDataScope::EDR_TAB);
}
QCoro::Task<LockResult> EdrLockService::lockSection(QString sectionCode) {
    co_return co_await edrLock("lockSection", sectionCode, EdrDataScope::EDR_SECTION);
}
QCoro::Task<LockResult> EdrLockService::lockActivity(QString activityCode) {
    co_return co_await edrLock("lockActivity", activityCode, EdrDataScope::EDR_ACTIVITY);
}
QCoro::Task<LockResult> EdrLockService::lockFinal(QString sectionCode, QString studentUserCode) {
    const QString no = edrFinalNo(sectionCode, studentUserCode);
    co_return co_await edrLock("lockFinal", no, EdrDataScope::EDR_FINAL);
}
QCoro::Task<LockResult> EdrLockService::lockPermission(QString edrDataNo) {
    co_return co_await edrLock("lockPermission", edrDataNo, EdrDataScope::EDR_PERMISSION);
}
QCoro::Task<LockResult> EdrLockService::lockUser(QString edrDataNo) {
    co_return co_await edrLock("lockUser", edrDataNo, EdrDataScope::EDR_USER);
}
QCoro::Task<UnlockResult> EdrLockService::unlockMain(QString edrCode) {
    co_return co_await edrUnlock("unlockMain", edrCode, EdrDataScope::EDR_MAIN);
}
QCoro::Task<UnlockResult> EdrLockService::unlockTab(QString tabCode) {
    co_return co_await edrUnlock("unlockTab", tabCode, EdrDataScope::EDR_TAB);
}
QCoro::Task<UnlockResult> EdrLockService::unlockSection(QString sectionCode) {
    co_return co_await edrUnlock("unlockSection", sectionCode, EdrDataScope::EDR_SECTION);
}
QCoro::Task<UnlockResult> EdrLockService::unlockActivity(QString activityCode) {
    co_return co_await edrUnlock("unlockActivity", activityCode, EdrDataScope::EDR_ACTIVITY);
}
QCoro::Task<UnlockResult> EdrLockService::unlockFinal(QString sectionCode, QString studentUserCode) {
    const QString no = edrFinalNo(sectionCode, studentUserCode);
    co_return co_await edrUnlock("unlockFinal", no, EdrDataScope::EDR_FINAL);
}

QCoro::Task<std::optional<LockResult>> EdrLockService::relock(EdrDataScope scope, QString edrDataNo,
                                                              QString sectionNo, QString studentCode) {
    switch (scope) {
    case EdrDataScope::EDR_MAIN: co_return co_await lockMain(edrDataNo);
    case EdrDataScope::EDR_TAB: co_return co_await lockTab(edrDataNo);
    case EdrDataScope::EDR_SECTION: co_return co_await lockSection(edrDataNo);
    case EdrDataScope::EDR_ACTIVITY: co_return co_await lockActivity(edrDataNo);
    case EdrDataScope::EDR_FINAL: co_return co_await lockFinal(sectionNo, studentCode);
    case EdrDataScope::EDR_PERMISSION: co_return co_await lockPermission(edrDataNo);
    case EdrDataScope::EDR_USER: co_return co_await lockUser(edrDataNo);
    case EdrDataScope::EDR_ACTIVITY_CONTENT: break;
    }
    co_return std::nullopt;
}

// ---------------------------------------------------------------- renewal

EdrLockRenewalManager& EdrLockRenewalManager::instance() {
    static EdrLockRenewalManager* manager = new EdrLockRenewalManager();
    return *manager;
}

QString EdrLockRenewalManager::checkedKey(const std::optional<QString>& edrDataNo, EdrDataScope scope,
                                          const std::optional<QString>& sectionNo,
                                          const std::optional<QString>& studentCode) {
    const QString name = edrDataScopeName(scope);
    if (scope == EdrDataScope::EDR_FINAL) {
        if (!sectionNo || !studentCode || sectionNo->isEmpty() || studentCode->isEmpty())
            throw std::invalid_argument(QStringLiteral("EDR_FINAL은 sectionNo, studentCode가 필요합니다.").toStdString());
        return name + QLatin1Char(':') + edrFinalNo(*sectionNo, *studentCode);
    }
    if (!edrDataNo || edrDataNo->isEmpty())
        throw std::invalid_argument((name + QStringLiteral("은 edrDataNo가 필요합니다.")).toStdString());
    return name + QLatin1Char(':') + *edrDataNo;
}

void EdrLockRenewalManager::startLockRenewal(std::optional<QString> edrDataNo, EdrDataScope scope,
                                             std::optional<QString> sectionNo, std::optional<QString> studentCode) {
    const QString key = checkedKey(edrDataNo, scope, sectionNo, studentCode);
    qaivDebugEDR(QStringLiteral("===============renewalInterval : ") +
                 QString::number(kRenewalInterval.count() / 1'000'000) + QStringLiteral("s"));
    const auto it = _timers.find(key);
    if (it != _timers.end()) {
        korv::Clock::instance().cancel(it->second.timer);
        _timers.erase(it);
    }
    Renewal r;
    r.scope = scope;
    r.dataNo = edrDataNo.value_or(QString());
    r.sectionNo = sectionNo.value_or(QString());
    r.studentCode = studentCode.value_or(QString());
    r.generation = ++_generation;
    _timers.emplace(key, r);
    arm(key);
    qaivDebugEDR(QStringLiteral("[") + key + QStringLiteral("] 락 갱신 타이머 시작됨"));
}

void EdrLockRenewalManager::arm(const QString& key) {
    auto it = _timers.find(key);
    if (it == _timers.end()) return;
    const quint64 generation = it->second.generation;
    it->second.timer = korv::Clock::instance().schedule(kRenewalInterval, this, [this, key, generation] {
        auto found = _timers.find(key);
        if (found == _timers.end() || found->second.generation != generation) return;
        // The next tick is armed first: a renewal ends only when stopped.
        arm(key);
        korv::runDetached(tick(found->second, key), "edr lock renewal");
    });
}

QCoro::Task<void> EdrLockRenewalManager::tick(Renewal renewal, QString key) {
    qaivDebugEDR(QStringLiteral("===========주기 맞고 화면 작동중이어서 갱신 작동"));
    std::optional<LockResult> result;
    try {
        EdrLockService service;
        result = co_await service.relock(renewal.scope, renewal.dataNo, renewal.sectionNo, renewal.studentCode);
    } catch (const EdrLockError&) {
        co_return;
    }
    if (!result) co_return;
    if (result->success) {
        qaivDebugEDR(QStringLiteral("[") + key + QStringLiteral("] 락 갱신 성공"));
    } else if (result->currentlockowner) {
        qaivDebugEDR(QStringLiteral("[") + key + QStringLiteral("] 락 갱신 실패: ") + *result->currentlockowner +
                     QStringLiteral("가 락 사용중"));
    }
}

void EdrLockRenewalManager::stopLockRenewal(std::optional<QString> edrDataNo, EdrDataScope scope,
                                            std::optional<QString> sectionNo, std::optional<QString> studentCode) {
    const QString key = checkedKey(edrDataNo, scope, sectionNo, studentCode);
    const auto it = _timers.find(key);
    if (it != _timers.end()) {
        korv::Clock::instance().cancel(it->second.timer);
        _timers.erase(it);
    }
    qaivDebugEDR(QStringLiteral("[") + key + QStringLiteral("] 락 갱신 타이머 제거됨"));
}

void EdrLockRenewalManager::stopAllRenewals() {
    for (auto& [key, renewal] : _timers) korv::Clock::instance().cancel(renewal.timer);
    _timers.clear();
    qaivDebugEDR(QStringLiteral("전체 락 갱신 타이머 제거됨"));
}
